#ifndef BRIMLET_CPU_KERNEL_LIMIT_H
#define BRIMLET_CPU_KERNEL_LIMIT_H

// How wide the vector kernels of the fills and the matcher may be.  Each
// kernel set has a level; a set runs only when the processor has it and its
// level is within the limit, which a user can lower with the environment
// variable BRIMLET_KERNELS (to compare results, to measure, or to step
// around a processor that misreports what it has).  Never raises it: a set
// the processor lacks is never chosen.

namespace brimlet {

// The levels, lowest first.  x86-64: plain, sse4.1, avx2, avx512; AArch64:
// plain, neon.  Levels of the other architecture are never asked for.
namespace kernelLevel {
constexpr int plain = 0;
constexpr int sse41 = 1;
constexpr int avx2 = 2;
constexpr int avx512 = 3;
constexpr int neon = 1;
constexpr int unlimited = 3;
}  // namespace kernelLevel

struct KernelLimit {
  int level = kernelLevel::unlimited;
  // For the library's description: empty when nothing was asked, else what
  // was asked and what came of it, such as "BRIMLET_KERNELS=sse4.1".
  char note[160] = {};
};

// The limit a value of BRIMLET_KERNELS sets (value may be null: unset).
// Names: "plain" (or "reference"), and "sse4.1", "avx2", "avx512" on x86-64
// or "neon" on AArch64.  Anything else, or an empty value, sets no limit and
// says so in the note.
KernelLimit parseKernelLimit(const char* value) noexcept;

// The limit of this process, read from the environment at its first use and
// kept: the kernels a process has chosen never change under it.
const KernelLimit& kernelLimit() noexcept;

}  // namespace brimlet

#endif
