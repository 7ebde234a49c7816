/*
 * Reports which vector instruction sets this processor runs, using the compiler's CPU feature
 * builtins on x86-64 and answering false on other architectures.
 */
#include "cpu/kernel_choice.h"

namespace brimlet {

#if defined(__x86_64__)
bool processorRunsSse41() noexcept {
  // Initialised first so the feature data is ready even when called before static constructors
  // run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

bool processorRunsAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool processorRunsAvx512() noexcept {
  __builtin_cpu_init();
  // True only when all three AVX-512 subsets are present.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}
#else
bool processorRunsSse41() noexcept { return false; }
bool processorRunsAvx2() noexcept { return false; }
bool processorRunsAvx512() noexcept { return false; }
#endif

}  // namespace brimlet
