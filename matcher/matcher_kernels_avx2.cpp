// AVX2 matcher kernels: 32 disparities per vector.  Compiled with -mavx2
// -mpopcnt; reached only through matcher_kernels.cpp's CPU check.
#include "matcher/matcher_kernel_body.h"
#include "matcher/matcher_kernels_x86.h"
#include "matcher/matcher_traits_avx2.h"

namespace brimlet {
namespace {

constexpr MatcherKernels kernels = matcherKernelsWith<Avx2>("avx2");

}  // namespace

const MatcherKernels& avx2MatcherKernels() noexcept { return kernels; }

}  // namespace brimlet
