#ifndef BRIMLET_RECORDING_ROS_MESSAGES_H
#define BRIMLET_RECORDING_ROS_MESSAGES_H

// sensor_msgs/msg/Image and sensor_msgs/msg/CameraInfo as little-endian CDR
// (the bytes of a ROS 2 message in an MCAP file): the 4-byte encapsulation
// header, then every primitive aligned to its size counted from the byte
// after it.  Decoding checks every count and size against the message's
// bytes and the caps below before anything is allocated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/error.h"

namespace brimlet::recording {

// Caps on what a decoded message may claim.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBytes = uint64_t{256} << 20;
constexpr size_t kMaxFrameIdBytes = 1024;
constexpr size_t kMaxEncodingBytes = 64;
constexpr uint32_t kMaxDistortionCoefficients = 64;

struct RosTime {
  int32_t sec = 0;
  uint32_t nanosec = 0;
};

// Nanoseconds since the epoch as a ROS time; false when they do not fit
// (past 2038, ROS 2's int32 seconds).
bool rosTimeFromNanoseconds(uint64_t nanoseconds, RosTime& time) noexcept;
// -1 for a time before the epoch or with nanosec past 999,999,999.
int64_t nanosecondsFromRosTime(const RosTime& time) noexcept;

struct RosHeader {
  RosTime stamp;
  std::string frameId;
};

// An image whose pixels stay in the message's bytes (valid while they are).
struct ImageView {
  RosHeader header;
  uint32_t height = 0;
  uint32_t width = 0;
  std::string encoding;
  uint8_t isBigendian = 0;
  uint32_t step = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
};

struct RegionOfInterest {
  uint32_t xOffset = 0;
  uint32_t yOffset = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  bool doRectify = false;
};

struct CameraInfo {
  RosHeader header;
  uint32_t height = 0;
  uint32_t width = 0;
  std::string distortionModel;
  std::vector<double> d;
  std::array<double, 9> k{};
  std::array<double, 9> r{};
  std::array<double, 12> p{};
  uint32_t binningX = 0;
  uint32_t binningY = 0;
  RegionOfInterest roi;
};

// Append one message, encapsulation header included, to `out`.
void encodeImage(std::vector<uint8_t>& out, const ImageView& image);
void encodeCameraInfo(std::vector<uint8_t>& out, const CameraInfo& info);

// Bytes a pixel of an encoding this layer plays (rgb8, bgr8: 3; mono8: 1), 0 for any other.
uint32_t bytesPerPixel(std::string_view encoding) noexcept;

// Decodes a whole message.  An image must hold height x step bytes, with
// step at least width x bytesPerPixel when the encoding is one it knows.
Result<ImageView> decodeImage(const uint8_t* data, size_t size);
Result<CameraInfo> decodeCameraInfo(const uint8_t* data, size_t size);

}  // namespace brimlet::recording

#endif
