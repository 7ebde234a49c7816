/*
 * Gives the two byte sources their reads: MemorySource copies from its vector, and FileSource uses
 * pread at explicit offsets, so reads move no shared file position and can stay const. Both refuse
 * a range past the end before touching memory or the file.
 */
#include "recording/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brimlet::recording {

Status MemorySource::read(uint64_t offset, size_t size, uint8_t* out) const {
  // Two comparisons rather than offset + size, which could wrap: with 10 bytes, offset 4 and size
  // 7 fail since 7 > 10 - 4.
  if (offset > bytes_.size() || size > bytes_.size() - offset) {
    return Error{"read of " + std::to_string(size) + " bytes at byte " + std::to_string(offset) + " past the end"};
  }
  if (size) std::memcpy(out, bytes_.data() + offset, size);
  return {};
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  // Non-blocking, so that a FIFO does not wait for a writer; cleared once
  // the file is known to be a regular one.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{path + ": cannot open: " + std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return Error{path + ": cannot stat: " + std::strerror(e)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    const char* kind = S_ISDIR(st.st_mode) ? "a directory" : S_ISFIFO(st.st_mode) ? "a FIFO" : "not a regular file";
    return Error{path + ": is " + std::string(kind) + ", not a recording"};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The size is taken once, at open; bytes appended later are never read.
  return std::unique_ptr<FileSource>(new FileSource(path, fd, static_cast<uint64_t>(st.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

Status FileSource::read(uint64_t offset, size_t size, uint8_t* out) const {
  if (offset > size_ || size > size_ - offset) {
    return Error{"read of " + std::to_string(size) + " bytes at byte " + std::to_string(offset) + " past the end"};
  }
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped until size
  // reaches zero.
  while (size > 0) {
    const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"read failed at byte " + std::to_string(offset) + ": " + std::strerror(errno)};
    }
    // Zero bytes means the file is now shorter than the size seen at open.
    if (n == 0) return Error{"the file was cut short while open, at byte " + std::to_string(offset)};
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace brimlet::recording
