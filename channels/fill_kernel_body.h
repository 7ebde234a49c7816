#ifndef BRIMLET_CHANNELS_FILL_KERNEL_BODY_H
#define BRIMLET_CHANNELS_FILL_KERNEL_BODY_H

// The one body of every vector fill kernel, written over a small traits type
// per instruction set.  Include it only from a kernel source, which defines
// its traits type and instantiates fillRgbPlanesWith / fillHsvPlanesWith
// with it, compiled with its instruction set's flags.
//
// Everything here lives in an unnamed namespace on purpose: each source
// compiles its own copy with its own flags, and a copy with external linkage
// could be merged by the linker into code that runs on a CPU without them.
// For the same reason the body calls no inline function of another header.
//
// What a traits type Isa must provide (all static, all inline):
//
//   lanes                    constexpr std::size_t: pixels per vector, a
//                            power of two, at most 64
//   Vector                   lanes signed 32-bit integers
//   Mask                     one truth value per lane (a vector of all-ones /
//                            all-zero lanes, or a predicate register)
//   load(p)                  the lanes packed pixels at p (4 x lanes bytes,
//                            any alignment), one pixel per lane
//   store(p, v)              writes v's lanes to p (any alignment)
//   byteOfPixel<k>(v)        byte k (0..2) of each lane, zero-extended
//   splat(x)                 x in every lane
//   add(a, b), sub(a, b)     lane-wise a + b, a - b
//   max(a, b), min(a, b)     lane-wise signed maximum, minimum
//   greater(a, b)            lanes where a > b (signed)
//   equal(a, b)              lanes where a == b
//   both(m, n)               lanes set in m and in n
//   select(m, a, b)          a where m is set, else b
//   subWhere(m, a, b, c)     a - b where m is set, else c
//   keepWhere(m, v)          v where m is set, else 0
//   clearWhere(m, v)         0 where m is set, else v
//   truncatedRatio60(n, d)   (n x 60) / d truncated toward zero, for
//                            |n| <= 255 and 1 <= d <= 255
//
// truncatedRatio60 may divide in single-precision floats and truncate the
// quotient: |n x 60| < 2^14 and d <= 255 are exact floats, an IEEE division
// rounds correctly, and an exact quotient that is not whole lies at least
// 1/255 from the nearest whole number, far beyond the rounding error, so
// truncating the float quotient gives the integer division.  The exhaustive
// kernel test checks every (n, d) pair of every kernel against it.
//
// A port to another instruction set writes those, in a source of its own
// compiled with its flags, ends it with BRIMLET_FILL_KERNELS(Traits, Suffix)
// to define fillRgbPlanesSuffix and fillHsvPlanesSuffix, declares the two
// in its header and adds them to fill_kernels.cpp.

#include <cstddef>
#include <cstdint>

#include "channels/planar_channels.h"

namespace brimlet {
namespace {

// A block converts Isa::lanes packed pixels into as many elements of each
// plane.  Blocks are types rather than function pointers so that each is
// inlined into its loop.
template <typename Isa>
struct RgbBlock {
  static void convert(const unsigned char* pixels, int32_t* red, int32_t* green, int32_t* blue) noexcept;
};

template <typename Isa>
struct HsvBlock {
  static void convert(const unsigned char* pixels, int32_t* hue, int32_t* saturation, int32_t* value) noexcept;
};

template <typename Isa>
inline void RgbBlock<Isa>::convert(const unsigned char* pixels, int32_t* red, int32_t* green,
                                   int32_t* blue) noexcept {
  const typename Isa::Vector packed = Isa::load(pixels);
  Isa::store(red, Isa::template byteOfPixel<2>(packed));
  Isa::store(green, Isa::template byteOfPixel<1>(packed));
  Isa::store(blue, Isa::template byteOfPixel<0>(packed));
}

// rgbToHsv (rgb_to_hsv.h) on every lane at once, without branches.
template <typename Isa>
inline void HsvBlock<Isa>::convert(const unsigned char* pixels, int32_t* hue, int32_t* saturation,
                                   int32_t* value) noexcept {
  using Vector = typename Isa::Vector;
  using Mask = typename Isa::Mask;
  const Vector packed = Isa::load(pixels);
  const Vector zero = Isa::splat(0);
  const Vector b = Isa::template byteOfPixel<0>(packed);
  const Vector g = Isa::template byteOfPixel<1>(packed);
  const Vector r = Isa::template byteOfPixel<2>(packed);
  const Vector largest = Isa::max(r, Isa::max(g, b));
  const Vector smallest = Isa::min(r, Isa::min(g, b));
  // In every case of rgbToHsv the divisor is largest - smallest.
  const Vector d = Isa::sub(largest, smallest);

  // rgbToHsv's case order: red only when strictly largest, then green when
  // above blue, else blue (which takes every grey).  The red case is applied
  // last, so the green mask need not exclude it.
  const Mask redCase = Isa::both(Isa::greater(r, g), Isa::greater(r, b));
  const Mask greenAboveBlue = Isa::greater(g, b);
  Vector numerator = Isa::subWhere(greenAboveBlue, b, r, Isa::sub(r, g));
  numerator = Isa::subWhere(redCase, g, b, numerator);
  Vector offset = Isa::select(greenAboveBlue, Isa::splat(120), Isa::splat(240));
  // Red's offset is 0, or 360 when blue is above green.
  offset = Isa::select(redCase, Isa::keepWhere(Isa::greater(b, g), Isa::splat(360)), offset);

  // Grey lanes (d == 0, numerator 0) divide 0 by 1 and are cleared after.
  const Mask grey = Isa::equal(d, zero);
  const Vector quotient = Isa::truncatedRatio60(numerator, Isa::max(d, Isa::splat(1)));
  const Vector h = Isa::clearWhere(grey, Isa::add(quotient, offset));
  // d / largest is 1 exactly when the smallest channel is 0 and the pixel
  // is not black.
  const Vector s = Isa::clearWhere(grey, Isa::keepWhere(Isa::equal(smallest, zero), Isa::splat(1)));

  Isa::store(hue, h);
  Isa::store(saturation, s);
  Isa::store(value, largest);
}

// Converts every pixel with Block::convert, Isa::lanes pixels at a time.
template <typename Isa, typename Block>
inline void fillInBlocks(const unsigned char* packedPixels, std::size_t pixelCount,
                         const ChannelPlanes& planes) noexcept {
  constexpr auto block = Block::convert;
  // Local copies: vector stores may alias anything, so the compiler would
  // otherwise reload the plane pointers after every block.
  int32_t* const plane0 = planes.plane0;
  int32_t* const plane1 = planes.plane1;
  int32_t* const plane2 = planes.plane2;
  constexpr std::size_t lanes = Isa::lanes;
  if (pixelCount < lanes) {
    // Too few pixels for one block: convert a zero-padded copy so neither
    // the frame nor the planes are touched past their end.
    alignas(64) unsigned char paddedPixels[4 * lanes] = {};
    alignas(64) int32_t paddedPlanes[3][lanes];
    for (std::size_t i = 0; i < 4 * pixelCount; ++i) {
      paddedPixels[i] = packedPixels[i];
    }
    block(paddedPixels, paddedPlanes[0], paddedPlanes[1], paddedPlanes[2]);
    for (std::size_t i = 0; i < pixelCount; ++i) {
      plane0[i] = paddedPlanes[0][i];
      plane1[i] = paddedPlanes[1][i];
      plane2[i] = paddedPlanes[2][i];
    }
    return;
  }

  // Every pixel converts on its own, so blocks may overlap: the first block
  // covers the unaligned head, after which stores to plane 0 are whole
  // aligned vectors (planes 1 and 2 too when they lie a multiple of the
  // vector size behind it, as in one planar image of either rectified size),
  // and a last block ending at the final pixel replaces a scalar tail.
  block(packedPixels, plane0, plane1, plane2);
  constexpr std::size_t vectorBytes = 4 * lanes;
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(plane0) & (vectorBytes - 1);
  std::size_t i = ((vectorBytes - misalignment) & (vectorBytes - 1)) / 4;
  if (i == 0) {
    i = lanes;
  }
  for (; i + lanes <= pixelCount; i += lanes) {
    block(packedPixels + 4 * i, plane0 + i, plane1 + i, plane2 + i);
  }
  if (i < pixelCount) {
    const std::size_t last = pixelCount - lanes;
    block(packedPixels + 4 * last, plane0 + last, plane1 + last, plane2 + last);
  }
}

template <typename Isa>
inline void fillRgbPlanesWith(const unsigned char* packedPixels, std::size_t pixelCount,
                              const ChannelPlanes& planes) noexcept {
  fillInBlocks<Isa, RgbBlock<Isa>>(packedPixels, pixelCount, planes);
}

template <typename Isa>
inline void fillHsvPlanesWith(const unsigned char* packedPixels, std::size_t pixelCount,
                              const ChannelPlanes& planes) noexcept {
  fillInBlocks<Isa, HsvBlock<Isa>>(packedPixels, pixelCount, planes);
}

}  // namespace
}  // namespace brimlet

// Defines the two exported fills of one instruction set over its traits
// type Isa, as fillRgbPlanes<Suffix> and fillHsvPlanes<Suffix> in namespace
// brimlet; write it once at the end of the kernel source, outside any
// namespace.
#define BRIMLET_FILL_KERNELS(Isa, Suffix)                                                            \
  void brimlet::fillRgbPlanes##Suffix(const unsigned char* packedPixels, std::size_t pixelCount,    \
                                      const brimlet::ChannelPlanes& planes) noexcept {              \
    brimlet::fillRgbPlanesWith<Isa>(packedPixels, pixelCount, planes);                               \
  }                                                                                                  \
  void brimlet::fillHsvPlanes##Suffix(const unsigned char* packedPixels, std::size_t pixelCount,    \
                                      const brimlet::ChannelPlanes& planes) noexcept {              \
    brimlet::fillHsvPlanesWith<Isa>(packedPixels, pixelCount, planes);                               \
  }

#endif
