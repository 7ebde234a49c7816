// NEON fills: 4 pixels per vector.  Advanced SIMD is baseline on AArch64, so
// this source needs no flags of its own and dispatch takes it everywhere.
#include <arm_neon.h>

#include "channels/fill_kernel_body.h"
#include "channels/fill_kernels_neon.h"

namespace brimlet {
namespace {

struct Neon {
  static constexpr std::size_t lanes = 4;
  using Vector = int32x4_t;
  using Mask = uint32x4_t;  // all-ones lanes where true

  static Vector load(const unsigned char* p) { return vreinterpretq_s32_u8(vld1q_u8(p)); }
  static void store(int32_t* p, Vector v) { vst1q_s32(p, v); }
  template <int byte>
  static Vector byteOfPixel(Vector packed) {
    if constexpr (byte == 0) {
      return vandq_s32(packed, vdupq_n_s32(0xff));
    } else {
      // Table lookup moving byte `byte` of every pixel to its low byte; the
      // out-of-range index 0xff reads as zero.
      constexpr uint8_t z = 0xff;
      const uint8_t control[16] = {byte, z, z, z, byte + 4, z, z, z, byte + 8, z, z, z, byte + 12, z, z, z};
      return vreinterpretq_s32_u8(vqtbl1q_u8(vreinterpretq_u8_s32(packed), vld1q_u8(control)));
    }
  }
  static Vector splat(int32_t x) { return vdupq_n_s32(x); }
  static Vector add(Vector a, Vector b) { return vaddq_s32(a, b); }
  static Vector sub(Vector a, Vector b) { return vsubq_s32(a, b); }
  static Vector max(Vector a, Vector b) { return vmaxq_s32(a, b); }
  static Vector min(Vector a, Vector b) { return vminq_s32(a, b); }
  static Mask greater(Vector a, Vector b) { return vcgtq_s32(a, b); }
  static Mask equal(Vector a, Vector b) { return vceqq_s32(a, b); }
  static Mask both(Mask m, Mask n) { return vandq_u32(m, n); }
  static Vector select(Mask m, Vector a, Vector b) { return vbslq_s32(m, a, b); }
  static Vector subWhere(Mask m, Vector a, Vector b, Vector c) { return vbslq_s32(m, vsubq_s32(a, b), c); }
  static Vector keepWhere(Mask m, Vector v) { return vandq_s32(vreinterpretq_s32_u32(m), v); }
  static Vector clearWhere(Mask m, Vector v) { return vbicq_s32(v, vreinterpretq_s32_u32(m)); }
  // AArch64's vector division is IEEE single precision as on x86, so the
  // float division is exact here: see truncatedRatio60 in fill_kernel_body.h.
  static Vector truncatedRatio60(Vector n, Vector d) {
    return vcvtq_s32_f32(vdivq_f32(vmulq_n_f32(vcvtq_f32_s32(n), 60.0f), vcvtq_f32_s32(d)));
  }
};

}  // namespace
}  // namespace brimlet

BRIMLET_FILL_KERNELS(brimlet::Neon, Neon)
