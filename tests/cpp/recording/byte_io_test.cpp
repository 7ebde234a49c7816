// Little-endian fields, and reads past the end that fail and change nothing.
#include "recording/byte_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimlet::recording {
namespace {

TEST(ByteIo, WritesLittleEndianAndReadsItBack) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u8(0xAB);
  w.u16(0x1234);
  w.u32(0x89ABCDEFu);
  w.u64(0x0102030405060708ull);
  w.f64(-2.5);
  w.string("ros2");
  // AB, then each wider integer low byte first, then -2.5 as its IEEE-754 bits 0xC004000000000000
  // low byte first (six zeros, 04, C0), then the string as a u32 length 4 followed by its four
  // bytes with no terminator: 31 bytes in all.
  const std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x08, 0x07, 0x06, 0x05,
                                         0x04, 0x03, 0x02, 0x01, 0,    0,    0,    0,    0,    0,    0x04,
                                         0xC0, 4,    0,    0,    0,    'r',  'o',  's',  '2'};
  EXPECT_EQ(out, expected);
  ByteReader r(out.data(), out.size());
  uint8_t a;
  uint16_t b;
  uint32_t c;
  uint64_t d;
  double e;
  std::string s;
  // The 16 passed to string is the longest length it accepts; "ros2" at 4 is within it.
  ASSERT_TRUE(r.u8(a) && r.u16(b) && r.u32(c) && r.u64(d) && r.f64(e) && r.string(s, 16));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0x89ABCDEFu);
  EXPECT_EQ(d, 0x0102030405060708ull);
  EXPECT_EQ(e, -2.5);
  EXPECT_EQ(s, "ros2");
  // Nothing left over shows the reads consumed exactly the 31 written bytes.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteIo, ReadsPastTheEndFailForGoodAndLeaveTheOutputAlone) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteReader r(bytes, sizeof bytes);
  uint32_t v = 77;
  // A u32 needs four bytes but only three exist, so the read fails and v keeps 77.
  EXPECT_FALSE(r.u32(v));
  EXPECT_EQ(v, 77u);
  uint8_t small = 9;
  // One byte is still there, yet the reader refuses every read after its first failure.
  EXPECT_FALSE(r.u8(small)) << "a failed reader stays failed";
  EXPECT_EQ(small, 9);
  EXPECT_TRUE(r.failed());
}

TEST(ByteIo, StringsLongerThanTheirBytesOrTheCapAreRefused) {
  // The length prefix 0xFFFFFFFF is above both the single byte that follows and the cap.
  const uint8_t claimsHuge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
  std::string s = "kept";
  ByteReader r1(claimsHuge, sizeof claimsHuge);
  EXPECT_FALSE(r1.string(s, 1u << 30));
  const uint8_t overCap[] = {3, 0, 0, 0, 'a', 'b', 'c'};
  ByteReader r2(overCap, sizeof overCap);
  // Length 3 fits the bytes but exceeds cap 2; after both refusals s still holds its old value.
  EXPECT_FALSE(r2.string(s, 2));
  EXPECT_EQ(s, "kept");
  // A fresh reader is needed, since r2 stays failed.
  ByteReader r3(overCap, sizeof overCap);
  EXPECT_TRUE(r3.string(s, 3));
  EXPECT_EQ(s, "abc");
}

}  // namespace
}  // namespace brimlet::recording
