// AVX2 fills: 8 pixels per vector.  Compiled with -mavx2; reached only
// through fill_kernels.cpp's CPU check.
#include "cpu/x86_intrinsics.h"

#include "channels/fill_kernel_body.h"
#include "channels/fill_kernels_x86.h"

namespace brimlet {
namespace {

struct Avx2 {
  static constexpr std::size_t lanes = 8;
  using Vector = __m256i;
  using Mask = __m256i;  // all-ones lanes where true

  static Vector load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(int32_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  template <int byte>
  static Vector byteOfPixel(Vector packed) {
    if constexpr (byte == 0) {
      return _mm256_and_si256(packed, _mm256_set1_epi32(0xff));
    } else {
      // In-lane shuffle moving byte `byte` of every pixel to its low byte and
      // zeroing the rest.
      const __m128i control = _mm_setr_epi8(byte, -1, -1, -1, byte + 4, -1, -1, -1,  //
                                            byte + 8, -1, -1, -1, byte + 12, -1, -1, -1);
      return _mm256_shuffle_epi8(packed, _mm256_broadcastsi128_si256(control));
    }
  }
  static Vector splat(int32_t x) { return _mm256_set1_epi32(x); }
  static Vector add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm256_sub_epi32(a, b); }
  static Vector max(Vector a, Vector b) { return _mm256_max_epi32(a, b); }
  static Vector min(Vector a, Vector b) { return _mm256_min_epi32(a, b); }
  static Mask greater(Vector a, Vector b) { return _mm256_cmpgt_epi32(a, b); }
  static Mask equal(Vector a, Vector b) { return _mm256_cmpeq_epi32(a, b); }
  static Mask both(Mask m, Mask n) { return _mm256_and_si256(m, n); }
  static Vector select(Mask m, Vector a, Vector b) { return _mm256_blendv_epi8(b, a, m); }
  static Vector subWhere(Mask m, Vector a, Vector b, Vector c) {
    return _mm256_blendv_epi8(c, _mm256_sub_epi32(a, b), m);
  }
  static Vector keepWhere(Mask m, Vector v) { return _mm256_and_si256(m, v); }
  static Vector clearWhere(Mask m, Vector v) { return _mm256_andnot_si256(m, v); }
  // Float division, exact here: see truncatedRatio60 in fill_kernel_body.h.
  static Vector truncatedRatio60(Vector n, Vector d) {
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(60.0f)), _mm256_cvtepi32_ps(d)));
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_FILL_KERNELS(brimlet::Avx2, Avx2)
