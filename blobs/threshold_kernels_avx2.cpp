// AVX2 threshold: 8 pixels per vector.  Compiled with -mavx2; reached only
// through threshold_kernels.cpp's CPU check.
#include "cpu/x86_intrinsics.h"

#include "blobs/threshold_kernel_body.h"
#include "blobs/threshold_kernels_x86.h"

namespace brimlet {
namespace {

struct Avx2 {
  static constexpr std::size_t lanes = 8;
  using Vector = __m256i;
  using Mask = __m256i;  // all-ones lanes where true

  static Vector load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vector splat(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Vector sub(Vector a, Vector b) { return _mm256_sub_epi32(a, b); }
  static Mask notAbove(Vector a, Vector b) { return _mm256_cmpeq_epi32(_mm256_min_epu32(a, b), a); }
  static Mask both(Mask m, Mask n) { return _mm256_and_si256(m, n); }
  static Mask differ(Mask m, Mask n) { return _mm256_xor_si256(m, n); }
  static void storeMask(uint8_t* p, Mask m) {
    // 32-bit lanes of all ones or zeros saturate to bytes of -1 or 0, in order.
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_THRESHOLD_KERNEL(brimlet::Avx2, Avx2)
