#ifndef BRIMLET_CHANNELS_FILL_KERNELS_NEON_H
#define BRIMLET_CHANNELS_FILL_KERNELS_NEON_H

// Kernels compiled only on AArch64, where Advanced SIMD (NEON) is part of
// the base architecture: no CPU check is needed before calling them.

#include <cstddef>

#include "channels/planar_channels.h"

namespace brimlet {

void fillRgbPlanesNeon(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;
void fillHsvPlanesNeon(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;

}  // namespace brimlet

#endif
