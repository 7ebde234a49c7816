#ifndef BRIMLET_JNI_STREAM_RECORDER_H
#define BRIMLET_JNI_STREAM_RECORDER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/rectified_view.h"
#include "recording/byte_sink.h"
#include "recording/error.h"
#include "recording/mcap_writer.h"

namespace brimlet {

// What a recording has done so far.
struct RecordingCounts {
  uint64_t frames = 0;  // frames written to the file
  uint64_t bytes = 0;   // bytes written to the file
  uint64_t stalls = 0;  // frames whose add had to wait for a free buffer
  uint64_t stallNanoseconds = 0;
};

// A stream's recording: frames handed over by the grabbing thread are
// copied into buffers made once at the start and written by a thread of the
// recording, so that a grab never waits for the disk while a buffer is free
// and allocates nothing.  The first failure of the writer ends the
// recording; it is kept for the owner to report.
class StreamRecorder {
 public:
  // Frames the queue holds: a second of a 30 fps stream could not be
  // written before a grab waits only when the disk is far too slow anyway.
  static constexpr std::size_t defaultQueueFrames = 8;

  // Creates the file (never through a link; an existing file only when
  // `replace`), writes the recording's start and starts the thread.
  static recording::Result<std::unique_ptr<StreamRecorder>> start(std::unique_ptr<recording::ByteSink> sink,
                                                                  const std::string& path,
                                                                  const recording::RecordingSetup& setup,
                                                                  std::size_t queueFrames = defaultQueueFrames);
  // Finishes the file when finish was not called.
  ~StreamRecorder();
  StreamRecorder(const StreamRecorder&) = delete;
  StreamRecorder& operator=(const StreamRecorder&) = delete;

  // Copies one frame (both views of the recording's size) into a free
  // buffer, waiting for one when all are taken.  False, with nothing
  // added, once the recording has failed or finished.  Like every call
  // here, throws std::system_error only when a lock cannot be taken.
  bool add(const RectifiedView& left, const RectifiedView& right);

  // True once a write failed; failure() says why.
  bool failed() const;
  // The first failure's text, beginning with the file's path; empty when none.
  std::string failure() const;

  // Writes what is queued, finishes the file and ends the thread; false
  // when the recording failed (failure() says why).  Later calls do nothing
  // and give the same answer.
  bool finish();

  RecordingCounts counts() const;
  const std::string& path() const noexcept { return path_; }

 private:
  struct Slot {
    std::vector<uint8_t> left;  // rgb8, rows x cols x 3
    std::vector<uint8_t> right;
    uint64_t stampNanoseconds = 0;
    uint32_t sequence = 0;
  };

  StreamRecorder(std::unique_ptr<recording::ByteSink> sink, std::string path) noexcept
      : sink_(std::move(sink)), path_(std::move(path)) {}
  void run() noexcept;
  void keepFailure(const recording::Error& error);

  std::unique_ptr<recording::ByteSink> sink_;
  std::unique_ptr<recording::McapWriter> writer_;
  const std::string path_;
  std::size_t pixels_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::condition_variable frameQueued_;
  std::vector<Slot> slots_;
  // Ring of slot indices: free ones and queued ones, each in order.
  std::vector<std::size_t> freeSlots_;
  std::vector<std::size_t> queuedSlots_;
  std::size_t freeHead_ = 0;
  std::size_t freeCount_ = 0;
  std::size_t queuedHead_ = 0;
  std::size_t queuedCount_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  std::string failure_;
  RecordingCounts counts_;
  uint32_t nextSequence_ = 0;
  std::thread thread_;
};

}  // namespace brimlet

#endif
