#ifndef BRIMLET_MATCHER_MATCHER_CENSUS_SSE_H
#define BRIMLET_MATCHER_MATCHER_CENSUS_SSE_H

// The census of 16 pixels with 128-bit x86 vectors, shared by the x86 kernel
// sources (each compiles its own copy with its own flags; see
// matcher_kernel_body.h for why it stays in an unnamed namespace).

#include <immintrin.h>

#include <cstdint>

#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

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
  // Transpose: pixel i's eight bytes are byte i of planes 0..7.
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

}  // namespace
}  // namespace brimlet

#endif
