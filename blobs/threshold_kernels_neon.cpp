// NEON threshold: 4 pixels per vector.  Advanced SIMD is baseline on
// AArch64, so this source needs no flags of its own.
#include <arm_neon.h>

#include "blobs/threshold_kernel_body.h"
#include "blobs/threshold_kernels_neon.h"

namespace brimlet {
namespace {

struct Neon {
  static constexpr std::size_t lanes = 4;
  using Vector = uint32x4_t;
  using Mask = uint32x4_t;  // all-ones lanes where true

  static Vector load(const int32_t* p) { return vreinterpretq_u32_s32(vld1q_s32(p)); }
  static Vector splat(uint32_t x) { return vdupq_n_u32(x); }
  static Vector sub(Vector a, Vector b) { return vsubq_u32(a, b); }
  static Mask notAbove(Vector a, Vector b) { return vcleq_u32(a, b); }
  static Mask both(Mask m, Mask n) { return vandq_u32(m, n); }
  static Mask differ(Mask m, Mask n) { return veorq_u32(m, n); }
  static void storeMask(uint8_t* p, Mask m) {
    const uint16x4_t halves = vmovn_u32(m);
    const uint8x8_t bytes = vand_u8(vmovn_u16(vcombine_u16(halves, halves)), vdup_n_u8(1));
    const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
    __builtin_memcpy(p, &word, 4);
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_THRESHOLD_KERNEL(brimlet::Neon, Neon)
