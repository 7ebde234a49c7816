/*
 * Lists the fill kernels built into this library, slowest first, with each one's level and CPU
 * check, and picks among them. The fills run the kernels that selectedFillKernels caches on its
 * first call, found by fastestCandidateUpTo from the process's kernel limit.
 */
#include "channels/fill_kernels.h"

#include "channels/channel_fills.h"
#include "cpu/kernel_choice.h"
#include "cpu/kernel_limit.h"

#if BRIMLET_X86_KERNELS
#include "channels/fill_kernels_x86.h"
#endif
#if BRIMLET_NEON_KERNELS
#include "channels/fill_kernels_neon.h"
#endif

namespace brimlet {

namespace {

// supported is called at run time; processorRunsAlways marks kernels that need no CPU check, as
// for the reference and NEON.
struct CandidateKernels {
  FillKernels kernels;
  int level;  // kernelLevel
  bool (*supported)() noexcept;
};

// Slowest first: each later entry is faster wherever it runs.
constexpr CandidateKernels candidates[] = {
    {{"reference", fillRgbPlanesReference, fillHsvPlanesReference}, kernelLevel::plain, processorRunsAlways},
#if BRIMLET_X86_KERNELS
    {{"sse4.1", fillRgbPlanesSse41, fillHsvPlanesSse41}, kernelLevel::sse41, processorRunsSse41},
    {{"avx2", fillRgbPlanesAvx2, fillHsvPlanesAvx2}, kernelLevel::avx2, processorRunsAvx2},
    {{"avx512", fillRgbPlanesAvx512, fillHsvPlanesAvx512}, kernelLevel::avx512, processorRunsAvx512},
#endif
#if BRIMLET_NEON_KERNELS
    {{"neon", fillRgbPlanesNeon, fillHsvPlanesNeon}, kernelLevel::neon, processorRunsAlways},
#endif
};

}  // namespace

const FillKernels& fastestFillKernelsUpTo(int level) noexcept {
  return fastestCandidateUpTo(candidates, level).kernels;
}

// Keeps the table's order, so the last element is the fastest this CPU runs; it ignores the kernel
// limit.
std::vector<FillKernels> supportedFillKernels() {
  std::vector<FillKernels> supported;
  for (const CandidateKernels& candidate : candidates) {
    if (candidate.supported()) {
      supported.push_back(candidate.kernels);
    }
  }
  return supported;
}

const FillKernels& selectedFillKernels() noexcept {
  // A function-local static is initialised once even when the first grabs
  // race on several threads.
  static const FillKernels& selected = fastestFillKernelsUpTo(kernelLimit().level);
  return selected;
}

}  // namespace brimlet
