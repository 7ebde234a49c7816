#ifndef BRIMLET_MATCHER_MATCHER_KERNELS_NEON_H
#define BRIMLET_MATCHER_MATCHER_KERNELS_NEON_H

#include "matcher/matcher_kernels.h"

namespace brimlet {

// The NEON kernel set: Advanced SIMD is baseline on AArch64.
const MatcherKernels& neonMatcherKernels() noexcept;

}  // namespace brimlet

#endif
