// AVX-512 (F, BW, VL) fills: 16 pixels per vector.  Compiled with
// -mavx512f -mavx512bw -mavx512vl; reached only through fill_kernels.cpp's
// CPU check.
#include "cpu/x86_intrinsics.h"

#include "channels/fill_kernel_body.h"
#include "channels/fill_kernels_x86.h"

namespace brimlet {
namespace {

struct Avx512 {
  static constexpr std::size_t lanes = 16;
  using Vector = __m512i;
  using Mask = __mmask16;  // one predicate bit per lane

  static Vector load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static void store(int32_t* p, Vector v) { _mm512_storeu_si512(p, v); }
  template <int byte>
  static Vector byteOfPixel(Vector packed) {
    if constexpr (byte == 0) {
      return _mm512_and_si512(packed, _mm512_set1_epi32(0xff));
    } else {
      // In-lane shuffle; each control dword is 0xFFFFFF00 plus a byte index
      // within its 128-bit lane (0xFF bytes select zero).
      return _mm512_shuffle_epi8(packed,
                                 _mm512_set4_epi32(-256 + 12 + byte, -256 + 8 + byte, -256 + 4 + byte, -256 + byte));
    }
  }
  static Vector splat(int32_t x) { return _mm512_set1_epi32(x); }
  static Vector add(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm512_sub_epi32(a, b); }
  static Vector max(Vector a, Vector b) { return _mm512_max_epi32(a, b); }
  static Vector min(Vector a, Vector b) { return _mm512_min_epi32(a, b); }
  static Mask greater(Vector a, Vector b) { return _mm512_cmpgt_epi32_mask(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm512_cmpeq_epi32_mask(a, b); }
  static Mask both(Mask m, Mask n) { return static_cast<Mask>(m & n); }
  static Vector select(Mask m, Vector a, Vector b) { return _mm512_mask_blend_epi32(m, b, a); }
  static Vector subWhere(Mask m, Vector a, Vector b, Vector c) { return _mm512_mask_sub_epi32(c, m, a, b); }
  static Vector keepWhere(Mask m, Vector v) { return _mm512_maskz_mov_epi32(m, v); }
  static Vector clearWhere(Mask m, Vector v) { return _mm512_mask_mov_epi32(v, m, _mm512_setzero_si512()); }
  // Float division, exact here: see truncatedRatio60 in fill_kernel_body.h.
  static Vector truncatedRatio60(Vector n, Vector d) {
    return _mm512_cvttps_epi32(
        _mm512_div_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(n), _mm512_set1_ps(60.0f)), _mm512_cvtepi32_ps(d)));
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_FILL_KERNELS(brimlet::Avx512, Avx512)
