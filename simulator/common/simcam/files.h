// Whole-file reads, all-or-nothing writes and process-private files.  The
// stand-ins run inside other people's processes on shared machines: nothing
// here waits on what a path turns out to be, and nothing is left under a
// name another user could predict.
#ifndef SIMCAM_FILES_H
#define SIMCAM_FILES_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace simcam {

// Writes `bytes` to `path` so that a reader sees the old file or the whole
// new one: the data goes to an unnamed file in the target's folder
// (O_TMPFILE), which is linked under a temporary name and renamed over
// `path` only once complete.  Where the file system has no unnamed files
// (or `allowUnnamedFile` is false, for the tests), the data is written
// under the temporary name itself, which is removed on any failure.  The
// file gets mode 0666 less the umask, like any file the user makes.
// Returns 0 or an errno value.
//
// A process killed meanwhile can leave a temporary file behind (a partial
// one without O_TMPFILE); its name, kTemporaryPrefix + "<pid>-<random>",
// says whose it was, and every later write into the same folder removes
// those of the current user whose process is gone.
int writeFileAtomically(const std::string& path, std::string_view bytes, bool allowUnnamedFile = true);

inline constexpr std::string_view kTemporaryPrefix = ".simcam-save-";

// Removes the temporary files of writeFileAtomically in `folder` that
// belong to this user and to a process that no longer runs.  Returns how
// many it removed.
int removeAbandonedTemporaries(const std::string& folder);

// A descriptor, closed when its owner goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  // Closes what is held and takes `fd` (-1: nothing).
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

enum class OpenResult { Ok, Unreadable, NotRegular };

// Opens `path` for reading without blocking (a FIFO or a device opens at
// once), close-on-exec, and keeps it in `fd` only if fstat says it is a
// regular file; `info` is that fstat.  Callers read through `fd`, the
// descriptor that was checked.
OpenResult openRegularFile(const char* path, OwnedFd& fd, struct stat& info);

enum class ReadResult { Ok, Unreadable, TooLarge, NotRegular };

// Reads a regular file of at most `maxBytes` bytes.
ReadResult readSmallFile(const char* path, size_t maxBytes, std::string& out);

// A file with fixed contents that only this process can reach, for handing
// to a library that wants a path.  Normally an anonymous sealed memory file
// named /proc/self/fd/<n>: nothing on disk, gone with the process however it
// ends.  Where that is unavailable, a file in a fresh mode-0700 folder made
// with mkdtemp under `folder`, removed when the object goes or the process
// exits.  Null (with errno set) when neither can be made.
class PrivateFile {
 public:
  static std::unique_ptr<PrivateFile> create(std::string_view bytes, const std::string& folder,
                                             bool allowMemoryFile = true);
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  const std::string& path() const { return path_; }
  bool inMemory() const { return folder_.empty(); }

 private:
  PrivateFile() = default;
  int fd_ = -1;         // the memory file
  std::string path_;
  std::string folder_;  // the mkdtemp folder of the fallback
};

// What any change to a file changes: which file a path names, its size and
// its modification and status change times, in nanoseconds.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;

  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
  }
};

// stat() of `path` (or fstat() of `fd`), as a stamp; false if it fails.
bool stampFile(const char* path, FileStamp& out);
bool stampFile(int fd, FileStamp& out);

// The wall clock file times are set from, in nanoseconds.
int64_t wallClockNs();

}  // namespace simcam

#endif
