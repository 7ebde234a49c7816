#ifndef BRIMLET_MATCHER_MATCHER_CENSUS_X86_H
#define BRIMLET_MATCHER_MATCHER_CENSUS_X86_H

// The census traits of the x86 kernel sets (see censusBlockWith in
// matcher_kernel_body.h): 32 pixels a block with AVX2, 64 with AVX-512.
// Shared by the x86 kernel sources, each compiling its own copy with its
// own flags (see matcher_kernel_body.h for why it stays in an unnamed
// namespace).  Both transpose their eight byte planes 16 pixels, 128 bits,
// at a time.

#include <immintrin.h>

#include <cstdint>

#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

// Pixel i's eight bytes are byte i of planes 0..7: 16 pixels to out.
inline void transposePlanes16(const __m128i* planes, uint64_t* out) noexcept {
  const __m128i p01lo = _mm_unpacklo_epi8(planes[0], planes[1]);
  const __m128i p01hi = _mm_unpackhi_epi8(planes[0], planes[1]);
  const __m128i p23lo = _mm_unpacklo_epi8(planes[2], planes[3]);
  const __m128i p23hi = _mm_unpackhi_epi8(planes[2], planes[3]);
  const __m128i p45lo = _mm_unpacklo_epi8(planes[4], planes[5]);
  const __m128i p45hi = _mm_unpackhi_epi8(planes[4], planes[5]);
  const __m128i p67lo = _mm_unpacklo_epi8(planes[6], planes[7]);
  const __m128i p67hi = _mm_unpackhi_epi8(planes[6], planes[7]);
  const __m128i low[4] = {_mm_unpacklo_epi16(p01lo, p23lo), _mm_unpackhi_epi16(p01lo, p23lo),
                          _mm_unpacklo_epi16(p01hi, p23hi), _mm_unpackhi_epi16(p01hi, p23hi)};
  const __m128i high[4] = {_mm_unpacklo_epi16(p45lo, p67lo), _mm_unpackhi_epi16(p45lo, p67lo),
                           _mm_unpacklo_epi16(p45hi, p67hi), _mm_unpackhi_epi16(p45hi, p67hi)};
  for (int q = 0; q < 4; ++q) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * q), _mm_unpacklo_epi32(low[q], high[q]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * q + 2), _mm_unpackhi_epi32(low[q], high[q]));
  }
}

#if defined(__AVX2__)
struct Avx2Census {
  static constexpr int pixels = 32;
  using Bytes = __m256i;

  // No unsigned byte compare before AVX-512: the signed one, on bytes with
  // their top bit flipped.
  static Bytes key(const uint8_t* p) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_set1_epi8(static_cast<char>(0x80)));
  }
  static Bytes loweredKey(const uint8_t* p, int margin) {
    const __m256i lowered = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                             _mm256_set1_epi8(static_cast<char>(margin)));
    return _mm256_xor_si256(lowered, _mm256_set1_epi8(static_cast<char>(0x80)));
  }
  static Bytes zero() { return _mm256_setzero_si256(); }
  static Bytes orDarker(Bytes plane, Bytes neighbour, Bytes centre, uint8_t bit) {
    const __m256i darker = _mm256_cmpgt_epi8(centre, neighbour);
    return _mm256_or_si256(plane, _mm256_and_si256(darker, _mm256_set1_epi8(static_cast<char>(bit))));
  }
  static void transpose(const Bytes* planes, uint64_t* out) {
    for (int half = 0; half < 2; ++half) {
      __m128i halves[8];
      for (int g = 0; g < 8; ++g) {
        halves[g] = half == 0 ? _mm256_castsi256_si128(planes[g]) : _mm256_extracti128_si256(planes[g], 1);
      }
      transposePlanes16(halves, out + 16 * half);
    }
  }
};
#endif

#if defined(__AVX512BW__)
struct Avx512Census {
  static constexpr int pixels = 64;
  using Bytes = __m512i;

  static Bytes key(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static Bytes loweredKey(const uint8_t* p, int margin) {
    return _mm512_subs_epu8(_mm512_loadu_si512(p), _mm512_set1_epi8(static_cast<char>(margin)));
  }
  static Bytes zero() { return _mm512_setzero_si512(); }
  static Bytes orDarker(Bytes plane, Bytes neighbour, Bytes centre, uint8_t bit) {
    // Each bit is added once, so adding it sets it.
    return _mm512_mask_add_epi8(plane, _mm512_cmplt_epu8_mask(neighbour, centre), plane,
                                _mm512_set1_epi8(static_cast<char>(bit)));
  }
  static void transpose(const Bytes* planes, uint64_t* out) {
    transposeQuarter<0>(planes, out);
    transposeQuarter<1>(planes, out);
    transposeQuarter<2>(planes, out);
    transposeQuarter<3>(planes, out);
  }
  // Pixels 16 * Quarter .. 16 * Quarter + 15.
  template <int Quarter>
  static void transposeQuarter(const Bytes* planes, uint64_t* out) {
    __m128i quarters[8];
    for (int g = 0; g < 8; ++g) {
      quarters[g] = _mm512_extracti32x4_epi32(planes[g], Quarter);
    }
    transposePlanes16(quarters, out + 16 * Quarter);
  }
};
#endif

}  // namespace
}  // namespace brimlet

#endif
