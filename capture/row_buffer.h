#ifndef BRIMLET_CAPTURE_ROW_BUFFER_H
#define BRIMLET_CAPTURE_ROW_BUFFER_H

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace brimlet {

// The buffer a grabbed frame is prepared into: allocated at its first use
// and kept while the frame size stays the same.  A stream keeps one for its
// whole life; one-shot calls, which take turns with the camera, share one
// for the whole process, so that calls from many threads do not leave a
// frame-sized block in every thread's malloc arena.
class RowBuffer {
 public:
  RowBuffer() noexcept = default;
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  // Exactly `bytes` usable bytes (contents undefined), or null when bytes is
  // 0 or there is no memory; a buffer of another size is given back first.
  unsigned char* reserve(std::size_t bytes) noexcept {
    if (bytes != size_ || bytes_ == nullptr) {
      bytes_.reset();
      size_ = 0;
      bytes_.reset(bytes == 0 ? nullptr : static_cast<unsigned char*>(std::malloc(bytes)));
      size_ = bytes_ == nullptr ? 0 : bytes;
    }
    return bytes_.get();
  }

  void free() noexcept {
    bytes_.reset();
    size_ = 0;
  }

 private:
  struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
  };
  std::unique_ptr<unsigned char, FreeBytes> bytes_;
  std::size_t size_ = 0;
};

}  // namespace brimlet

#endif
