// CRC-32 against zlib's known values, and the sliced loop against the byte loop.
#include "recording/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace brimlet::recording {
namespace {

// One expected checksum per text; the texts are NUL-terminated, so strlen gives their length.
struct Vector {
  const char* text;
  uint32_t crc;
};

TEST(Crc32, GivesZlibsValues) {
  const Vector vectors[] = {{"", 0x00000000u},
                            {"a", 0xE8B7BE43u},
                            {"123456789", 0xCBF43926u},
                            {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
  // The sliced crc32 and crc32Bytewise must each give every value; the empty input gives 0.
  for (const Vector& v : vectors) {
    EXPECT_EQ(crc32(v.text, std::strlen(v.text)), v.crc) << v.text;
    EXPECT_EQ(crc32Bytewise(v.text, std::strlen(v.text)), v.crc) << v.text;
  }
  std::vector<uint8_t> zeros(32, 0);
  // All-zero input still gives a nonzero CRC-32, because the register is inverted before and
  // after.
  EXPECT_EQ(crc32(zeros.data(), zeros.size()), 0x190A55ADu);  // 32 zero bytes
}

TEST(Crc32, SlicedEqualsBytewiseAtEveryLengthOffsetAndSplit) {
  std::vector<uint8_t> bytes(300);
  uint32_t x = 7;
  // A 32-bit linear congruential step that wraps modulo 2^32; its top byte fills each position, so
  // the data is fixed but irregular.
  for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  // Starting 0 to 8 bytes in moves the data across different alignments of the buffer.
  for (size_t start = 0; start < 9; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); length += 7) {
      const uint32_t whole = crc32Bytewise(bytes.data() + start, length);
      ASSERT_EQ(crc32(bytes.data() + start, length), whole) << start << " " << length;
      const size_t split = length / 3;
      // Chaining: the CRC of the first third is passed as the starting value for the rest, and the
      // result must equal the whole; for length 14 that is 4 bytes, then 10.
      ASSERT_EQ(crc32(bytes.data() + start + split, length - split, crc32(bytes.data() + start, split)), whole);
    }
  }
}

}  // namespace
}  // namespace brimlet::recording
