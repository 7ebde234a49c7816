/*
 * MemorySink appends every write to its public byte vector. FileSink opens a descriptor in create,
 * writes through partial writes and EINTR, and in close reports fsync and close errors after
 * giving up the descriptor.
 */
#include "recording/byte_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brimlet::recording {

Status MemorySink::write(const uint8_t* data, size_t size) {
  bytes.insert(bytes.end(), data, data + size);
  return {};
}

Result<std::unique_ptr<FileSink>> FileSink::create(const std::string& path, bool replace) {
  // Without replace, O_EXCL makes an existing file an error. O_NOFOLLOW refuses a symbolic link as
  // the final path component.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{path + ": cannot create: " + std::strerror(errno)};
  return std::unique_ptr<FileSink>(new FileSink(path, fd));
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileSink::write(const uint8_t* data, size_t size) {
  if (fd_ < 0) return Error{path_ + ": written after close"};
  // write may take fewer bytes than asked, so the loop carries on from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{path_ + ": write failed: " + std::strerror(errno)};
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

Status FileSink::close() {
  if (fd_ < 0) return Error{path_ + ": closed twice"};
  const int fd = fd_;
  // The descriptor is dropped first, so any later write or close reports it as closed, whether or
  // not the rest succeeds.
  fd_ = -1;
  // A full disk on network or delayed-allocation file systems shows at fsync or close.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  // Saved because close may overwrite errno.
  const int syncErrno = errno;
  // EINTR from close is not reported, and close is not retried.
  if (::close(fd) != 0 && errno != EINTR) return Error{path_ + ": close failed: " + std::strerror(errno)};
  if (!synced) return Error{path_ + ": fsync failed: " + std::strerror(syncErrno)};
  return {};
}

}  // namespace brimlet::recording
