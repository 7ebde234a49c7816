#ifndef BRIMLET_CPU_X86_INTRINSICS_H
#define BRIMLET_CPU_X86_INTRINSICS_H

// <immintrin.h> for the x86 kernel sources, each compiled for its own
// instruction set (see brimlet_add_kernel_sets).
// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined"
// vector that -W(maybe-)uninitialized reports wherever they are inlined; the
// warning is about the header, so it is silenced for the header alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
