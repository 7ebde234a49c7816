#include "recording/crc32.h"

#include <array>

namespace brimlet::recording {
namespace {

// Slicing by 8: table k gives the CRC of a byte followed by k zero bytes, so
// eight bytes are folded in per step (a chunk's CRC covers up to a megabyte
// a frame, on the recording thread).
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr Tables tables = makeTables();

}  // namespace

uint32_t crc32Bytewise(const void* data, size_t size, uint32_t previous) noexcept {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~previous;
  for (size_t i = 0; i < size; ++i) c = tables[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t crc32(const void* data, size_t size, uint32_t previous) noexcept {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~previous;
  while (size >= 8) {
    // Little-endian assembly by hand: no alignment or host order assumed.
    const uint32_t lo = c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    const uint32_t hi = uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
    c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
        tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^ tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
    p += 8;
    size -= 8;
  }
  while (size--) c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace brimlet::recording
