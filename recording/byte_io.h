#ifndef BRIMLET_RECORDING_BYTE_IO_H
#define BRIMLET_RECORDING_BYTE_IO_H

// Little-endian fields written to and read from a byte buffer.  The reader
// checks every read against the bytes it has: a read past the end fails,
// leaves the output alone, and makes every later read fail too, so a parser
// can read a whole record and check once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimlet::recording {

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) { uint(v, 2); }
  void u32(uint32_t v) { uint(v, 4); }
  void u64(uint64_t v) { uint(v, 8); }
  void f64(double v);
  void bytes(const void* data, size_t size);
  // A u32 byte length, then the bytes (MCAP's String, and its prefixed Bytes).
  void string(std::string_view s);
  // Patches a u32 or u64 written earlier at `at` (a length known only later).
  void patchU32(size_t at, uint32_t v);
  void patchU64(size_t at, uint64_t v);
  size_t size() const noexcept { return out_.size(); }

 private:
  void uint(uint64_t v, int bytes);
  std::vector<uint8_t>& out_;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool u8(uint8_t& v);
  bool u16(uint16_t& v);
  bool u32(uint32_t& v);
  bool u64(uint64_t& v);
  bool f64(double& v);
  // The next `size` bytes, not copied.
  bool view(size_t size, const uint8_t*& at);
  // A u32 byte length and that many bytes, refused past maxBytes.
  bool string(std::string& s, size_t maxBytes);
  bool skip(size_t size);
  // Moves to `offset` from the start (for the aligned fields of CDR).
  bool seek(size_t offset);
  size_t position() const noexcept { return position_; }
  size_t remaining() const noexcept { return size_ - position_; }
  bool failed() const noexcept { return failed_; }

 private:
  bool take(size_t size, const uint8_t*& at);
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace brimlet::recording

#endif
