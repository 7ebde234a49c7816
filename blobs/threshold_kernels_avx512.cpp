// AVX-512 (F, BW, VL) threshold: 16 pixels per vector.  Compiled with
// -mavx512f -mavx512bw -mavx512vl; reached only through
// threshold_kernels.cpp's CPU check.
#include "cpu/x86_intrinsics.h"

#include "blobs/threshold_kernel_body.h"
#include "blobs/threshold_kernels_x86.h"

namespace brimlet {
namespace {

struct Avx512 {
  static constexpr std::size_t lanes = 16;
  using Vector = __m512i;
  using Mask = __mmask16;  // one predicate bit per lane

  static Vector load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static Vector splat(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static Vector sub(Vector a, Vector b) { return _mm512_sub_epi32(a, b); }
  static Mask notAbove(Vector a, Vector b) { return _mm512_cmple_epu32_mask(a, b); }
  static Mask both(Mask m, Mask n) { return static_cast<Mask>(m & n); }
  static Mask differ(Mask m, Mask n) { return static_cast<Mask>(m ^ n); }
  static void storeMask(uint8_t* p, Mask m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_maskz_mov_epi8(m, _mm_set1_epi8(1)));
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_THRESHOLD_KERNEL(brimlet::Avx512, Avx512)
