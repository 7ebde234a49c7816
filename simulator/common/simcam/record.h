// The call record (see simcam_query.h): every camera and stereo operation
// called since the last reset, in order, with its arguments and result.  One
// record per process, kept by libPGRFlyCapture; libtriclops adds its calls
// through the functions below, which libPGRFlyCapture exports next to the
// query functions but no public header declares.
//
// Handles and buffers are written as ordinals ("camera#1" is the first
// camera context seen since the reset, "camera#2" the next one), so a record
// says "the same one as before" without depending on addresses.
#ifndef SIMCAM_RECORD_H
#define SIMCAM_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
// Ordinal (from 1) of the value `key` among those of `kind` since the last
// reset; 0 once the record is full.
__attribute__((visibility("default"))) int32_t simcamRecordOrdinal(const char* kind, const void* key,
                                                                   size_t keyBytes);
// A handle that was destroyed: its address may come back as a new one.
__attribute__((visibility("default"))) void simcamRecordRetire(const char* kind, const void* key, size_t keyBytes);
__attribute__((visibility("default"))) void simcamRecordCall(const char* operation, const char* arguments,
                                                             int32_t result);
}

namespace simcam::record {

// "camera#1" for a handle or address; "null" for a null pointer.
inline std::string pointer(const char* kind, const void* address) {
  if (address == nullptr) return "null";
  return std::string(kind) + "#" + std::to_string(simcamRecordOrdinal(kind, &address, sizeof address));
}

inline void retire(const char* kind, const void* address) {
  if (address != nullptr) simcamRecordRetire(kind, &address, sizeof address);
}

// A text named by its content: the same path given back is the same one.
inline std::string text(const char* kind, const char* value) {
  if (value == nullptr) return "null";
  const std::string content(value);
  return std::string(kind) + "#" + std::to_string(simcamRecordOrdinal(kind, content.data(), content.size()));
}

// Adds one call; `arguments` is only worked out here, and nothing it throws
// may reach the caller.
template <typename Arguments>
void call(const char* operation, int32_t result, Arguments&& arguments) noexcept {
  try {
    simcamRecordCall(operation, arguments().c_str(), result);
  } catch (...) {
    simcamRecordCall(operation, "?", result);
  }
}

inline std::string stamp(uint32_t seconds, uint32_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%06u", seconds, microseconds);
  return text;
}

}  // namespace simcam::record

#endif
