#ifndef BRIMLET_BLOBS_THRESHOLD_KERNEL_BODY_H
#define BRIMLET_BLOBS_THRESHOLD_KERNEL_BODY_H

// The one body of every vector threshold kernel, written over a small
// traits type per instruction set.  Include it only from a kernel source,
// which defines its traits type and ends with BRIMLET_THRESHOLD_KERNEL.
//
// Everything here lives in an unnamed namespace, and the body calls no
// inline function of another header: each source compiles its own copy with
// its own flags, and a shared copy could be merged by the linker into code
// that runs on a CPU without them.
//
// What a traits type Isa must provide (all static, all inline):
//
//   lanes                    constexpr std::size_t: elements per vector, a
//                            power of two, at most 64
//   Vector                   lanes 32-bit integers
//   Mask                     one truth value per lane
//   load(p)                  lanes int32 at p (any alignment)
//   splat(x)                 x in every lane
//   sub(a, b)                lane-wise a - b, wrapping
//   notAbove(a, b)           lanes where a <= b, both unsigned
//   both(m, n)               lanes set in m and in n
//   differ(m, n)             lanes set in exactly one of m and n
//   storeMask(p, m)          writes lanes bytes at p: 1 where m is set, else 0

#include <cstddef>
#include <cstdint>

#include "blobs/threshold_kernels.h"

namespace brimlet {
namespace {

template <typename Isa>
struct ThresholdBlock {
  typename Isa::Vector hueLo, hueSpan, saturationLo, saturationSpan, valueLo, valueSpan;
  typename Isa::Mask invertHue;

  explicit ThresholdBlock(const HsvBounds& bounds) noexcept
      : hueLo(Isa::splat(static_cast<uint32_t>(bounds.hueLo))),
        hueSpan(Isa::splat(bounds.hueSpan)),
        saturationLo(Isa::splat(static_cast<uint32_t>(bounds.saturationLo))),
        saturationSpan(Isa::splat(bounds.saturationSpan)),
        valueLo(Isa::splat(static_cast<uint32_t>(bounds.valueLo))),
        valueSpan(Isa::splat(bounds.valueSpan)),
        // 0 <= 0 for every lane when inverted, 1 <= 0 for none otherwise.
        invertHue(Isa::notAbove(Isa::splat(bounds.invertHue != 0 ? 0u : 1u), Isa::splat(0u))) {}

  // thresholdHsvReference on lanes pixels.
  void run(const int32_t* hue, const int32_t* saturation, const int32_t* value, uint8_t* mask) const noexcept {
    const auto hueIn = Isa::differ(Isa::notAbove(Isa::sub(Isa::load(hue), hueLo), hueSpan), invertHue);
    const auto saturationIn = Isa::notAbove(Isa::sub(Isa::load(saturation), saturationLo), saturationSpan);
    const auto valueIn = Isa::notAbove(Isa::sub(Isa::load(value), valueLo), valueSpan);
    Isa::storeMask(mask, Isa::both(hueIn, Isa::both(saturationIn, valueIn)));
  }
};

template <typename Isa>
inline void thresholdHsvWith(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                             std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept {
  constexpr std::size_t lanes = Isa::lanes;
  const ThresholdBlock<Isa> block(bounds);
  if (pixelCount < lanes) {
    // Too few pixels for one vector: a padded copy, so nothing is read or
    // written past the end.
    int32_t padded[3][lanes] = {};
    uint8_t paddedMask[lanes];
    for (std::size_t i = 0; i < pixelCount; ++i) {
      padded[0][i] = hue[i];
      padded[1][i] = saturation[i];
      padded[2][i] = value[i];
    }
    block.run(padded[0], padded[1], padded[2], paddedMask);
    for (std::size_t i = 0; i < pixelCount; ++i) {
      mask[i] = paddedMask[i];
    }
    return;
  }
  std::size_t i = 0;
  for (; i + lanes <= pixelCount; i += lanes) {
    block.run(hue + i, saturation + i, value + i, mask + i);
  }
  // Every pixel stands alone, so a last vector ending at the final pixel
  // may overlap the one before.
  if (i < pixelCount) {
    const std::size_t last = pixelCount - lanes;
    block.run(hue + last, saturation + last, value + last, mask + last);
  }
}

}  // namespace
}  // namespace brimlet

// Defines brimlet::thresholdHsv<Suffix> over the traits type Isa; write it
// once at the end of the kernel source, outside any namespace.
#define BRIMLET_THRESHOLD_KERNEL(Isa, Suffix)                                                                   \
  void brimlet::thresholdHsv##Suffix(const int32_t* hue, const int32_t* saturation, const int32_t* value,       \
                                     std::size_t pixelCount, const brimlet::HsvBounds& bounds,                  \
                                     uint8_t* mask) noexcept {                                                  \
    brimlet::thresholdHsvWith<Isa>(hue, saturation, value, pixelCount, bounds, mask);                           \
  }

#endif
