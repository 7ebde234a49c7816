/*
 * Builds a whole PNG in memory and writes it in one go. The pixels are laid out as rows, each led
 * by a filter byte meaning none. The rows are wrapped in a zlib stream of uncompressed stored
 * blocks that ends with an Adler-32 checksum. The signature and the IHDR, IDAT and IEND chunks
 * frame the data, and each chunk carries a big-endian length and a CRC-32.
 */
#include "png_writer.h"

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace simcam {

namespace {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Bitwise CRC-32 with the reflected polynomial PNG uses. The mask is all ones when the low bit
    // is set and zero otherwise, so no branch is needed.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  putBig32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // As PNG requires, the CRC covers the type and the body but not the length.
  putBig32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks holding `raw`.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  // Two-byte zlib header; as zlib requires, its 16-bit value is a multiple of 31.
  std::vector<uint8_t> out{0x78, 0x01};
  size_t at = 0;
  // A do-while, so empty input still yields one final empty block. Stored blocks hold at most
  // 65535 bytes, so 100000 bytes become blocks of 65535 and 34465.
  do {
    const size_t size = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + size == raw.size();
    // A header byte of 1 marks the final stored block and 0 a stored block with more to follow.
    // The length and its complement follow, each low byte first.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  // Adler-32 of the uncompressed data, taken modulo 65521 and stored big-endian after the last
  // block.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBig32(out, b << 16 | a);
  return out;
}

}  // namespace

bool writePng(const RgbImage& image, const std::string& path) {
  std::vector<uint8_t> ihdr;
  putBig32(ihdr, static_cast<uint32_t>(image.width));
  putBig32(ihdr, static_cast<uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(image.height));
  // Each row is one filter byte followed by width x 3 bytes, for example 1921 bytes for an image
  // 640 wide.
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* row = image.pixel(0, y);
    raw.insert(raw.end(), row, row + rowBytes);
  }
  std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(file, "IHDR", ihdr);
  chunk(file, "IDAT", storedZlib(raw));
  chunk(file, "IEND", {});
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) return false;
  // Success needs every byte written and the flush to succeed; the file is closed when out goes
  // out of scope.
  return std::fwrite(file.data(), 1, file.size(), out.get()) == file.size() && std::fflush(out.get()) == 0;
}

}  // namespace simcam
