#ifndef BRIMLET_CHANNELS_CHANNEL_FILLS_H
#define BRIMLET_CHANNELS_CHANNEL_FILLS_H

#include <cstddef>

#include "channels/planar_channels.h"

namespace brimlet {

// Every fill reads pixelCount packed pixels of 4 bytes each (byte 0 blue,
// byte 1 green, byte 2 red, byte 3 never read), pixel i at byte 4 x i, and
// writes element i of each of the three planes; nothing else is touched.
// packedPixels and the planes may be null when pixelCount is 0.

// Red, green and blue bytes, widened without sign extension, into planes 0,
// 1 and 2.  Runs the fastest kernel this CPU supports (see fill_kernels.h).
void fillRgbPlanes(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;

// Hue, saturation and value as rgbToHsv converts each pixel (rgb_to_hsv.h),
// into planes 0, 1 and 2.  Runs the fastest kernel this CPU supports.
void fillHsvPlanes(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept;

// The same, one pixel at a time: the output every kernel must reproduce.
void fillRgbPlanesReference(const unsigned char* packedPixels, std::size_t pixelCount,
                            const ChannelPlanes& planes) noexcept;
void fillHsvPlanesReference(const unsigned char* packedPixels, std::size_t pixelCount,
                            const ChannelPlanes& planes) noexcept;

}  // namespace brimlet

#endif
