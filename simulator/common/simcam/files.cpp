/*
 * Implements the atomic writes, small-file reads, private files and file stamps declared in
 * files.h on top of POSIX and Linux calls. writeFileAtomically first sweeps dead writers'
 * temporaries, then either writes an O_TMPFILE descriptor that publishUnnamed links and renames
 * into place, or falls back to a named temporary; both draw names from randomNameBeside, whose pid
 * field temporaryOwner reads back. PrivateFile prefers a sealed memfd; its mkdtemp fallback folder
 * goes into a mutex-guarded process-wide list that an atexit handler empties, unless the
 * destructor removes it first. Failures travel as errno values, with 0 meaning success.
 */
#include "simcam/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace simcam {

namespace {

// Seconds are scaled to nanoseconds in 64 bits, which holds times up to about 292 years either
// side of the epoch.
int64_t nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + static_cast<int64_t>(time.tv_nsec);
}

FileStamp stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modifiedNs = nanoseconds(info.st_mtim);
  stamp.changedNs = nanoseconds(info.st_ctim);
  return stamp;
}

// A failed call that left errno at 0 still yields EIO, so callers treating 0 as success never take
// a failure for one.
int lastError() {
  return errno != 0 ? errno : EIO;
}

// A short write resumes at the first unwritten byte and EINTR retries; a write returning 0 counts
// as failure instead of looping.
bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the temporary sits in the target's
// own folder, where rename can replace it.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A temporary name in the folder of `path` that nobody can guess ahead of
// time and that says which process made it; link and open with O_EXCL
// refuse anything already there, so a guess only costs a retry.
std::string randomNameBeside(const std::string& path) {
  static std::atomic<uint64_t> counter{0};
  // Time, pid and a counter scaled by a fixed odd multiplier already differ between calls when
  // /dev/urandom cannot be read; its bytes, when read, are mixed on top.
  uint64_t bits = static_cast<uint64_t>(wallClockNs()) ^ (static_cast<uint64_t>(::getpid()) << 40) ^
                  (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  uint64_t extra = 0;
  if (FILE* random = std::fopen("/dev/urandom", "rbe")) {
    if (std::fread(&extra, sizeof extra, 1, random) == 1) bits ^= extra;
    std::fclose(random);
  }
  char name[64];
  // The layout is prefix, decimal pid, a dash and 16 hex digits, exactly what temporaryOwner
  // parses back.
  std::snprintf(name, sizeof name, "%.*s%ld-%016llx", static_cast<int>(kTemporaryPrefix.size()),
                kTemporaryPrefix.data(), static_cast<long>(::getpid()), static_cast<unsigned long long>(bits));
  return folderOf(path) + "/" + name;
}

// The process id in a temporary's name, or 0 if the name is no temporary's.
pid_t temporaryOwner(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  long pid = 0;
  size_t digits = 0;
  // At most ten digits are taken; ".simcam-save-4321-..." gives 4321, while no digits, no dash
  // after them, or pid 0 give 0.
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

// Links the unnamed file `fd` under a random name beside `path` and renames
// that over `path`.
int publishUnnamed(int fd, const std::string& path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = randomNameBeside(path);
    // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW names the unnamed file without extra
    // privileges.
    int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      // No /proc: the direct form, which needs CAP_DAC_READ_SEARCH.
      linked = ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH);
    }
    if (linked != 0) {
      // A name already taken draws a fresh random one; after 16 clashes EEXIST is returned.
      if (errno == EEXIST) continue;
      return lastError();
    }
    // If the rename fails, the temporary link is removed so only the old file remains under any
    // name.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      const int error = lastError();
      ::unlink(temporary.c_str());
      return error;
    }
    return 0;
  }
  return EEXIST;
}

// For file systems without O_TMPFILE: a named temporary, removed on failure.
int writeThroughNamedTemporary(const std::string& path, std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  // The loop ends at the first successful open; only EEXIST retries, any other error returns at
  // once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = randomNameBeside(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return lastError();
  }
  if (fd < 0) return EEXIST;
  int error = 0;
  // open() already applied the umask, unless the folder has a default ACL.
  if (!writeAll(fd, bytes)) error = lastError();
  // A close failure counts only when nothing failed before, so the first error is the one
  // returned.
  if (::close(fd) != 0 && error == 0) error = lastError();
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
  // Any failure after creation unlinks the temporary, so no partial file stays behind.
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

// Folders of fallback private files still in use, removed at exit, whatever
// way the process ends through exit().
std::mutex gFallbackMutex;
// Created on first use under gFallbackMutex, together with the atexit registration, so the handler
// is registered once.
std::vector<std::string>* gFallbackFolders = nullptr;

void removeFallbackFolder(const std::string& folder) {
  ::unlink((folder + "/calibration").c_str());
  ::rmdir(folder.c_str());
}

void removeFallbackFoldersAtExit() {
  std::lock_guard<std::mutex> lock(gFallbackMutex);
  if (gFallbackFolders == nullptr) return;
  for (const std::string& folder : *gFallbackFolders) removeFallbackFolder(folder);
  gFallbackFolders->clear();
}

void rememberFallbackFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFallbackMutex);
  if (gFallbackFolders == nullptr) {
    // Never destroyed: the exit handler may run after static destruction began.
    gFallbackFolders = new std::vector<std::string>();
    std::atexit(removeFallbackFoldersAtExit);
  }
  gFallbackFolders->push_back(folder);
}

// Called from the destructor before the folder is removed, so the exit handler later has nothing
// left to do for it.
void forgetFallbackFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFallbackMutex);
  if (gFallbackFolders == nullptr) return;
  auto& folders = *gFallbackFolders;
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

}  // namespace

// Returns 0 when the folder cannot be opened; names are resolved relative to dirFd, so they stay
// in the folder that was listed.
int removeAbandonedTemporaries(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = temporaryOwner(entry->d_name);
    // A process we may not signal (EPERM) still runs; only ESRCH says it is gone.
    if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a symlink judged by its own owner, never its target's; entries of
    // other users are skipped.
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != user) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

// Returns 0 or an errno value; the sweep's count is ignored and cannot make the write fail.
int writeFileAtomically(const std::string& path, std::string_view bytes, bool allowUnnamedFile) {
  // What a killed writer left here goes first; a live one's stays.
  removeAbandonedTemporaries(folderOf(path));
  if (!allowUnnamedFile) return writeThroughNamedTemporary(path, bytes);
  const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // These errors mean the kernel or file system offers no O_TMPFILE, so the named path is used
    // instead.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return writeThroughNamedTemporary(path, bytes);
    return lastError();
  }
  // An unnamed file whose write failed was never linked, so closing it discards it.
  int error = writeAll(fd, bytes) ? publishUnnamed(fd, path) : lastError();
  if (::close(fd) != 0 && error == 0) error = lastError();
  return error;
}

OwnedFd::~OwnedFd() { reset(); }

void OwnedFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

OpenResult openRegularFile(const char* path, OwnedFd& fd, struct stat& info) {
  // O_NONBLOCK lets a FIFO without a writer open immediately instead of hanging before the type
  // check.
  fd.reset(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return OpenResult::Unreadable;
  OpenResult result = OpenResult::Ok;
  if (::fstat(fd.get(), &info) != 0) {
    result = OpenResult::Unreadable;
  } else if (!S_ISREG(info.st_mode)) {
    result = OpenResult::NotRegular;
  }
  // On any failure the descriptor is closed, leaving fd at -1; `info` is meaningful only when Ok
  // is returned.
  if (result != OpenResult::Ok) fd.reset();
  return result;
}

ReadResult readSmallFile(const char* path, size_t maxBytes, std::string& out) {
  OwnedFd file;
  struct stat info {};
  switch (openRegularFile(path, file, info)) {
    case OpenResult::Ok:
      break;
    case OpenResult::NotRegular:
      return ReadResult::NotRegular;
    case OpenResult::Unreadable:
      return ReadResult::Unreadable;
  }
  const int fd = file.get();

  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::Unreadable;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Reading stops once more than maxBytes have arrived, so memory stays below maxBytes plus one
    // buffer; `out` changes only on Ok.
    if (text.size() > maxBytes) return ReadResult::TooLarge;
  }
  out = std::move(text);
  return ReadResult::Ok;
}

std::unique_ptr<PrivateFile> PrivateFile::create(std::string_view bytes, const std::string& folder,
                                                 bool allowMemoryFile) {
  std::unique_ptr<PrivateFile> file(new PrivateFile());
  if (allowMemoryFile) {
    const int fd = ::memfd_create("simcam-calibration", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0) {
      file->fd_ = fd;
      // Sealed: whoever is handed the path reads exactly these bytes.
      char path[64];
      std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
      struct stat info {};
      // The seals forbid resizing, writing and further sealing; the stat confirms the /proc path
      // actually resolves before it is handed out.
      if (writeAll(fd, bytes) &&
          ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0 &&
          ::stat(path, &info) == 0) {
        file->path_ = path;
        return file;
      }
      // No /proc to name it by, or no sealing: the folder below does.
      ::close(fd);
      file->fd_ = -1;
    }
  }

  // An empty folder means /tmp; "/var/x" becomes the mkdtemp pattern "/var/x/simcam-XXXXXX".
  std::string base = folder.empty() ? "/tmp" : folder;
  if (base.back() != '/') base += '/';
  std::vector<char> pattern(base.begin(), base.end());
  for (char c : std::string_view("simcam-XXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  if (::mkdtemp(pattern.data()) == nullptr) return nullptr;  // mode 0700, a name nobody had
  const std::string made = pattern.data();
  const std::string path = made + "/calibration";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && writeAll(fd, bytes);
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    // errno is saved around the cleanup, so the caller sees why the write failed rather than what
    // unlink or rmdir set.
    const int error = lastError();
    removeFallbackFolder(made);
    errno = error;
    return nullptr;
  }
  // Registered only after the file is complete, so a failed create leaves nothing for the exit
  // handler.
  rememberFallbackFolder(made);
  file->folder_ = made;
  file->path_ = path;
  return file;
}

PrivateFile::~PrivateFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!folder_.empty()) {
    // Forgotten first, then removed, under the same list the exit handler uses.
    forgetFallbackFolder(folder_);
    removeFallbackFolder(folder_);
  }
}

bool stampFile(const char* path, FileStamp& out) {
  struct stat info {};
  if (::stat(path, &info) != 0) return false;
  out = stampOf(info);
  return true;
}

// Same stamp as the path form, but for the file the descriptor holds even if the path now names
// another.
bool stampFile(int fd, FileStamp& out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  out = stampOf(info);
  return true;
}

int64_t wallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

}  // namespace simcam
