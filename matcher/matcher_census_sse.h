#ifndef BRIMLET_MATCHER_MATCHER_CENSUS_SSE_H
#define BRIMLET_MATCHER_MATCHER_CENSUS_SSE_H

// The census of a block of pixels with x86 vectors, shared by the x86
// kernel sources (each compiles its own copy with its own flags; see
// matcher_kernel_body.h for why it stays in an unnamed namespace): 16
// pixels with 128-bit vectors, 32 with AVX2, 64 with AVX-512.  Each bit of
// the census goes to one of eight byte planes (planes[g] byte i: bits
// 8g .. 8g + 7 of pixel i), which are then transposed to one 64-bit word
// per pixel, 128 bits at a time.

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

inline void census16Sse(const uint8_t* const* rows, int x, uint64_t* out) noexcept {
  // Unsigned order through the signed compare: flip the top bit of both.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i centre =
      _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[censusRadiusY] + x)), flip);
  // planes[g] byte i: bits 8g .. 8g + 7 of pixel i's census.
  __m128i planes[8];
  for (__m128i& plane : planes) {
    plane = _mm_setzero_si128();
  }
  int bit = 0;
  for (int dy = 0; dy <= 2 * censusRadiusY; ++dy) {
    for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
      if (dy == censusRadiusY && dx == 0) {
        continue;
      }
      const __m128i neighbour =
          _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[dy] + x + dx)), flip);
      const __m128i darker = _mm_cmpgt_epi8(centre, neighbour);
      planes[bit / 8] =
          _mm_or_si128(planes[bit / 8], _mm_and_si128(darker, _mm_set1_epi8(static_cast<char>(1 << (bit % 8)))));
      ++bit;
    }
  }
  transposePlanes16(planes, out);
}

#if defined(__AVX2__)
inline void census32Avx2(const uint8_t* const* rows, int x, uint64_t* out) noexcept {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i centre =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[censusRadiusY] + x)), flip);
  __m256i planes[8];
  for (__m256i& plane : planes) {
    plane = _mm256_setzero_si256();
  }
  int bit = 0;
  for (int dy = 0; dy <= 2 * censusRadiusY; ++dy) {
    for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
      if (dy == censusRadiusY && dx == 0) {
        continue;
      }
      const __m256i neighbour =
          _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[dy] + x + dx)), flip);
      const __m256i darker = _mm256_cmpgt_epi8(centre, neighbour);
      planes[bit / 8] = _mm256_or_si256(planes[bit / 8],
                                        _mm256_and_si256(darker, _mm256_set1_epi8(static_cast<char>(1 << (bit % 8)))));
      ++bit;
    }
  }
  for (int half = 0; half < 2; ++half) {
    __m128i halves[8];
    for (int g = 0; g < 8; ++g) {
      halves[g] = half == 0 ? _mm256_castsi256_si128(planes[g]) : _mm256_extracti128_si256(planes[g], 1);
    }
    transposePlanes16(halves, out + 16 * half);
  }
}
#endif

#if defined(__AVX512BW__)
// Pixels 16 * Quarter .. 16 * Quarter + 15 of 64-byte planes.
template <int Quarter>
inline void transposeQuarter512(const __m512i* planes, uint64_t* out) noexcept {
  __m128i quarters[8];
  for (int g = 0; g < 8; ++g) {
    quarters[g] = _mm512_extracti32x4_epi32(planes[g], Quarter);
  }
  transposePlanes16(quarters, out + 16 * Quarter);
}

inline void census64Avx512(const uint8_t* const* rows, int x, uint64_t* out) noexcept {
  const __m512i centre = _mm512_loadu_si512(rows[censusRadiusY] + x);
  __m512i planes[8];
  for (__m512i& plane : planes) {
    plane = _mm512_setzero_si512();
  }
  int bit = 0;
  for (int dy = 0; dy <= 2 * censusRadiusY; ++dy) {
    for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
      if (dy == censusRadiusY && dx == 0) {
        continue;
      }
      const __mmask64 darker = _mm512_cmplt_epu8_mask(_mm512_loadu_si512(rows[dy] + x + dx), centre);
      // Each bit is added once, so adding it sets it.
      planes[bit / 8] =
          _mm512_mask_add_epi8(planes[bit / 8], darker, planes[bit / 8], _mm512_set1_epi8(static_cast<char>(1 << (bit % 8))));
      ++bit;
    }
  }
  transposeQuarter512<0>(planes, out);
  transposeQuarter512<1>(planes, out);
  transposeQuarter512<2>(planes, out);
  transposeQuarter512<3>(planes, out);
}
#endif

}  // namespace
}  // namespace brimlet

#endif
