// SSE4.1 fills: 4 pixels per vector, for CPUs without AVX2.  Compiled with
// -msse4.1; reached only through fill_kernels.cpp's CPU check.
#include "cpu/x86_intrinsics.h"

#include "channels/fill_kernel_body.h"
#include "channels/fill_kernels_x86.h"

namespace brimlet {
namespace {

struct Sse41 {
  static constexpr std::size_t lanes = 4;
  using Vector = __m128i;
  using Mask = __m128i;  // all-ones lanes where true

  static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(int32_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  template <int byte>
  static Vector byteOfPixel(Vector packed) {
    if constexpr (byte == 0) {
      return _mm_and_si128(packed, _mm_set1_epi32(0xff));
    } else {
      // Moves byte `byte` of every pixel to its low byte and zeroes the rest.
      return _mm_shuffle_epi8(packed, _mm_setr_epi8(byte, -1, -1, -1, byte + 4, -1, -1, -1,  //
                                                    byte + 8, -1, -1, -1, byte + 12, -1, -1, -1));
    }
  }
  static Vector splat(int32_t x) { return _mm_set1_epi32(x); }
  static Vector add(Vector a, Vector b) { return _mm_add_epi32(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm_sub_epi32(a, b); }
  static Vector max(Vector a, Vector b) { return _mm_max_epi32(a, b); }
  static Vector min(Vector a, Vector b) { return _mm_min_epi32(a, b); }
  static Mask greater(Vector a, Vector b) { return _mm_cmpgt_epi32(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm_cmpeq_epi32(a, b); }
  static Mask both(Mask m, Mask n) { return _mm_and_si128(m, n); }
  static Vector select(Mask m, Vector a, Vector b) { return _mm_blendv_epi8(b, a, m); }
  static Vector subWhere(Mask m, Vector a, Vector b, Vector c) { return _mm_blendv_epi8(c, _mm_sub_epi32(a, b), m); }
  static Vector keepWhere(Mask m, Vector v) { return _mm_and_si128(m, v); }
  static Vector clearWhere(Mask m, Vector v) { return _mm_andnot_si128(m, v); }
  // Float division, exact here: see truncatedRatio60 in fill_kernel_body.h.
  static Vector truncatedRatio60(Vector n, Vector d) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(60.0f)), _mm_cvtepi32_ps(d)));
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_FILL_KERNELS(brimlet::Sse41, Sse41)
