/*
 * Keeps a per-process call count for each name in kOperationNames and turns a SIMCAM_FAIL value
 * into a FailInjection. FailInjection::fails bumps the count on every call and compares it to the
 * parsed call number.
 */
#include "simcam/operations.h"

#include <algorithm>
#include <atomic>

#include "simcam/config.h"

namespace simcam {

namespace {

// One counter per entry of kOperationNames, at the same index; relaxed increments are enough
// because each counter stands alone.
std::atomic<uint64_t> gCalls[kOperationNames.size()];

// Far beyond any count a process reaches; keeps the parse overflow-free.
constexpr uint64_t kMaxCallNumber = 1000000000000ull;

}  // namespace

bool isOperationName(std::string_view name) {
  return std::find(kOperationNames.begin(), kOperationNames.end(), name) != kOperationNames.end();
}

uint64_t countCall(std::string_view name) {
  const auto found = std::find(kOperationNames.begin(), kOperationNames.end(), name);
  if (found == kOperationNames.end()) return 0;
  // The first call returns 1, since fetch_add returns the value before adding.
  return gCalls[static_cast<size_t>(found - kOperationNames.begin())].fetch_add(1, std::memory_order_relaxed) + 1;
}

FailInjection parseFailInjection(std::string_view value) {
  FailInjection injection;
  const size_t at = value.find('@');
  // With no '@', at is npos and name is the whole value.
  const std::string_view name = value.substr(0, at);
  if (!isOperationName(name)) {
    injection.problem = FailInjection::Problem::UnknownOperation;
    return injection;
  }
  uint64_t call = 0;
  if (at != std::string_view::npos) {
    const std::string_view digits = value.substr(at + 1);
    // Thirteen digits at most (under 10^13) cannot overflow the accumulation below.
    bool valid = !digits.empty() && digits.size() <= 13;
    for (char c : digits) valid = valid && c >= '0' && c <= '9';
    if (valid) {
      for (char c : digits) call = call * 10 + static_cast<uint64_t>(c - '0');
    }
    // "@0" is refused because a call of 0 means every call.
    if (!valid || call == 0 || call > kMaxCallNumber) {
      injection.problem = FailInjection::Problem::BadCallNumber;
      return injection;
    }
  }
  injection.operation = std::string(name);
  injection.call = call;
  return injection;
}

FailInjection readFailInjection() {
  const char* value = environmentValue("SIMCAM_FAIL");
  return value == nullptr ? FailInjection{} : parseFailInjection(value);
}

}  // namespace simcam
