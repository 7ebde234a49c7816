#ifndef BRIMLET_CHANNELS_FILL_KERNELS_X86_H
#define BRIMLET_CHANNELS_FILL_KERNELS_X86_H

// Kernels compiled only on x86-64, each source with its instruction set's
// flags: call one only after the CPU check of the same name in
// fill_kernels.cpp.

#include <cstddef>

#include "channels/planar_channels.h"

namespace brimlet {

void fillRgbPlanesSse41(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;
void fillHsvPlanesSse41(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;

void fillRgbPlanesAvx2(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;
void fillHsvPlanesAvx2(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;

void fillRgbPlanesAvx512(const unsigned char* packedPixels, std::size_t pixelCount,
                         const ChannelPlanes& planes) noexcept;
void fillHsvPlanesAvx512(const unsigned char* packedPixels, std::size_t pixelCount,
                         const ChannelPlanes& planes) noexcept;

}  // namespace brimlet

#endif
