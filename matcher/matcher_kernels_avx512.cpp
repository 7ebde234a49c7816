// AVX-512 matcher kernels: 64 disparities per vector and a vector popcount.
// Compiled with AVX-512 F, BW, VL and VPOPCNTDQ; reached only through
// matcher_kernels.cpp's CPU check, and chosen only where a range padded to
// 64 costs no more than one padded to 32.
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

#include "matcher/matcher_census_sse.h"
#include "matcher/matcher_kernel_body.h"
#include "matcher/matcher_kernels_x86.h"

namespace brimlet {
namespace {

struct Avx512 {
  static constexpr int lanes = 64;
  using Bytes = __m512i;
  using Words = __m512i;

  static Bytes load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void store(uint8_t* p, Bytes v) { _mm512_storeu_si512(p, v); }
  static Bytes splat(uint8_t x) { return _mm512_set1_epi8(static_cast<char>(x)); }
  static Bytes addSat(Bytes a, Bytes b) { return _mm512_adds_epu8(a, b); }
  static Bytes sub(Bytes a, Bytes b) { return _mm512_sub_epi8(a, b); }
  static Bytes min(Bytes a, Bytes b) { return _mm512_min_epu8(a, b); }
  static int minAcross(Bytes v) {
    const __m256i half = _mm256_min_epu8(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i m = _mm_min_epu8(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    return _mm_extract_epi16(_mm_minpos_epu16(_mm_cvtepu8_epi16(m)), 0);
  }
  // The 128-bit block before each block (below's last first), then a byte
  // shift within blocks.
  static Bytes withLower(Bytes v, Bytes below) { return _mm512_alignr_epi8(v, _mm512_alignr_epi64(v, below, 6), 15); }
  static Bytes withUpper(Bytes v, Bytes above) { return _mm512_alignr_epi8(_mm512_alignr_epi64(above, v, 2), v, 1); }
  static Bytes impossibleFrom(Bytes v, int n) {
    const __mmask64 from = n >= 64 ? 0 : ~__mmask64{0} << n;
    return _mm512_mask_mov_epi8(v, from, _mm512_set1_epi8(-1));
  }
  static Bytes censusCosts(const uint64_t* right, uint64_t left) {
    const __m512i l = _mm512_set1_epi64(static_cast<long long>(left));
    __m128i eighths[8];
    for (int i = 0; i < 8; ++i) {
      const __m512i counts = _mm512_popcnt_epi64(_mm512_xor_si512(_mm512_loadu_si512(right + 8 * i), l));
      eighths[i] = _mm512_cvtepi64_epi8(counts);  // 8 bytes, the rest zero
    }
    __m512i all = _mm512_castsi128_si512(_mm_unpacklo_epi64(eighths[0], eighths[1]));
    all = _mm512_inserti32x4(all, _mm_unpacklo_epi64(eighths[2], eighths[3]), 1);
    all = _mm512_inserti32x4(all, _mm_unpacklo_epi64(eighths[4], eighths[5]), 2);
    return _mm512_inserti32x4(all, _mm_unpacklo_epi64(eighths[6], eighths[7]), 3);
  }
  static void addWidened(uint16_t* sums, Bytes v, bool add) {
    __m512i low = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
    __m512i high = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
    if (add) {
      low = _mm512_add_epi16(low, loadWords(sums));
      high = _mm512_add_epi16(high, loadWords(sums + 32));
    }
    storeWords(sums, low);
    storeWords(sums + 32, high);
  }
  static void addWidened3(uint16_t* sums, Bytes a, Bytes b, Bytes c, bool add) {
    __m512i low = _mm512_add_epi16(_mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(a)),
                                                    _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b))),
                                   _mm512_cvtepu8_epi16(_mm512_castsi512_si256(c)));
    __m512i high = _mm512_add_epi16(_mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(a, 1)),
                                                     _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b, 1))),
                                    _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(c, 1)));
    if (add) {
      low = _mm512_add_epi16(low, loadWords(sums));
      high = _mm512_add_epi16(high, loadWords(sums + 32));
    }
    storeWords(sums, low);
    storeWords(sums + 32, high);
  }
  static Words loadWords(const uint16_t* p) { return _mm512_loadu_si512(p); }
  static void storeWords(uint16_t* p, Words w) { _mm512_storeu_si512(p, w); }
  static Words addWords(Words a, Words b) { return _mm512_add_epi16(a, b); }
  static Words minWords(Words a, Words b) { return _mm512_min_epu16(a, b); }
  static int minAcrossWords(Words w) {
    const __m256i half = _mm256_min_epu16(_mm512_castsi512_si256(w), _mm512_extracti64x4_epi64(w, 1));
    const __m128i m = _mm_min_epu16(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return _mm_extract_epi16(_mm_minpos_epu16(m), 0);
  }
  static int firstEqualWord(Words w, int x) {
    const __mmask32 equal = _mm512_cmpeq_epi16_mask(w, _mm512_set1_epi16(static_cast<short>(x)));
    return equal == 0 ? -1 : __builtin_ctz(static_cast<unsigned>(equal));
  }
  static __mmask32 lessWords(Words a, Words b) { return _mm512_cmplt_epu16_mask(a, b); }
  static Words selectWords(__mmask32 m, Words a, Words b) { return _mm512_mask_blend_epi16(m, b, a); }
  static Words wordIndices(int first) {
    alignas(64) static constexpr uint16_t indices[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    return _mm512_add_epi16(_mm512_load_si512(indices), _mm512_set1_epi16(static_cast<short>(first)));
  }
  static void census16(const uint8_t* const* rows, int x, uint64_t* out) { census16Sse(rows, x, out); }
};

const MatcherKernels kernels = matcherKernelsWith<Avx512>("avx512");

}  // namespace

const MatcherKernels& avx512MatcherKernels() noexcept { return kernels; }

}  // namespace brimlet
