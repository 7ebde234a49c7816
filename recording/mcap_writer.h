#ifndef BRIMLET_RECORDING_MCAP_WRITER_H
#define BRIMLET_RECORDING_MCAP_WRITER_H

// Writes a stereo stream as an MCAP file in the ROS 2 conventions: profile
// ros2, ros2msg schemas, cdr messages on four channels (each view's
// image_rect_color and camera_info), one zstd chunk per frame holding that
// frame's four messages and followed by their message indexes, the
// stereo_brimlet Metadata record, and at finish() the data end record and the
// summary (schemas, channels, chunk indexes, metadata index, statistics)
// with its offsets and the footer.  A writer stopped before finish() leaves
// whole chunks that a reader can still scan.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/byte_sink.h"
#include "recording/error.h"
#include "recording/mcap_records.h"

namespace brimlet::recording {

// Channel ids of a recording made here (schema 1 is the image, 2 the camera info).
constexpr uint16_t kLeftImageChannel = 1;
constexpr uint16_t kRightImageChannel = 2;
constexpr uint16_t kLeftInfoChannel = 3;
constexpr uint16_t kRightInfoChannel = 4;

// The rectified pair's pinhole model, as ROS stereo gives it: both views
// share fx, fy, cx, cy; the right view's P has Tx = -fx x baseline.
struct StereoModel {
  uint32_t rows = 0;
  uint32_t cols = 0;
  double fx = 0;
  double fy = 0;
  double cx = 0;
  double cy = 0;
  double baselineMetres = 0;
};

struct RecordingSetup {
  std::string library;  // the Header's library text: name and version
  StereoModel model;
  StringMap metadata;   // the stereo_brimlet Metadata record's entries
  std::string topicNamespace = "/stereo";
  std::string leftFrameId = "stereo_left";
  std::string rightFrameId = "stereo_right";
  // zstd's own default: on the built-in moving scene at 480 x 640 it halves level 1's
  // bytes (30 % of the raw views against 63 %) in about the same time.
  int zstdLevel = 3;
};

// One frame: both views as packed rgb8, rows x cols x 3 bytes each, top row first.
struct StereoFrameView {
  uint64_t stampNanoseconds = 0;
  uint32_t sequence = 0;
  const uint8_t* left = nullptr;
  const uint8_t* right = nullptr;
};

// One thread at a time (the recording's own, as the library will use it).
class McapWriter {
 public:
  // Writes the magic, header, schemas, channels and metadata to `sink`,
  // which must outlive the writer.
  static Result<std::unique_ptr<McapWriter>> start(ByteSink& sink, const RecordingSetup& setup);
  ~McapWriter();
  McapWriter(const McapWriter&) = delete;
  McapWriter& operator=(const McapWriter&) = delete;

  // After any failure every later call gives the same error.
  Status addFrame(const StereoFrameView& frame);
  // Writes the data end, the summary and the footer, and closes the sink.
  Status finish();

  uint64_t frames() const noexcept { return frames_; }
  uint64_t bytes() const noexcept { return position_; }

 private:
  McapWriter(ByteSink& sink, const RecordingSetup& setup);
  Status emit(const uint8_t* data, size_t size);
  Status emit(const std::vector<uint8_t>& data) { return emit(data.data(), data.size()); }
  Status fail(Status status);
  void appendMessage(uint16_t channel, const StereoFrameView& frame, bool image, bool left);
  Status writeSummary();

  ByteSink& sink_;
  RecordingSetup setup_;
  std::vector<SchemaRecord> schemas_;
  std::vector<ChannelRecord> channels_;
  std::vector<ChunkIndexRecord> chunkIndexes_;
  MetadataIndexRecord metadataIndex_;
  std::vector<uint8_t> records_;     // a chunk's uncompressed records
  std::vector<uint8_t> compressed_;  // the same compressed
  std::vector<uint8_t> scratch_;     // record prefixes and indexes
  std::vector<std::pair<uint16_t, uint64_t>> messageOffsets_;
  void* zstd_ = nullptr;  // ZSTD_CCtx
  uint64_t position_ = 0;
  uint32_t dataCrc_ = 0;
  uint64_t frames_ = 0;
  uint64_t startTime_ = 0;
  uint64_t endTime_ = 0;
  Status failure_;
  bool finished_ = false;
};

}  // namespace brimlet::recording

#endif
