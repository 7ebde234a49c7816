// NEON matcher kernels: 16 disparities per vector.  Advanced SIMD is
// baseline on AArch64, so this source needs no flags of its own.
#include <arm_neon.h>

#include "matcher/matcher_kernel_body.h"
#include "matcher/matcher_kernels_neon.h"

namespace brimlet {
namespace {

// The census of 16 pixels a block (see censusBlockWith).
struct NeonCensus {
  // One census block covers 16 consecutive pixels, one per byte lane.
  static constexpr int pixels = 16;
  using Bytes = uint8x16_t;

  // The 16 centre bytes, loaded unaligned.
  static Bytes key(const uint8_t* p) { return vld1q_u8(p); }
  static Bytes loweredKey(const uint8_t* p, int margin) {
    // Subtracts margin with saturation at 0. For centre 5 and margin 10 the key is 0, and no
    // unsigned neighbour is below it.
    return vqsubq_u8(vld1q_u8(p), vdupq_n_u8(static_cast<uint8_t>(margin)));
  }
  static Bytes zero() { return vdupq_n_u8(0); }
  // vcltq_u8 gives 0xFF where neighbour < centre, and ANDing with the bit keeps only that bit,
  // which is ORed into the plane.
  static Bytes orDarker(Bytes plane, Bytes neighbour, Bytes centre, uint8_t bit) {
    return vorrq_u8(plane, vandq_u8(vcltq_u8(neighbour, centre), vdupq_n_u8(bit)));
  }
  // planes[k] holds byte k of the 16 pixels' census words. Three zip rounds (8 to 16, 16 to 32, 32
  // to 64 bits) leave out[p] as pixel p's word, with planes[k][p] as its byte k.
  static void transpose(const Bytes* planes, uint64_t* out) {
    uint16x8_t pairs[8];
    for (int g = 0; g < 4; ++g) {
      pairs[2 * g] = vreinterpretq_u16_u8(vzip1q_u8(planes[2 * g], planes[2 * g + 1]));
      pairs[2 * g + 1] = vreinterpretq_u16_u8(vzip2q_u8(planes[2 * g], planes[2 * g + 1]));
    }
    const uint32x4_t low[4] = {vreinterpretq_u32_u16(vzip1q_u16(pairs[0], pairs[2])),
                               vreinterpretq_u32_u16(vzip2q_u16(pairs[0], pairs[2])),
                               vreinterpretq_u32_u16(vzip1q_u16(pairs[1], pairs[3])),
                               vreinterpretq_u32_u16(vzip2q_u16(pairs[1], pairs[3]))};
    const uint32x4_t high[4] = {vreinterpretq_u32_u16(vzip1q_u16(pairs[4], pairs[6])),
                                vreinterpretq_u32_u16(vzip2q_u16(pairs[4], pairs[6])),
                                vreinterpretq_u32_u16(vzip1q_u16(pairs[5], pairs[7])),
                                vreinterpretq_u32_u16(vzip2q_u16(pairs[5], pairs[7]))};
    for (int q = 0; q < 4; ++q) {
      // The first zip gives pixels 4q and 4q+1, and the second gives 4q+2 and 4q+3, since low[q]
      // and high[q] each hold four pixels.
      vst1q_u64(out + 4 * q, vreinterpretq_u64_u32(vzip1q_u32(low[q], high[q])));
      vst1q_u64(out + 4 * q + 2, vreinterpretq_u64_u32(vzip2q_u32(low[q], high[q])));
    }
  }
};

// Traits for matcherKernelsWith, with 16 uint8 disparities per Bytes and 8 uint16 per Words.
struct Neon {
  static constexpr int lanes = 16;
  using Bytes = uint8x16_t;
  using Words = uint16x8_t;

  static Bytes load(const uint8_t* p) { return vld1q_u8(p); }
  static void store(uint8_t* p, Bytes v) { vst1q_u8(p, v); }
  static Bytes splat(uint8_t x) { return vdupq_n_u8(x); }
  static Bytes addSat(Bytes a, Bytes b) { return vqaddq_u8(a, b); }
  static Bytes sub(Bytes a, Bytes b) { return vsubq_u8(a, b); }
  static Bytes min(Bytes a, Bytes b) { return vminq_u8(a, b); }
  static int minAcross(Bytes v) { return vminvq_u8(v); }
  // vaddlvq widens while summing, so 16 lanes of 255 give 4080 without wrapping.
  static int sumAcross(Bytes v) { return vaddlvq_u8(v); }
  static Bytes minSplat(Bytes v) { return vdupq_n_u8(vminvq_u8(v)); }
  // vextq(below, v, 15) yields below[15], v[0..14]: lane d holds v[d-1], and lane 0 takes below's
  // top lane.
  static Bytes withLower(Bytes v, Bytes below) { return vextq_u8(below, v, 15); }
  // Yields v[1..15], above[0]: lane d holds v[d+1].
  static Bytes withUpper(Bytes v, Bytes above) { return vextq_u8(v, above, 1); }
  // Lanes whose index is at least n take x, and the others keep v. For n = 3, lanes 3 to 15 become
  // x. For n = 16 nothing changes.
  static Bytes fillFrom(Bytes v, int n, uint8_t x) {
    static const uint8_t index[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return vbslq_u8(vcgeq_u8(vld1q_u8(index), vdupq_n_u8(static_cast<uint8_t>(n))), vdupq_n_u8(x), v);
  }
  // XORs the four right words with left, counts bits per byte, and pairwise-widens up to one
  // 64-bit count per word, giving the Hamming distances for right[0..3].
  static uint32x4_t counts4(const uint64_t* right, uint64x2_t left) {
    const uint64x2_t a = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(vcntq_u8(vreinterpretq_u8_u64(veorq_u64(vld1q_u64(right), left))))));
    const uint64x2_t b =
        vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(vcntq_u8(vreinterpretq_u8_u64(veorq_u64(vld1q_u64(right + 2), left))))));
    return vcombine_u32(vmovn_u64(a), vmovn_u64(b));
  }
  // Lane i is popcount(left ^ right[i]) for 16 right words. Each count is at most 64, so narrowing
  // 32 to 16 to 8 bits loses nothing.
  static Bytes censusCosts(const uint64_t* right, uint64_t left) {
    const uint64x2_t l = vdupq_n_u64(left);
    const uint16x8_t low = vcombine_u16(vmovn_u32(counts4(right, l)), vmovn_u32(counts4(right + 4, l)));
    const uint16x8_t high = vcombine_u16(vmovn_u32(counts4(right + 8, l)), vmovn_u32(counts4(right + 12, l)));
    return vcombine_u8(vmovn_u16(low), vmovn_u16(high));
  }
  // Widens 16 bytes into sums[0..15], either overwriting them or adding to them with uint16 wrap.
  static void addWidened(uint16_t* sums, Bytes v, bool add) {
    uint16x8_t low = vmovl_u8(vget_low_u8(v));
    uint16x8_t high = vmovl_u8(vget_high_u8(v));
    if (add) {
      low = vaddq_u16(low, vld1q_u16(sums));
      high = vaddq_u16(high, vld1q_u16(sums + 8));
    }
    vst1q_u16(sums, low);
    vst1q_u16(sums + 8, high);
  }
  static Words widenLow(Bytes v) { return vmovl_u8(vget_low_u8(v)); }
  static Words widenHigh(Bytes v) { return vmovl_high_u8(v); }
  static Words loadWords(const uint16_t* p) { return vld1q_u16(p); }
  static void storeWords(uint16_t* p, Words w) { vst1q_u16(p, w); }
  static Words addWords(Words a, Words b) { return vaddq_u16(a, b); }
  static Words minWords(Words a, Words b) { return vminq_u16(a, b); }
  static int minAcrossWords(Words w) { return vminvq_u16(w); }
  static int firstEqualWord(Words w, int x) {
    // Each lane's comparison narrowed to a byte of one 64-bit mask.
    const uint16x8_t equal = vceqq_u16(w, vdupq_n_u16(static_cast<uint16_t>(x)));
    const uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(equal, 4)), 0);
    // The lowest set bit lies in the first equal lane's byte. If lanes 2 and 5 match, ctz is 16
    // and the result is 2. The result is -1 when no lane matches.
    return mask == 0 ? -1 : __builtin_ctzll(mask) / 8;
  }
  static Words lessWords(Words a, Words b) { return vcltq_u16(a, b); }
  static Words selectWords(Words m, Words a, Words b) { return vbslq_u16(m, a, b); }
  // Lane i holds first + i as a uint16.
  static Words wordIndices(int first) {
    static const uint16_t index[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    return vaddq_u16(vld1q_u16(index), vdupq_n_u16(static_cast<uint16_t>(first)));
  }
  static Words splatWord(uint16_t x) { return vdupq_n_u16(x); }
  // Lane 0 takes below's lane 7, and lane i takes w[i-1].
  static Words shiftWordsUp(Words w, Words below) { return vextq_u16(below, w, 7); }
  static int lastWord(Words w) { return vgetq_lane_u16(w, 7); }
  using Census = NeonCensus;
};

// Built at compile time from the shared body with these traits.
constexpr MatcherKernels kernels = matcherKernelsWith<Neon>("neon");

}  // namespace

// Returns the namespace-scope constant, so no setup or locking is needed.
const MatcherKernels& neonMatcherKernels() noexcept { return kernels; }

}  // namespace brimlet
