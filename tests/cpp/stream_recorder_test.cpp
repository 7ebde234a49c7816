// A stream's recorder on its own thread: every frame added is written, in
// order, as rgb8 with its stamp and number; a full queue makes add wait
// (counted) rather than drop the frame; a failing write is kept, naming the
// file, ends the recording, and leaves what was written readable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jni/stream_recorder.h"
#include "recording/byte_source.h"
#include "recording/mcap_reader.h"
#include "recording/stereo_stream.h"

namespace {

using brimlet::RectifiedView;
using brimlet::StreamRecorder;
namespace rec = brimlet::recording;

constexpr int rows = 6;
constexpr int cols = 10;
constexpr std::size_t pixels = static_cast<std::size_t>(rows) * cols;

rec::RecordingSetup setup() {
  rec::RecordingSetup s;
  s.library = "stereo_brimlet test";
  s.model = {rows, cols, 8.0, 8.0, 4.5, 2.5, 0.12};
  return s;
}

// A frame's packed views (blue, green, red, unused): every byte tells the
// frame, the view and the pixel apart.
struct PackedFrame {
  std::vector<unsigned char> left = std::vector<unsigned char>(4 * pixels);
  std::vector<unsigned char> right = std::vector<unsigned char>(4 * pixels);
  explicit PackedFrame(int frame) {
    for (std::size_t i = 0; i < 4 * pixels; ++i) {
      left[i] = static_cast<unsigned char>(frame * 31 + i);
      right[i] = static_cast<unsigned char>(frame * 31 + i + 101);
    }
  }
  RectifiedView view(bool second, uint64_t stampMicros) const {
    RectifiedView v;
    v.packedPixels = (second ? right : left).data();
    v.rows = rows;
    v.cols = cols;
    v.timestampMicros = stampMicros;
    return v;
  }
};

uint64_t stampOf(int frame) { return 1'000'000 + 33'333 * static_cast<uint64_t>(frame); }

bool add(StreamRecorder& recorder, const PackedFrame& frame, int number) {
  return recorder.add(frame.view(false, stampOf(number)), frame.view(true, stampOf(number)));
}

// Checks that the file holds exactly `frames` frames as added.
void expectFrames(const std::vector<uint8_t>& bytes, int frames) {
  auto reader = rec::McapReader::open(std::make_unique<rec::MemorySource>(bytes), "recording");
  ASSERT_TRUE(reader) << reader.error().message;
  auto stream = rec::StereoStream::open(std::move(reader.value()));
  ASSERT_TRUE(stream) << stream.error().message;
  ASSERT_EQ(stream.value().frameCount(), static_cast<std::size_t>(frames));
  rec::FrameBuffers buffers;
  for (int f = 0; f < frames; ++f) {
    auto frame = stream.value().readFrame(static_cast<std::size_t>(f), buffers);
    ASSERT_TRUE(frame) << frame.error().message;
    EXPECT_EQ(frame.value().stampNanoseconds, stampOf(f) * 1000) << "frame " << f;
    EXPECT_EQ(frame.value().sequence, static_cast<uint32_t>(f)) << "frame " << f;
    const PackedFrame expected(f);
    for (std::size_t i = 0; i < pixels; ++i) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(frame.value().left.data[3 * i + c], expected.left[4 * i + 2 - c]) << "frame " << f << " pixel " << i;
        ASSERT_EQ(frame.value().right.data[3 * i + c], expected.right[4 * i + 2 - c]) << "frame " << f << " pixel " << i;
      }
    }
  }
}

// A sink that keeps its bytes in memory, holds every write while closed,
// and fails every write once `failAfter` bytes are in.
class TestSink final : public rec::ByteSink {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::size_t failAfter = SIZE_MAX;
    std::vector<uint8_t> bytes;
  };
  explicit TestSink(Shared& shared) : shared_(shared) {}
  rec::Status write(const uint8_t* data, std::size_t size) override {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    shared_.changed.wait(lock, [this] { return shared_.open; });
    if (shared_.bytes.size() + size > shared_.failAfter) {
      return rec::Error{"/disk/run.mcap: write failed: No space left on device"};
    }
    shared_.bytes.insert(shared_.bytes.end(), data, data + size);
    return {};
  }
  rec::Status close() override { return {}; }

 private:
  Shared& shared_;
};

TEST(StreamRecorderTest, EveryFrameAddedIsWrittenInOrderAsRgb) {
  TestSink::Shared shared;
  auto recorder = StreamRecorder::start(std::make_unique<TestSink>(shared), "/disk/run.mcap", setup(), 3);
  ASSERT_TRUE(recorder) << recorder.error().message;
  constexpr int frames = 12;
  for (int f = 0; f < frames; ++f) {
    ASSERT_TRUE(add(*recorder.value(), PackedFrame(f), f));
  }
  ASSERT_TRUE(recorder.value()->finish()) << recorder.value()->failure();
  EXPECT_EQ(recorder.value()->counts().frames, static_cast<uint64_t>(frames));
  EXPECT_EQ(recorder.value()->counts().bytes, shared.bytes.size());
  expectFrames(shared.bytes, frames);
}

TEST(StreamRecorderTest, AFullQueueMakesAddWaitAndDropsNothing) {
  TestSink::Shared shared;
  constexpr std::size_t queue = 2;
  auto recorder = StreamRecorder::start(std::make_unique<TestSink>(shared), "/disk/run.mcap", setup(), queue);
  ASSERT_TRUE(recorder) << recorder.value()->failure();
  StreamRecorder& r = *recorder.value();
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.open = false;  // the disk stops
  }
  // The thread holds one frame at the stopped disk, the queue the others: the
  // last add finds no free buffer and waits.
  constexpr int frames = static_cast<int>(queue) + 1;
  std::atomic<bool> allAdded{false};
  std::thread grabber([&] {
    for (int f = 0; f < frames; ++f) {
      EXPECT_TRUE(add(r, PackedFrame(f), f)) << "frame " << f;
    }
    allAdded.store(true);
  });
  // Until the last add waits; an add that returned without waiting ends it too.
  while (r.counts().stalls == 0 && !allAdded.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(allAdded.load()) << "every add returned while the disk was stopped";
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.open = true;
  }
  shared.changed.notify_all();
  grabber.join();
  ASSERT_TRUE(r.finish()) << r.failure();
  EXPECT_EQ(r.counts().stalls, 1u);
  expectFrames(shared.bytes, frames);
}

TEST(StreamRecorderTest, AFailedWriteEndsTheRecordingAndWhatWasWrittenReads) {
  // Room for the file's start and about three frames.
  TestSink::Shared probe;
  {
    auto sized = StreamRecorder::start(std::make_unique<TestSink>(probe), "/disk/run.mcap", setup());
    ASSERT_TRUE(sized);
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(add(*sized.value(), PackedFrame(f), f));
    }
    ASSERT_TRUE(sized.value()->finish());
  }
  TestSink::Shared shared;
  shared.failAfter = static_cast<std::size_t>(probe.bytes.size() - 100);  // inside the summary of three frames
  auto recorder = StreamRecorder::start(std::make_unique<TestSink>(shared), "/disk/run.mcap", setup());
  ASSERT_TRUE(recorder);
  StreamRecorder& r = *recorder.value();
  int added = 0;
  for (int f = 0; f < 40 && !r.failed(); ++f) {
    added += add(r, PackedFrame(f), f) ? 1 : 0;
  }
  EXPECT_FALSE(r.finish());
  EXPECT_NE(r.failure().find("/disk/run.mcap"), std::string::npos) << r.failure();
  EXPECT_NE(r.failure().find("No space left on device"), std::string::npos) << r.failure();
  EXPECT_FALSE(add(r, PackedFrame(99), 99)) << "a failed recording takes no frame";
  const uint64_t written = r.counts().frames;
  EXPECT_GE(written, 2u);
  EXPECT_LE(written, static_cast<uint64_t>(added));
  expectFrames(shared.bytes, static_cast<int>(written));
}

}  // namespace
