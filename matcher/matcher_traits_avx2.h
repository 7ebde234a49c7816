/*
 * Supplies the AVX2 traits that the shared kernel body is built with: byte operations on 32
 * disparities of costs and paths, 16-bit word operations on sums and indices, and census costs
 * from 64-bit words, with the census block itself taken from Avx2Census. Bytes and Words are the
 * same __m256i, so only the function called decides whether a vector holds 32 bytes or 16 words.
 * AVX2 byte shifts and shuffles act within each 128-bit half, so every operation that moves data
 * across lanes first builds a neighbouring half with a 128-bit permute.
 */
#ifndef BRIMLET_MATCHER_MATCHER_TRAITS_AVX2_H
#define BRIMLET_MATCHER_MATCHER_TRAITS_AVX2_H

// The AVX2 traits of matcher_kernel_body.h: 32 disparities per vector.
// Included by the AVX2 source and, as the base of its 256-bit kernel set,
// by the AVX-512 one; each compiles its own copy with its own flags (see
// matcher_kernel_body.h for why it stays in an unnamed namespace).

#include <immintrin.h>

#include <cstdint>

#include "matcher/matcher_census_x86.h"

namespace brimlet {
namespace {

struct Avx2 {
  static constexpr int lanes = 32;
  using Bytes = __m256i;
  using Words = __m256i;

  static Bytes load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint8_t* p, Bytes v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Bytes splat(uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static Bytes addSat(Bytes a, Bytes b) { return _mm256_adds_epu8(a, b); }
  static Bytes sub(Bytes a, Bytes b) { return _mm256_sub_epi8(a, b); }
  static Bytes min(Bytes a, Bytes b) { return _mm256_min_epu8(a, b); }
  // Folds the halves, then the 8-byte halves, then widens 8 bytes to words so that minpos leaves
  // their minimum in word 0.
  static int minAcross(Bytes v) {
    __m128i m = _mm_min_epu8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    return _mm_extract_epi16(_mm_minpos_epu16(_mm_cvtepu8_epi16(m)), 0);
  }
  static int sumAcross(Bytes v) {
    // The sum of absolute differences against zero adds each 8 bytes into a 64-bit lane; the four
    // lanes are then added. 32 lanes of 255 give 8160.
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)));
  }
  static Bytes minSplat(Bytes v) {
    // Halves, then within 128 bits: every lane meets every other.
    __m256i m = _mm256_min_epu8(v, _mm256_permute2x128_si256(v, v, 0x01));
    // After each step, every lane holds the minimum over twice as many lanes. 0x4E swaps quadwords
    // and 0xB1 swaps dwords, then words and then bytes are swapped.
    m = _mm256_min_epu8(m, _mm256_shuffle_epi32(m, 0x4E));
    m = _mm256_min_epu8(m, _mm256_shuffle_epi32(m, 0xB1));
    m = _mm256_min_epu8(m, _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(m, 0xB1), 0xB1));
    const __m256i swapBytes = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4,
                                               7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_min_epu8(m, _mm256_shuffle_epi8(m, swapBytes));
  }
  static Bytes withLower(Bytes v, Bytes below) {
    // The permute yields below's upper half under v's lower half. Shifting by 15 within each half
    // puts below[31] in lane 0 and v[15] in lane 16, with lane d holding v[d-1].
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(below, v, 0x21), 15);
  }
  static Bytes withUpper(Bytes v, Bytes above) {
    // The permute yields v's upper half under above's lower half, so lane 15 gets v[16] and lane
    // 31 gets above[0], with lane d holding v[d+1].
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, above, 0x21), v, 1);
  }
  static Bytes fillFrom(Bytes v, int n, uint8_t x) {
    const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    // A signed compare of index > n-1 means index >= n. This holds for n from 0 to 32, since the
    // indices stay positive as signed char; n = 0 fills every lane.
    const __m256i from = _mm256_cmpgt_epi8(index, _mm256_set1_epi8(static_cast<char>(n - 1)));
    return _mm256_blendv_epi8(v, _mm256_set1_epi8(static_cast<char>(x)), from);
  }
  // No 64-bit vector popcount before AVX-512: the scalar instruction, one a
  // cycle, beats a nibble table here.
  static Bytes censusCosts(const uint64_t* right, uint64_t left) {
    // Aligned so that the aligned load below is valid.
    alignas(32) uint8_t costs[lanes];
    for (int i = 0; i < lanes; ++i) {
      costs[i] = static_cast<uint8_t>(_mm_popcnt_u64(left ^ right[i]));
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(costs));
  }
  // Widens 32 bytes into sums[0..31], overwriting them or adding to them.
  static void addWidened(uint16_t* sums, Bytes v, bool add) {
    __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    if (add) {
      low = _mm256_add_epi16(low, loadWords(sums));
      high = _mm256_add_epi16(high, loadWords(sums + 16));
    }
    storeWords(sums, low);
    storeWords(sums + 16, high);
  }
  static Words widenLow(Bytes v) { return _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)); }
  static Words widenHigh(Bytes v) { return _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)); }
  static Words loadWords(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void storeWords(uint16_t* p, Words w) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w); }
  static Words addWords(Words a, Words b) { return _mm256_add_epi16(a, b); }
  static Words minWords(Words a, Words b) { return _mm256_min_epu16(a, b); }
  // Folds the halves to 8 words, then minpos gives their minimum in word 0.
  static int minAcrossWords(Words w) {
    const __m128i m = _mm_min_epu16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    return _mm_extract_epi16(_mm_minpos_epu16(m), 0);
  }
  static int firstEqualWord(Words w, int x) {
    const unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(w, _mm256_set1_epi16(static_cast<short>(x)))));
    // movemask sets two bits per equal word, so a first match at word 3 sets bit 6 and ctz/2 gives
    // 3.
    return mask == 0 ? -1 : __builtin_ctz(mask) / 2;
  }
  // This is a signed compare, so it matches unsigned order only while both values are below
  // 0x8000, which matcher_limits.h keeps for sums and indices.
  static Words lessWords(Words a, Words b) { return _mm256_cmpgt_epi16(b, a); }
  // Takes a where the mask is set, and b elsewhere.
  static Words selectWords(Words m, Words a, Words b) { return _mm256_blendv_epi8(b, a, m); }
  static Words wordIndices(int first) {
    return _mm256_add_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm256_set1_epi16(static_cast<short>(first)));
  }
  static Words splatWord(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  static Words shiftWordsUp(Words w, Words below) {
    // Like withLower but shifted by one word: lane 0 takes below[15], and lane i takes w[i-1].
    return _mm256_alignr_epi8(w, _mm256_permute2x128_si256(below, w, 0x21), 14);
  }
  static int lastWord(Words w) { return _mm256_extract_epi16(w, 15); }
  using Census = Avx2Census;
};

}  // namespace
}  // namespace brimlet

#endif
