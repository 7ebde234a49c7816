#ifndef BRIMLET_RECORDING_BYTE_SINK_H
#define BRIMLET_RECORDING_BYTE_SINK_H

// Where a recording's bytes go: a file, or memory for the tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/error.h"

namespace brimlet::recording {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write(const uint8_t* data, size_t size) = 0;
  // Everything written is on its way to the disk (or wherever); once only.
  virtual Status close() = 0;
};

class MemorySink final : public ByteSink {
 public:
  Status write(const uint8_t* data, size_t size) override;
  Status close() override { return {}; }
  std::vector<uint8_t> bytes;
};

class FileSink final : public ByteSink {
 public:
  // Creates the file; an existing one is an error unless `replace`.  A
  // symbolic link as the last part of the path is refused either way.
  static Result<std::unique_ptr<FileSink>> create(const std::string& path, bool replace);
  ~FileSink() override;
  Status write(const uint8_t* data, size_t size) override;
  Status close() override;

 private:
  FileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

}  // namespace brimlet::recording

#endif
