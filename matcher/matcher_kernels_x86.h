#ifndef BRIMLET_MATCHER_MATCHER_KERNELS_X86_H
#define BRIMLET_MATCHER_MATCHER_KERNELS_X86_H

// Kernel sets compiled only on x86-64, each source with its instruction
// set's flags: use one only after the CPU check of the same name in
// matcher_kernels.cpp.

#include "matcher/matcher_kernels.h"

namespace brimlet {

const MatcherKernels& avx2MatcherKernels() noexcept;
const MatcherKernels& avx512MatcherKernels() noexcept;

}  // namespace brimlet

#endif
