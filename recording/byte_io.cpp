/*
 * Implements the little-endian writer and the bounds-checked reader. The writer appends to a
 * vector its caller owns, lowest byte first, and its patch calls overwrite fields written earlier
 * once their values are known. Every reader field goes through take, which checks the bytes
 * remaining and latches failure. Doubles travel as their raw 64-bit pattern.
 */
#include "recording/byte_io.h"

#include <cstring>

namespace brimlet::recording {

void ByteWriter::uint(uint64_t v, int bytes) {
  // Lowest byte first: 0x0102 over two bytes writes 02 then 01.
  for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u64(bits);
}

void ByteWriter::bytes(const void* data, size_t size) {
  // An empty write returns before touching data.
  if (size == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + size);
}

void ByteWriter::string(std::string_view s) {
  u32(static_cast<uint32_t>(s.size()));
  bytes(s.data(), s.size());
}

void ByteWriter::patchU32(size_t at, uint32_t v) {
  // No bounds check: at+3 must already lie within the written bytes.
  for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::patchU64(size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

bool ByteReader::take(size_t size, const uint8_t*& at) {
  // Comparing against size_ - position_ avoids overflowing position_ + size. take and seek never
  // move position_ past size_.
  if (failed_ || size > size_ - position_) {
    failed_ = true;
    return false;
  }
  at = data_ + position_;
  position_ += size;
  return true;
}

namespace {
template <class T>
T little(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

bool ByteReader::u8(uint8_t& v) {
  const uint8_t* p;
  if (!take(1, p)) return false;
  v = *p;
  return true;
}

bool ByteReader::u16(uint16_t& v) {
  const uint8_t* p;
  if (!take(2, p)) return false;
  v = little<uint16_t>(p, 2);
  return true;
}

bool ByteReader::u32(uint32_t& v) {
  const uint8_t* p;
  if (!take(4, p)) return false;
  v = little<uint32_t>(p, 4);
  return true;
}

bool ByteReader::u64(uint64_t& v) {
  const uint8_t* p;
  if (!take(8, p)) return false;
  v = little<uint64_t>(p, 8);
  return true;
}

bool ByteReader::f64(double& v) {
  uint64_t bits;
  if (!u64(bits)) return false;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

bool ByteReader::view(size_t size, const uint8_t*& at) { return take(size, at); }

// A rejected length fails the reader and puts the position back before the length field.
bool ByteReader::string(std::string& s, size_t maxBytes) {
  const size_t start = position_;
  uint32_t length;
  if (!u32(length)) return false;
  const uint8_t* p;
  if (length > maxBytes || !take(length, p)) {
    failed_ = true;
    position_ = start;
    return false;
  }
  s.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

bool ByteReader::skip(size_t size) {
  const uint8_t* p;
  return take(size, p);
}

bool ByteReader::seek(size_t offset) {
  // Offset size_ is allowed and leaves nothing to read.
  if (failed_ || offset > size_) {
    failed_ = true;
    return false;
  }
  position_ = offset;
  return true;
}

}  // namespace brimlet::recording
