// sensor_msgs Image and CameraInfo in little-endian CDR: the layout byte by
// byte, the round trip, and what a decoder must refuse.
#include "recording/ros_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recording/byte_io.h"

namespace brimlet::recording {
namespace {

// Reads the u32 at an offset counted from the end of the 4-byte encapsulation header, so offsets
// match positions in the CDR body; the reader is given exactly 4 bytes, e.g. u32At(m, 8) reads
// m[12..15].
uint32_t u32At(const std::vector<uint8_t>& m, size_t offsetAfterEncapsulation) {
  ByteReader r(m.data() + 4 + offsetAfterEncapsulation, 4);
  uint32_t v = 0;
  r.u32(v);
  return v;
}

// Copies the 8 bytes at a body offset straight into a double, in the host's byte order.
double f64At(const std::vector<uint8_t>& m, size_t offsetAfterEncapsulation) {
  double v;
  std::memcpy(&v, m.data() + 4 + offsetAfterEncapsulation, 8);
  return v;
}

// A 1 x 1 rgb8 image whose data points at a static array, so the view stays valid after return;
// stamp {1, 2}, frame "ab".
ImageView onePixel() {
  static const uint8_t pixel[3] = {10, 20, 30};
  ImageView image;
  image.header.stamp = {1, 2};
  image.header.frameId = "ab";
  image.height = 1;
  image.width = 1;
  image.encoding = "rgb8";
  image.step = 3;
  image.data = pixel;
  image.dataSize = 3;
  return image;
}

TEST(RosMessages, ImageHasTheCdrLayoutOfRos2) {
  std::vector<uint8_t> m = {0xEE};  // a byte before: alignment counts from the message's own start
  encodeImage(m, onePixel());
  m.erase(m.begin());
  // Body trace: stamp 0..7, frame_id length 8, "ab\0" 12..14, padding to 16, height 16, width 20,
  // encoding length 24, "rgb8\0" 28..32, is_bigendian 33, padding to 36, step 36, count 40, pixels
  // 44..46: 47 bytes.
  ASSERT_EQ(m.size(), 4u + 47u);
  // {0, 1, 0, 0} is the little-endian CDR encapsulation followed by two zero option bytes.
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(u32At(m, 0), 1u);  // stamp.sec
  EXPECT_EQ(u32At(m, 4), 2u);  // stamp.nanosec
  EXPECT_EQ(u32At(m, 8), 3u);  // frame_id length counts its NUL
  EXPECT_EQ(std::memcmp(m.data() + 4 + 12, "ab", 3), 0);
  EXPECT_EQ(u32At(m, 16), 1u);  // height, aligned to 4
  EXPECT_EQ(u32At(m, 20), 1u);  // width
  EXPECT_EQ(u32At(m, 24), 5u);  // "rgb8" and its NUL
  EXPECT_EQ(std::memcmp(m.data() + 4 + 28, "rgb8", 5), 0);
  EXPECT_EQ(m[4 + 33], 0);      // is_bigendian
  EXPECT_EQ(u32At(m, 36), 3u);  // step, aligned to 4
  EXPECT_EQ(u32At(m, 40), 3u);  // data count
  EXPECT_EQ(m[4 + 44], 10);
  EXPECT_EQ(m[4 + 46], 30);
}

CameraInfo sampleInfo() {
  CameraInfo info;
  info.header.stamp = {5, 6};
  info.header.frameId = "ab";
  info.height = 240;
  info.width = 320;
  info.distortionModel = "plumb_bob";
  info.d = {0.5, 0, 0, 0, -0.25};
  info.k = {400, 0, 159.5, 0, 401, 119.5, 0, 0, 1};
  info.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  info.p = {400, 0, 159.5, -48, 0, 401, 119.5, 0, 0, 0, 1, 0};
  info.binningX = 1;
  info.binningY = 2;
  info.roi = {3, 4, 5, 6, true};
  return info;
}

TEST(RosMessages, CameraInfoHasTheCdrLayoutOfRos2) {
  std::vector<uint8_t> m;
  encodeCameraInfo(m, sampleInfo());
  // Body trace: header as in the image up to 15, height 16, width 20, "plumb_bob\0" 28..37,
  // padding to 40, d's count 40, padding to 48, d 48..87, k 88..159, r 160..231, p 232..327,
  // binning 328 and 332, roi offsets 336 and 340, height 344, width 348, do_rectify 352: 353
  // bytes.
  ASSERT_EQ(m.size(), 4u + 353u);
  EXPECT_EQ(u32At(m, 16), 240u);
  EXPECT_EQ(u32At(m, 20), 320u);
  EXPECT_EQ(u32At(m, 24), 10u);  // "plumb_bob" and its NUL
  EXPECT_EQ(u32At(m, 40), 5u);   // d's count, aligned to 4
  EXPECT_EQ(f64At(m, 48), 0.5);  // d[0], aligned to 8
  EXPECT_EQ(f64At(m, 88), 400);  // k[0]
  EXPECT_EQ(f64At(m, 160), 1);   // r[0]
  EXPECT_EQ(f64At(m, 232 + 3 * 8), -48);  // p[3], Tx
  EXPECT_EQ(u32At(m, 328), 1u);  // binning_x
  EXPECT_EQ(u32At(m, 348), 6u);  // roi.width
  EXPECT_EQ(m[4 + 352], 1);      // roi.do_rectify
}

TEST(RosMessages, DecodeGivesBackWhatWasEncoded) {
  std::vector<uint8_t> m;
  encodeImage(m, onePixel());
  Result<ImageView> image = decodeImage(m.data(), m.size());
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image.value().header.stamp.sec, 1);
  EXPECT_EQ(image.value().header.stamp.nanosec, 2u);
  EXPECT_EQ(image.value().header.frameId, "ab");
  EXPECT_EQ(image.value().encoding, "rgb8");
  ASSERT_EQ(image.value().dataSize, 3u);
  EXPECT_EQ(image.value().data[2], 30);

  std::vector<uint8_t> c;
  encodeCameraInfo(c, sampleInfo());
  Result<CameraInfo> info = decodeCameraInfo(c.data(), c.size());
  ASSERT_TRUE(info) << info.error().message;
  const CameraInfo expected = sampleInfo();
  EXPECT_EQ(info.value().d, expected.d);
  EXPECT_EQ(info.value().k, expected.k);
  EXPECT_EQ(info.value().p, expected.p);
  EXPECT_EQ(info.value().roi.width, 6u);
  EXPECT_TRUE(info.value().roi.doRectify);
}

struct Refusal {
  const char* name;
  uint32_t height, width, step, count;
  const char* says;
};

TEST(RosMessages, ImagesThatClaimTooMuchOrDisagreeAreRefused) {
  // The encoder always writes the same three pixel bytes and only the size fields vary, so each
  // case reaches one check: 16000 rows of 48000 bytes make 768,000,000; a count of 2 against 1 x
  // 3; a count of 6 = 1 x 6 with only 3 bytes present; a step of 5 under two rgb8 pixels' 6 bytes.
  const Refusal cases[] = {
      {"a million by a million", 1000000, 1000000, 3000000, 3, "past the largest side"},
      {"step x height past the cap", 16000, 16000, 48000, 3, "more than"},
      {"count not height x step", 1, 1, 3, 2, "not height x step"},
      {"count past the bytes", 1, 2, 6, 6, "cut short"},
      {"step shorter than a row", 2, 2, 5, 10, "shorter than a row"},
  };
  for (const Refusal& c : cases) {
    std::vector<uint8_t> pixels(3, 1);
    ImageView image = onePixel();
    image.height = c.height;
    image.width = c.width;
    image.step = c.step;
    image.data = pixels.data();
    image.dataSize = pixels.size();
    std::vector<uint8_t> m;
    encodeImage(m, image);
    // The count field is the last u32 before the pixels.
    ByteWriter(m).patchU32(m.size() - 3 - 4, c.count);
    Result<ImageView> decoded = decodeImage(m.data(), m.size());
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().message.find(c.says), std::string::npos) << c.name << ": " << decoded.error().message;
  }
}

TEST(RosMessages, CutMessagesAndHugeCountsAreRefusedAtEveryLength) {
  std::vector<uint8_t> image;
  encodeImage(image, onePixel());
  std::vector<uint8_t> info;
  encodeCameraInfo(info, sampleInfo());
  // Every prefix shorter than the full message, down to zero bytes, must fail for both types.
  for (size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(decodeImage(image.data(), n)) << n;
  for (size_t n = 0; n < info.size(); ++n) EXPECT_FALSE(decodeCameraInfo(info.data(), n)) << n;
  // A count of 2^31 - 1 doubles would need about 16 GiB against a 357-byte message; the error must
  // name the field.
  ByteWriter(info).patchU32(4 + 40, 0x7FFFFFFFu);  // d's count
  Result<CameraInfo> huge = decodeCameraInfo(info.data(), info.size());
  ASSERT_FALSE(huge);
  EXPECT_NE(huge.error().message.find("distortion coefficients"), std::string::npos);
  std::vector<uint8_t> bigEndian = image;
  bigEndian[1] = 0x00;  // encapsulation 0x0000: big-endian CDR
  EXPECT_FALSE(decodeImage(bigEndian.data(), bigEndian.size()));
}

TEST(RosMessages, TimesConvertBothWaysWithinRos2sRange) {
  RosTime t;
  // 1700000000123456789 ns splits into 1700000000 s and 123456789 ns and converts back exactly.
  ASSERT_TRUE(rosTimeFromNanoseconds(1700000000123456789ull, t));
  EXPECT_EQ(t.sec, 1700000000);
  EXPECT_EQ(t.nanosec, 123456789u);
  EXPECT_EQ(nanosecondsFromRosTime(t), 1700000000123456789ll);
  // 2^31 seconds does not fit ROS 2's signed 32-bit seconds, so the conversion reports failure.
  EXPECT_FALSE(rosTimeFromNanoseconds(uint64_t{0x80000000} * 1000000000ull, t));
  // -1 comes back both for negative seconds and for a nanosecond field of a full second.
  EXPECT_EQ(nanosecondsFromRosTime(RosTime{-1, 0}), -1);
  EXPECT_EQ(nanosecondsFromRosTime(RosTime{1, 1000000000u}), -1);
}

}  // namespace
}  // namespace brimlet::recording
