#ifndef BRIMLET_CHANNELS_FILL_KERNELS_H
#define BRIMLET_CHANNELS_FILL_KERNELS_H

#include <cstddef>
#include <vector>

#include "channels/planar_channels.h"

namespace brimlet {

// One way of filling the three planes from packed pixels (see channel_fills.h).
using PlaneFill = void (*)(const unsigned char* packedPixels, std::size_t pixelCount,
                           const ChannelPlanes& planes) noexcept;

// An RGB and an HSV fill built for one instruction set.  Every kernel writes
// exactly what fillRgbPlanesReference and fillHsvPlanesReference write, for
// any pixel count and any plane alignment.
struct FillKernels {
  const char* name;  // "reference", "sse4.1", "avx2", "avx512" or "neon"
  PlaneFill rgb;
  PlaneFill hsv;
};

// The kernels this CPU can run: the reference first, then each wider
// instruction set, so the last is the one fillRgbPlanes and fillHsvPlanes use.
// Only the reference exists when the library is built with BRIMLET_SIMD off
// or for a processor without vector kernels.
std::vector<FillKernels> supportedFillKernels();

// The fastest kernels this CPU can run whose level (cpu/kernel_limit.h) is
// at most `level`; the reference at the least.
const FillKernels& fastestFillKernelsUpTo(int level) noexcept;

// The kernels fillRgbPlanes and fillHsvPlanes run: the fastest within the
// process's kernel limit (BRIMLET_KERNELS), chosen on first use, once per
// process.
const FillKernels& selectedFillKernels() noexcept;

}  // namespace brimlet

#endif
