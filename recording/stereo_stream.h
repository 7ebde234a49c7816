#ifndef BRIMLET_RECORDING_STEREO_STREAM_H
#define BRIMLET_RECORDING_STEREO_STREAM_H

// A stereo stream in an MCAP file: two image channels (sensor_msgs/msg/Image
// in cdr, rgb8, bgr8 or mono8, one size) and, when there, their camera_info
// channels, chosen by topic or found by the ROS naming
// (.../left/image_rect..., .../right/image_rect...).  Frames are left and
// right images of equal header stamps, in stamp order.  A file made here
// (one chunk a frame, one message of each view in it) is indexed from its
// message indexes alone; any other is read through once at open to pair
// its images.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/error.h"
#include "recording/mcap_reader.h"
#include "recording/mcap_writer.h"
#include "recording/ros_messages.h"

namespace brimlet::recording {

struct StereoTopics {
  std::string left;  // image topics
  std::string right;
};

struct StereoChannels {
  uint16_t leftImage = 0;
  uint16_t rightImage = 0;
  uint16_t leftInfo = 0;  // 0: none
  uint16_t rightInfo = 0;
};

// The pair named by `topics`, or found by the ROS naming when there is
// exactly one such pair; else an error listing the file's channels.
Result<StereoChannels> findStereoChannels(const McapReader& reader, const std::optional<StereoTopics>& topics);

// The rectified pair's model from the two views' P matrices (ROS stereo:
// the right view's Tx = -fx x baseline); an error when they do not describe
// one rectified pair.
Result<StereoModel> stereoModelFromCameraInfo(const CameraInfo& left, const CameraInfo& right);

struct StereoFrame {
  uint64_t stampNanoseconds = 0;
  uint32_t sequence = 0;  // the left image message's
  ImageView left;         // pixels in the FrameBuffers the frame was read into
  ImageView right;
  std::optional<CameraInfo> leftInfo;  // when the frame's chunk holds one of its stamp
  std::optional<CameraInfo> rightInfo;
};

struct FrameBuffers {
  ChunkBuffer left;
  ChunkBuffer right;
};

class StereoStream {
 public:
  static Result<StereoStream> open(McapReader reader, const std::optional<StereoTopics>& topics = std::nullopt);

  const McapReader& reader() const noexcept { return reader_; }
  const StereoChannels& channels() const noexcept { return channels_; }
  size_t frameCount() const noexcept { return frames_.size(); }
  // Images left without a partner of equal stamp (skipped).
  uint64_t unpairedImages() const noexcept { return unpaired_; }
  uint32_t rows() const noexcept { return rows_; }
  uint32_t cols() const noexcept { return cols_; }
  const std::string& encoding() const noexcept { return encoding_; }
  // From the first frame's camera infos; nullopt when the file has none.
  const std::optional<StereoModel>& model() const noexcept { return model_; }
  uint64_t stampNanoseconds(size_t frame) const noexcept { return frames_[frame].stamp; }

  // Reads, checks and decodes frame `index`: both images of the stream's
  // size and encoding, with equal stamps.
  Result<StereoFrame> readFrame(size_t index, FrameBuffers& buffers) const;

 private:
  struct FrameRef {
    uint64_t stamp = 0;  // known once read for files of one chunk a frame
    size_t leftChunk = 0;
    size_t rightChunk = 0;
    uint64_t leftOffset = UINT64_MAX;  // UINT64_MAX: the chunk's only message of the channel
    uint64_t rightOffset = UINT64_MAX;
  };
  explicit StereoStream(McapReader reader) : reader_(std::move(reader)) {}
  static Result<StereoStream> openIndexed(McapReader reader, const std::optional<StereoTopics>& topics);
  Result<bool> indexOneChunkAFrame();
  Status indexByStamps();

  McapReader reader_;
  StereoChannels channels_;
  std::vector<FrameRef> frames_;
  uint64_t unpaired_ = 0;
  uint32_t rows_ = 0;
  uint32_t cols_ = 0;
  std::string encoding_;
  std::optional<StereoModel> model_;
};

}  // namespace brimlet::recording

#endif
