#ifndef BRIMLET_RECORDING_BYTE_SOURCE_H
#define BRIMLET_RECORDING_BYTE_SOURCE_H

// Where a recording is read from: a regular file (read at offsets, never
// mapped, so a file cut short while open gives an error, not a signal), or
// bytes in memory for the tests and the fuzzer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/error.h"

namespace brimlet::recording {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const noexcept = 0;
  // Reads exactly `size` bytes at `offset`, or fails.
  virtual Status read(uint64_t offset, size_t size, uint8_t* out) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const noexcept override { return bytes_.size(); }
  Status read(uint64_t offset, size_t size, uint8_t* out) const override;

 private:
  std::vector<uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  // Opens a regular file for reading; a directory, FIFO, device or socket
  // (or a link to one) is refused without blocking.
  static Result<std::unique_ptr<FileSource>> open(const std::string& path);
  ~FileSource() override;
  uint64_t size() const noexcept override { return size_; }
  Status read(uint64_t offset, size_t size, uint8_t* out) const override;

 private:
  FileSource(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  std::string path_;
  int fd_;
  uint64_t size_;
};

}  // namespace brimlet::recording

#endif
