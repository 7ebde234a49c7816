/*
 * Picks the matcher kernel set to run from a table of candidate sets, each paired with the
 * instruction level it needs and a test of whether this CPU can run it. supportedMatcherKernels
 * keeps every candidate whose test passes. fastestMatcherKernelsUpTo also drops candidates above a
 * level, then prefers whichever pads the disparity range least. selectedMatcherKernels applies the
 * process's kernel limit to that choice. The CPU tests run again on each call, since nothing is
 * cached here.
 */
#include "matcher/matcher_kernels.h"

#include "cpu/kernel_limit.h"

#if BRIMLET_MATCHER_X86_KERNELS
#include "matcher/matcher_kernels_x86.h"
#endif
#if BRIMLET_MATCHER_NEON_KERNELS
#include "matcher/matcher_kernels_neon.h"
#endif

namespace brimlet {

namespace {

// One table entry: the accessor of a kernel set, the kernelLevel it needs, and a test of whether
// this CPU runs it.
struct CandidateKernels {
  const MatcherKernels& (*kernels)() noexcept;
  int level;  // kernelLevel
  bool (*supported)() noexcept;
};

bool always() noexcept { return true; }

#if BRIMLET_MATCHER_X86_KERNELS
// __builtin_cpu_supports also checks that the operating system saves the
// wider registers.
bool hasAvx2() noexcept {
  // Fills in the CPU data that __builtin_cpu_supports reads, so the test also holds when it runs
  // before static constructors.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool hasAvx512() noexcept {
  __builtin_cpu_init();
  // The AVX-512 sets also require hasAvx2, since they are built on the AVX2 traits.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vpopcntdq") &&
         __builtin_cpu_supports("avx512vbmi") && hasAvx2();
}
#endif

// Slowest first: each later entry is faster wherever it runs.
constexpr CandidateKernels candidates[] = {
    {referenceMatcherKernels, kernelLevel::plain, always},
#if BRIMLET_MATCHER_X86_KERNELS
    {avx2MatcherKernels, kernelLevel::avx2, hasAvx2},
    {avx512NarrowMatcherKernels, kernelLevel::avx512, hasAvx512},
    {avx512MatcherKernels, kernelLevel::avx512, hasAvx512},
#endif
#if BRIMLET_MATCHER_NEON_KERNELS
    {neonMatcherKernels, kernelLevel::neon, always},
#endif
};

}  // namespace

std::vector<const MatcherKernels*> supportedMatcherKernels() {
  std::vector<const MatcherKernels*> supported;
  for (const CandidateKernels& candidate : candidates) {
    if (candidate.supported()) {
      supported.push_back(&candidate.kernels());
    }
  }
  return supported;
}

// Starts from the reference set with stride 0; the lanes == 1 test below lets the first multi-lane
// candidate replace it whatever its stride.
const MatcherKernels& fastestMatcherKernelsUpTo(int level, int disparities) noexcept {
  const MatcherKernels* chosen = &referenceMatcherKernels();
  int chosenStride = 0;
  for (const CandidateKernels& candidate : candidates) {
    if (candidate.level > level || !candidate.supported()) {
      continue;
    }
    const MatcherKernels& kernels = candidate.kernels();
    // Disparities rounded up to a multiple of the lanes: 48 disparities give (48 + 63) / 64 * 64 =
    // 64 for 64 lanes, and 64 for 32 lanes too.
    const int stride = (disparities + kernels.lanes - 1) / kernels.lanes * kernels.lanes;
    // The <= test lets a later, faster entry win a tie. With 32 disparities, avx2 and avx512/256
    // both give stride 32, so the later avx512/256 wins, and avx512 (stride 64) loses. With 48,
    // all three give 64 and avx512 wins.
    if (kernels.lanes > 1 && (chosen->lanes == 1 || stride <= chosenStride)) {
      chosen = &kernels;
      chosenStride = stride;
    }
  }
  return *chosen;
}

const MatcherKernels& selectedMatcherKernels(int disparities) noexcept {
  // Nothing kept here that exit() would destroy: another thread may be
  // making a matcher while a failing call ends the process.
  return fastestMatcherKernelsUpTo(kernelLimit().level, disparities);
}

}  // namespace brimlet
