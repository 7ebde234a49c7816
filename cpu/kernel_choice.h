#ifndef BRIMLET_CPU_KERNEL_CHOICE_H
#define BRIMLET_CPU_KERNEL_CHOICE_H

// What the processor runs, and the choice of a kernel set among candidates,
// shared by every layer with vector kernels (fills, threshold, matcher).

#include <cstddef>

namespace brimlet {

// __builtin_cpu_supports also checks that the operating system saves the
// wider registers, so a kernel is never chosen where its state would be
// lost.  On other processors each answers false.
bool processorRunsSse41() noexcept;
bool processorRunsAvx2() noexcept;
bool processorRunsAvx512() noexcept;  // F, BW and VL
inline bool processorRunsAlways() noexcept { return true; }

// candidates: slowest first, the plain loops first of all, each with a
// level (kernelLevel) and a supported() test.  The fastest the processor
// runs within level; the plain loops when none is.
template <typename Candidate, std::size_t count>
const Candidate& fastestCandidateUpTo(const Candidate (&candidates)[count], int level) noexcept {
  const Candidate* chosen = &candidates[0];
  for (const Candidate& candidate : candidates) {
    if (candidate.level <= level && candidate.supported()) {
      chosen = &candidate;
    }
  }
  return *chosen;
}

}  // namespace brimlet

#endif
