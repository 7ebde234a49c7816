#ifndef BRIMLET_TESTS_RECORDING_SAMPLE_RECORDING_H
#define BRIMLET_TESTS_RECORDING_SAMPLE_RECORDING_H

// Small stereo recordings made with the writer, for the tests and as the
// fuzzer's seeds: frames of known pixels and stamps, and MCAP files of other
// recorders' layouts built record by record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/mcap_records.h"
#include "recording/mcap_writer.h"
#include "recording/ros_messages.h"

namespace brimlet::recording::testing {

struct SampleFrames {
  StereoModel model;
  std::vector<std::vector<uint8_t>> left;  // packed rgb8
  std::vector<std::vector<uint8_t>> right;
  std::vector<uint64_t> stamps;
};

// `count` frames of rows x cols, pixels differing from frame to frame and
// view to view, stamps 1/30 s apart.
SampleFrames makeSampleFrames(uint32_t rows, uint32_t cols, size_t count);
RecordingSetup sampleSetup(const StereoModel& model);

// The frames recorded through the writer into memory; without finish() the
// file ends after the last frame's chunk, as when the writer is killed.
std::vector<uint8_t> recordSample(const SampleFrames& frames, bool finish = true);

// Builds MCAP files of any layout from records, for files of other recorders
// and of damage the writer never makes.
class McapBuilder {
 public:
  explicit McapBuilder(const std::string& profile = "ros2");
  void schema(uint16_t id, const std::string& name, const std::string& data);
  void channel(uint16_t id, uint16_t schemaId, const std::string& topic);
  // A message for the next chunk.
  void message(uint16_t channel, uint64_t logTime, const std::vector<uint8_t>& data);
  // Writes the messages given since the last chunk as one uncompressed chunk
  // (with its CRC) and their message indexes.
  void chunk();
  // The data end, a summary of schemas, channels and chunk indexes when
  // `summary`, and the footer.
  std::vector<uint8_t> finish(bool summary = true);
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
  std::vector<SchemaRecord> schemas_;
  std::vector<ChannelRecord> channels_;
  std::vector<ChunkIndexRecord> chunkIndexes_;
  std::vector<MessageRecord> pending_;
  std::vector<std::vector<uint8_t>> pendingData_;
};

// CDR of an image and of a camera info with the given fields.
std::vector<uint8_t> imageMessage(uint64_t stampNanoseconds, uint32_t rows, uint32_t cols, const std::string& encoding,
                                  const std::vector<uint8_t>& pixels, uint32_t step = 0);
std::vector<uint8_t> cameraInfoMessage(uint64_t stampNanoseconds, const StereoModel& model, bool right);

}  // namespace brimlet::recording::testing

#endif
