// The call record behind simcam_query.h and simcam/record.h.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "simcam/record.h"
#include "simcam_query.h"

namespace {

// Enough for dozens of whole calls; beyond it calls are only counted, so a
// process making millions of calls keeps a bounded record.
constexpr size_t kKeptCalls = 4096;

// Shared state of the record, all under `mutex`: `calls` keeps at most kKeptCalls entries while
// `total` counts every call; `ordinals` maps a key to its ordinal, and `lastOrdinal` holds the
// highest ordinal handed out for each kind.
struct Record {
  std::mutex mutex;
  std::vector<SimcamCall> calls;
  size_t total = 0;
  std::map<std::string, int32_t> ordinals;  // kind + '\0' + key bytes
  std::map<std::string, int32_t> lastOrdinal;  // per kind
};

Record& record() {
  // Never destroyed: calls can still come while the process exits.
  static auto* instance = new Record();
  return *instance;
}

// The NUL after the kind keeps kind and key apart, so kind "ab" with key "c" and kind "a" with key
// "bc" give different entries.
std::string ordinalKey(const char* kind, const void* key, size_t keyBytes) {
  std::string text(kind);
  text += '\0';
  text.append(static_cast<const char*>(key), keyBytes);
  return text;
}

void copyText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

// Keeps writing after partial writes and retries on EINTR; an error or a zero-byte write counts as
// failure.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" {

// Gives the key's existing ordinal, or the next one for its kind counted from 1: a first camera
// key gets 1, a second 2, the first again 1. Returns 0 once the kept calls or the ordinal table
// are full, or on any exception.
int32_t simcamRecordOrdinal(const char* kind, const void* key, size_t keyBytes) {
  try {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.calls.size() >= kKeptCalls || r.ordinals.size() >= kKeptCalls) return 0;
    const std::string entry = ordinalKey(kind, key, keyBytes);
    if (auto found = r.ordinals.find(entry); found != r.ordinals.end()) return found->second;
    // operator[] starts a new kind at 0, so its first ordinal is 1.
    const int32_t ordinal = ++r.lastOrdinal[kind];
    r.ordinals.emplace(entry, ordinal);
    return ordinal;
  } catch (...) {
    return 0;
  }
}

// The key's next use gets a fresh ordinal; lastOrdinal is not lowered, so a retired ordinal is
// never given out again.
void simcamRecordRetire(const char* kind, const void* key, size_t keyBytes) {
  try {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ordinals.erase(ordinalKey(kind, key, keyBytes));
  } catch (...) {
  }
}

void simcamRecordCall(const char* operation, const char* arguments, int32_t result) {
  try {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.total;
    // Past the cap the call is still counted in `total`, just not stored.
    if (r.calls.size() >= kKeptCalls) return;
    SimcamCall call{};
    copyText(call.operation, sizeof call.operation, operation);
    copyText(call.arguments, sizeof call.arguments, arguments);
    call.result = result;
    r.calls.push_back(call);
  } catch (...) {
  }
}

size_t simcamRecordedCallCount(void) {
  Record& r = record();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.total;
}

int32_t simcamRecordedCallAt(size_t index, SimcamCall* pCall) {
  if (pCall == nullptr) return -1;
  Record& r = record();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The index is checked against the kept calls, not `total`.
  if (index >= r.calls.size()) return -1;
  *pCall = r.calls[index];
  return 0;
}

void simcamResetRecord(void) {
  Record& r = record();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.calls.clear();
  // Frees the vector's memory as well as emptying it.
  r.calls.shrink_to_fit();
  r.total = 0;
  r.ordinals.clear();
  r.lastOrdinal.clear();
}

// The text is built under the lock and written after it is released. With 4100 calls it ends in
// "... 4 more calls".
int32_t simcamStreamRecord(int fd) {
  try {
    std::string text;
    {
      Record& r = record();
      std::lock_guard<std::mutex> lock(r.mutex);
      for (const SimcamCall& call : r.calls) {
        text += call.operation;
        text += '(';
        text += call.arguments;
        text += ") = " + std::to_string(call.result) + "\n";
      }
      if (r.total > r.calls.size()) text += "... " + std::to_string(r.total - r.calls.size()) + " more calls\n";
    }
    return writeAll(fd, text) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
