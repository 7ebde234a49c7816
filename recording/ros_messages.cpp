/*
 * Encodes and decodes sensor_msgs Image and CameraInfo messages as little-endian plain CDR. Two
 * local helpers, CdrWriter and CdrReader, wrap the byte writer and reader. Both count alignment
 * from the byte after the 4-byte encapsulation header, so a primitive of n bytes starts at a body
 * offset that is a multiple of n. The encoders append to a caller's vector. The decoders check the
 * header and cap each string length, and they check the image's and the distortion array's counts
 * against the bytes left before reading or sizing anything. A decoded image points into the
 * caller's bytes instead of copying its pixels.
 */
#include "recording/ros_messages.h"

#include <cmath>

#include "recording/byte_io.h"

namespace brimlet::recording {
namespace {

constexpr uint8_t kEncapsulation[4] = {0x00, 0x01, 0x00, 0x00};  // plain CDR, little-endian

// CDR on top of the byte writer: aligns each primitive to its size from the
// first byte after the encapsulation header.
class CdrWriter {
 public:
  // The origin is taken after the header is appended, and it is out.size() rather than 4, so
  // alignment stays correct when out already held other bytes.
  explicit CdrWriter(std::vector<uint8_t>& out) : out_(out), w_(out) {
    w_.bytes(kEncapsulation, sizeof kEncapsulation);
    origin_ = out.size();
  }
  // Appends zero bytes until the body length is a multiple of n; for example, a 25-byte body
  // before an f64 gets 7 zero bytes and becomes 32.
  void align(size_t n) {
    while ((out_.size() - origin_) % n) w_.u8(0);
  }
  void u8(uint8_t v) { w_.u8(v); }
  void u32(uint32_t v) { align(4), w_.u32(v); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double v) { align(8), w_.f64(v); }
  // A CDR string counts its terminating NUL.
  void string(std::string_view s) {
    // The count includes the NUL, so "rgb8" is written as the length 5, four characters and a zero
    // byte: 9 bytes after any alignment.
    u32(static_cast<uint32_t>(s.size() + 1));
    w_.bytes(s.data(), s.size());
    w_.u8(0);
  }
  // Raw bytes with no alignment, used for the uint8[] pixel data, which needs none.
  void bytes(const uint8_t* p, size_t n) { w_.bytes(p, n); }
  void header(const RosHeader& h) {
    i32(h.stamp.sec);
    u32(h.stamp.nanosec);
    string(h.frameId);
  }

 private:
  std::vector<uint8_t>& out_;
  ByteWriter w_;
  size_t origin_ = 0;
};

class CdrReader {
 public:
  CdrReader(const uint8_t* data, size_t size) : r_(data, size) {}
  bool encapsulation() {
    const uint8_t* p;
    // view() consumes the four header bytes, which puts the reader at position 4, the origin that
    // align() subtracts.
    if (!r_.view(4, p)) return false;
    // Only little-endian plain CDR (0x0001); the options bytes are free.
    return p[0] == 0x00 && p[1] == 0x01;
  }
  // Assumes encapsulation() has already consumed the 4-byte header. For example, a body offset of
  // 13 with n = 8 gives a pad of (8 - 5) % 8 = 3; an offset of 16 gives (8 - 0) % 8 = 0.
  bool align(size_t n) {
    const size_t fromOrigin = r_.position() - 4;
    const size_t pad = (n - fromOrigin % n) % n;
    return r_.skip(pad);
  }
  bool u8(uint8_t& v) { return r_.u8(v); }
  bool u32(uint32_t& v) { return align(4) && r_.u32(v); }
  bool i32(int32_t& v) {
    uint32_t u;
    if (!u32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool f64(double& v) { return align(8) && r_.f64(v); }
  bool string(std::string& s, size_t maxBytes) {
    uint32_t length;
    if (!u32(length)) return false;
    // Length 0 is tolerated as an empty string; otherwise the last byte is the NUL.
    if (length == 0) {
      s.clear();
      return true;
    }
    const uint8_t* p;
    // The cap is checked before view(), so a claimed length larger than the cap fails without
    // touching the data, and view() fails when fewer than length bytes remain.
    if (length - 1 > maxBytes || !r_.view(length, p)) return false;
    s.assign(reinterpret_cast<const char*>(p), length - 1);
    return true;
  }
  bool view(size_t n, const uint8_t*& p) { return r_.view(n, p); }
  bool header(RosHeader& h) {
    return i32(h.stamp.sec) && u32(h.stamp.nanosec) && string(h.frameId, kMaxFrameIdBytes);
  }
  size_t remaining() const { return r_.remaining(); }

 private:
  ByteReader r_;
};

}  // namespace

// The split is by whole seconds; for example, 1,500,000,000,250,000,000 ns gives sec 1,500,000,000
// and nanosec 250,000,000.
bool rosTimeFromNanoseconds(uint64_t nanoseconds, RosTime& time) noexcept {
  const uint64_t sec = nanoseconds / 1000000000u;
  if (sec > 0x7FFFFFFFu) return false;
  time.sec = static_cast<int32_t>(sec);
  time.nanosec = static_cast<uint32_t>(nanoseconds % 1000000000u);
  return true;
}

// The range checks keep the result non-negative, so -1 cannot be mistaken for a time. The largest
// accepted time, about 2.1e18 ns, fits in int64.
int64_t nanosecondsFromRosTime(const RosTime& time) noexcept {
  if (time.sec < 0 || time.nanosec > 999999999u) return -1;
  return int64_t{time.sec} * 1000000000 + time.nanosec;
}

// A 0 here makes decodeImage skip its step check and makes StereoStream::readFrame reject the
// frame.
uint32_t bytesPerPixel(std::string_view encoding) noexcept {
  if (encoding == "rgb8" || encoding == "bgr8") return 3;
  if (encoding == "mono8") return 1;
  return 0;
}

// Writes the byte count as a u32 and then the pixels unpadded, since uint8 needs no alignment.
void encodeImage(std::vector<uint8_t>& out, const ImageView& image) {
  CdrWriter w(out);
  w.header(image.header);
  w.u32(image.height);
  w.u32(image.width);
  w.string(image.encoding);
  w.u8(image.isBigendian);
  w.u32(image.step);
  w.u32(static_cast<uint32_t>(image.dataSize));
  w.bytes(image.data, image.dataSize);
}

// Fields go in schema order. Only d gets a count; the 9, 9 and 12 values of k, r and p follow
// directly, and each f64 is aligned to 8 from the body origin.
void encodeCameraInfo(std::vector<uint8_t>& out, const CameraInfo& info) {
  CdrWriter w(out);
  w.header(info.header);
  w.u32(info.height);
  w.u32(info.width);
  w.string(info.distortionModel);
  w.u32(static_cast<uint32_t>(info.d.size()));
  for (double v : info.d) w.f64(v);
  for (double v : info.k) w.f64(v);
  for (double v : info.r) w.f64(v);
  for (double v : info.p) w.f64(v);
  w.u32(info.binningX);
  w.u32(info.binningY);
  w.u32(info.roi.xOffset);
  w.u32(info.roi.yOffset);
  w.u32(info.roi.height);
  w.u32(info.roi.width);
  w.u8(info.roi.doRectify ? 1 : 0);
}

Result<ImageView> decodeImage(const uint8_t* data, size_t size) {
  CdrReader r(data, size);
  if (!r.encapsulation()) return Error{"image message: not little-endian plain CDR"};
  ImageView image;
  uint32_t count;
  // Every read in this chain stops at the first one that fails, so a short message never reads
  // past its end.
  if (!r.header(image.header) || !r.u32(image.height) || !r.u32(image.width) ||
      !r.string(image.encoding, kMaxEncodingBytes) || !r.u8(image.isBigendian) || !r.u32(image.step) ||
      !r.u32(count)) {
    return Error{"image message: cut short or a string too long"};
  }
  if (image.height > kMaxImageSide || image.width > kMaxImageSide) {
    return Error{"image message: " + std::to_string(image.height) + " x " + std::to_string(image.width) +
                 " pixels is past the largest side, " + std::to_string(kMaxImageSide)};
  }
  // The product is computed in 64 bits so that two u32 values cannot overflow; for example, height
  // 480 and step 1920 give 921,600 bytes.
  const uint64_t expected = uint64_t{image.height} * image.step;
  if (expected > kMaxImageBytes) return Error{"image message: more than " + std::to_string(kMaxImageBytes) + " bytes"};
  if (count != expected) {
    return Error{"image message: " + std::to_string(count) + " data bytes, not height x step = " +
                 std::to_string(expected)};
  }
  const uint32_t pixelBytes = bytesPerPixel(image.encoding);
  // Checked only for encodings bytesPerPixel knows; for example, width 640 in rgb8 needs a step of
  // at least 1920.
  if (pixelBytes && uint64_t{image.width} * pixelBytes > image.step) {
    return Error{"image message: step " + std::to_string(image.step) + " is shorter than a row of " +
                 std::to_string(image.width) + " " + image.encoding + " pixels"};
  }
  if (count > r.remaining() || !r.view(count, image.data)) return Error{"image message: cut short in its pixels"};
  image.dataSize = count;
  return image;
}

Result<CameraInfo> decodeCameraInfo(const uint8_t* data, size_t size) {
  CdrReader r(data, size);
  if (!r.encapsulation()) return Error{"camera info message: not little-endian plain CDR"};
  CameraInfo info;
  uint32_t count;
  if (!r.header(info.header) || !r.u32(info.height) || !r.u32(info.width) ||
      !r.string(info.distortionModel, kMaxEncodingBytes) || !r.u32(count)) {
    return Error{"camera info message: cut short or a string too long"};
  }
  // The count is rejected before resize(), so a claimed count can allocate no more than the
  // remaining bytes could hold at 8 bytes per coefficient.
  if (count > kMaxDistortionCoefficients || count > r.remaining() / 8) {
    return Error{"camera info message: " + std::to_string(count) + " distortion coefficients"};
  }
  info.d.resize(count);
  bool ok = true;
  // ok stays false after the first failed read, and && skips every later read.
  for (double& v : info.d) ok = ok && r.f64(v);
  for (double& v : info.k) ok = ok && r.f64(v);
  for (double& v : info.r) ok = ok && r.f64(v);
  for (double& v : info.p) ok = ok && r.f64(v);
  uint8_t doRectify = 0;
  ok = ok && r.u32(info.binningX) && r.u32(info.binningY) && r.u32(info.roi.xOffset) && r.u32(info.roi.yOffset) &&
       r.u32(info.roi.height) && r.u32(info.roi.width) && r.u8(doRectify);
  if (!ok) return Error{"camera info message: cut short"};
  info.roi.doRectify = doRectify != 0;
  return info;
}

}  // namespace brimlet::recording
