#include "cpu/kernel_limit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brimlet {

namespace {

struct LevelName {
  const char* name;
  int level;
};

constexpr LevelName levelNames[] = {
    {"plain", kernelLevel::plain},
    {"reference", kernelLevel::plain},
#if defined(__x86_64__)
    {"sse4.1", kernelLevel::sse41},
    {"avx2", kernelLevel::avx2},
    {"avx512", kernelLevel::avx512},
#elif defined(__aarch64__)
    {"neon", kernelLevel::neon},
#endif
};

#if defined(__x86_64__)
constexpr const char* knownNames = "plain, sse4.1, avx2 or avx512";
#elif defined(__aarch64__)
constexpr const char* knownNames = "plain or neon";
#else
constexpr const char* knownNames = "plain";
#endif

}  // namespace

KernelLimit parseKernelLimit(const char* value) noexcept {
  KernelLimit limit;
  if (value == nullptr) {
    return limit;
  }
  for (const LevelName& known : levelNames) {
    if (std::strcmp(value, known.name) == 0) {
      limit.level = known.level;
      std::snprintf(limit.note, sizeof limit.note, "BRIMLET_KERNELS=%s", value);
      return limit;
    }
  }
  // Shown as set, up to 40 characters, with nothing that could pass for a
  // field separator or a line of its own.
  char shown[41] = {};
  for (std::size_t i = 0; i + 1 < sizeof shown && value[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    shown[i] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  std::snprintf(limit.note, sizeof limit.note, "BRIMLET_KERNELS=%s%s not understood (%s): no limit", shown,
                std::strlen(value) > 40 ? "..." : "", knownNames);
  return limit;
}

const KernelLimit& kernelLimit() noexcept {
  // Trivially destructible, so nothing of it is torn down at exit while
  // other threads still pick kernels.
  static const KernelLimit limit = parseKernelLimit(std::getenv("BRIMLET_KERNELS"));
  return limit;
}

}  // namespace brimlet
