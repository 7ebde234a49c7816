// AVX-512 matcher kernels: 64 disparities per vector, a vector popcount and
// byte permutes.  Compiled with AVX-512 F, BW, VL, VPOPCNTDQ and VBMI;
// reached only through matcher_kernels.cpp's CPU check, and chosen only
// where a range padded to 64 costs no more than one padded to 32.
#include "cpu/x86_intrinsics.h"

#include "matcher/matcher_census_x86.h"
#include "matcher/matcher_kernel_body.h"
#include "matcher/matcher_kernels_x86.h"
#include "matcher/matcher_traits_avx2.h"

namespace brimlet {
namespace {

// The vector operations matcherKernelsWith builds the kernels from: 64 byte lanes, one per
// disparity, and 32 word lanes for the uint16 sums.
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
  // Folds 512 bits to 256 and then to 128, and folds the upper 8 bytes onto the lower. It then
  // widens those 8 bytes to words, so minpos can return the least of all 64 in its lowest word.
  static int minAcross(Bytes v) {
    const __m256i half = _mm256_min_epu8(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i m = _mm_min_epu8(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
    return _mm_extract_epi16(_mm_minpos_epu16(_mm_cvtepu8_epi16(m)), 0);
  }
  // SAD against zero adds each run of 8 bytes into a 64-bit lane, and the reduction adds the eight
  // lanes. The total is at most 64 x 255 = 16320.
  static int sumAcross(Bytes v) {
    return static_cast<int>(_mm512_reduce_add_epi64(_mm512_sad_epu8(v, _mm512_setzero_si512())));
  }
  static Bytes minSplat(Bytes v) {
    // Halves, quarters, then within 128 bits: every lane meets every other.
    __m512i m = _mm512_min_epu8(v, _mm512_shuffle_i64x2(v, v, 0x4E));
    m = _mm512_min_epu8(m, _mm512_shuffle_i64x2(m, m, 0xB1));
    m = _mm512_min_epu8(m, _mm512_shuffle_epi32(m, _MM_PERM_BADC));
    m = _mm512_min_epu8(m, _mm512_shuffle_epi32(m, _MM_PERM_CDAB));
    m = _mm512_min_epu8(m, _mm512_rol_epi32(m, 16));
    const __m512i swapBytes = _mm512_set_epi64(0x0e0f0c0d0a0b0809, 0x0607040502030001, 0x0e0f0c0d0a0b0809,
                                               0x0607040502030001, 0x0e0f0c0d0a0b0809, 0x0607040502030001,
                                               0x0e0f0c0d0a0b0809, 0x0607040502030001);
    return _mm512_min_epu8(m, _mm512_shuffle_epi8(m, swapBytes));
  }
  // One byte permute across both vectors (index 64 and up: the second).
  static Bytes withLower(Bytes v, Bytes below) {
    const __m512i index = _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                                          43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
                                          24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                          3, 2, 1, 0, 127);
    // Lane i takes v's lane i - 1, and lane 0 takes below's last lane (index 127 = 64 + 63). Each
    // lane thus sees the value of the disparity one below it, across the vector boundary.
    return _mm512_permutex2var_epi8(v, index, below);
  }
  static Bytes withUpper(Bytes v, Bytes above) {
    const __m512i index = _mm512_set_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                          45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27,
                                          26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                          5, 4, 3, 2, 1);
    // Lane i takes v's lane i + 1, and lane 63 takes above's first lane (index 64): the disparity
    // one above.
    return _mm512_permutex2var_epi8(v, index, above);
  }
  static Bytes fillFrom(Bytes v, int n, uint8_t x) {
    // Lanes n and up are set to x. n >= 64 is handled apart because shifting a 64-bit mask by 64
    // is undefined. n = 40 sets lanes 40..63, and n = 0 sets them all.
    const __mmask64 from = n >= 64 ? 0 : ~__mmask64{0} << n;
    return _mm512_mask_mov_epi8(v, from, _mm512_set1_epi8(static_cast<char>(x)));
  }
  // Byte i of a from index i, of b from index 64 + i.
  static __m512i indexOf(const uint8_t* bytes) { return _mm512_loadu_si512(bytes); }
  // The low byte of each 64-bit popcount (at most 64) of a and b, packed:
  // bytes 0..7 from a, 8..15 from b.
  static __m512i lowBytesOf(__m512i a, __m512i b) {
    // Picks byte 0 of each 64-bit count, which suffices because a count is at most 64. The later
    // entries are 0, so those lanes repeat a's first count and are later overwritten through
    // joined.
    alignas(64) static constexpr uint8_t index[64] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120};
    return _mm512_permutex2var_epi8(a, indexOf(index), b);
  }
  // The first `bytes` bytes of a, then the first `bytes` of b.
  template <int Bytes16>
  static __m512i joined(__m512i a, __m512i b) {
    // The index is computed at compile time. For Bytes16 = 1, bytes 0..15 come from a and 16..63
    // from b's 0..47. For Bytes16 = 2, bytes 0..31 come from a and 32..63 from b's 0..31. The
    // struct lets the lambda return the array by value.
    alignas(64) static constexpr auto index = [] {
      struct Index {
        uint8_t value[64];
      } table{};
      for (int i = 0; i < 64; ++i) {
        table.value[i] = static_cast<uint8_t>(i < 16 * Bytes16 ? i : 64 + i - 16 * Bytes16);
      }
      return table;
    }();
    return _mm512_permutex2var_epi8(a, indexOf(index.value), b);
  }
  static __m512i countsOf(const uint64_t* right, __m512i left) {
    return _mm512_popcnt_epi64(_mm512_xor_si512(_mm512_loadu_si512(right), left));
  }
  // The Hamming distances of one left census against 64 consecutive right censuses, one cost per
  // disparity lane, so right must be readable for 64 entries. Each countsOf yields 8 counts, and
  // lowBytesOf packs 16. joined<1> makes 32 and joined<2> makes all 64 in order.
  static Bytes censusCosts(const uint64_t* right, uint64_t left) {
    const __m512i l = _mm512_set1_epi64(static_cast<long long>(left));
    const __m512i sixteens[4] = {lowBytesOf(countsOf(right, l), countsOf(right + 8, l)),
                                 lowBytesOf(countsOf(right + 16, l), countsOf(right + 24, l)),
                                 lowBytesOf(countsOf(right + 32, l), countsOf(right + 40, l)),
                                 lowBytesOf(countsOf(right + 48, l), countsOf(right + 56, l))};
    return joined<2>(joined<1>(sixteens[0], sixteens[1]), joined<1>(sixteens[2], sixteens[3]));
  }
  // Widens the 64 path bytes to two vectors of 32 words and stores them, or adds them to the sums
  // already there. The word addition wraps rather than saturates, so it relies on sums staying
  // below 0x8000.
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
  static Words widenLow(Bytes v) { return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)); }
  static Words widenHigh(Bytes v) { return _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1)); }
  static Words loadWords(const uint16_t* p) { return _mm512_loadu_si512(p); }
  static void storeWords(uint16_t* p, Words w) { _mm512_storeu_si512(p, w); }
  static Words addWords(Words a, Words b) { return _mm512_add_epi16(a, b); }
  static Words minWords(Words a, Words b) { return _mm512_min_epu16(a, b); }
  static int minAcrossWords(Words w) {
    const __m256i half = _mm256_min_epu16(_mm512_castsi512_si256(w), _mm512_extracti64x4_epi64(w, 1));
    const __m128i m = _mm_min_epu16(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return _mm_extract_epi16(_mm_minpos_epu16(m), 0);
  }
  // Each mask bit marks a lane equal to x. The lowest set bit gives the first such lane, and -1
  // means none matched.
  static int firstEqualWord(Words w, int x) {
    const __mmask32 equal = _mm512_cmpeq_epi16_mask(w, _mm512_set1_epi16(static_cast<short>(x)));
    return equal == 0 ? -1 : __builtin_ctz(static_cast<unsigned>(equal));
  }
  static __mmask32 lessWords(Words a, Words b) { return _mm512_cmplt_epu16_mask(a, b); }
  // The blend takes its third operand where the mask is set, so passing b then a selects a in the
  // lanes where m is set.
  static Words selectWords(__mmask32 m, Words a, Words b) { return _mm512_mask_blend_epi16(m, b, a); }
  // The lanes hold first, first + 1 ... first + 31, so disparity numbers can travel alongside
  // their sums. The aligned load relies on alignas(64).
  static Words wordIndices(int first) {
    alignas(64) static constexpr uint16_t indices[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    return _mm512_add_epi16(_mm512_load_si512(indices), _mm512_set1_epi16(static_cast<short>(first)));
  }
  static Words splatWord(uint16_t x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  static Words shiftWordsUp(Words w, Words below) {
    // Index 63 is below's last lane, i - 1 is w's lane i - 1.
    const __m512i index = _mm512_set_epi16(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                           12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 63);
    return _mm512_permutex2var_epi16(w, index, below);
  }
  // Word 31 is the last word of the fourth 128-bit lane.
  static int lastWord(Words w) { return _mm_extract_epi16(_mm512_extracti32x4_epi32(w, 3), 7); }
  using Census = Avx512Census;
};

// 32 disparities per vector for ranges of 32 or less, where 64 lanes
// would double the work: the AVX2 traits with the vector popcount and byte
// permutes of AVX-512 (VL).
struct Avx512Narrow : Avx2 {
  using Census = Avx512Census;
  // The same neighbour shift within 32 bytes: lane 0 takes below's byte 31 (index 63), and lane i
  // takes v's lane i - 1.
  static Bytes withLower(Bytes v, Bytes below) {
    const __m256i index = _mm256_set_epi8(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                          11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 63);
    return _mm256_permutex2var_epi8(v, index, below);
  }
  // Lane i takes v's lane i + 1, and lane 31 takes above's byte 0 (index 32).
  static Bytes withUpper(Bytes v, Bytes above) {
    const __m256i index = _mm256_set_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                          13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    return _mm256_permutex2var_epi8(v, index, above);
  }
  // 32 costs from 32 right censuses, made with the 512-bit popcount. The joined bytes 0..31 hold
  // them in order, and the cast keeps only those.
  static Bytes censusCosts(const uint64_t* right, uint64_t left) {
    const __m512i l = _mm512_set1_epi64(static_cast<long long>(left));
    const __m512i first = Avx512::lowBytesOf(Avx512::countsOf(right, l), Avx512::countsOf(right + 8, l));
    const __m512i second = Avx512::lowBytesOf(Avx512::countsOf(right + 16, l), Avx512::countsOf(right + 24, l));
    return _mm512_castsi512_si256(Avx512::joined<1>(first, second));
  }
};

// Both sets are built at compile time from the traits, so the accessors below return references to
// objects that last for the whole process.
constexpr MatcherKernels kernels = matcherKernelsWith<Avx512>("avx512");
constexpr MatcherKernels narrowKernels = matcherKernelsWith<Avx512Narrow>("avx512/256");

}  // namespace

const MatcherKernels& avx512MatcherKernels() noexcept { return kernels; }
const MatcherKernels& avx512NarrowMatcherKernels() noexcept { return narrowKernels; }

}  // namespace brimlet
