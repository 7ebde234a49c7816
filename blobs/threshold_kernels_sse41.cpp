// SSE4.1 threshold: 4 pixels per vector.  Compiled with -msse4.1; reached
// only through threshold_kernels.cpp's CPU check.
#include "cpu/x86_intrinsics.h"

#include "blobs/threshold_kernel_body.h"
#include "blobs/threshold_kernels_x86.h"

namespace brimlet {
namespace {

struct Sse41 {
  static constexpr std::size_t lanes = 4;
  using Vector = __m128i;
  using Mask = __m128i;  // all-ones lanes where true

  static Vector load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vector splat(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static Vector sub(Vector a, Vector b) { return _mm_sub_epi32(a, b); }
  static Mask notAbove(Vector a, Vector b) { return _mm_cmpeq_epi32(_mm_min_epu32(a, b), a); }
  static Mask both(Mask m, Mask n) { return _mm_and_si128(m, n); }
  static Mask differ(Mask m, Mask n) { return _mm_xor_si128(m, n); }
  static void storeMask(uint8_t* p, Mask m) {
    // 32-bit lanes of all ones or zeros saturate to bytes of -1 or 0.
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(m, m), _mm_setzero_si128());
    bytes = _mm_and_si128(bytes, _mm_set1_epi8(1));
    const int word = _mm_cvtsi128_si32(bytes);
    __builtin_memcpy(p, &word, 4);
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_THRESHOLD_KERNEL(brimlet::Sse41, Sse41)
