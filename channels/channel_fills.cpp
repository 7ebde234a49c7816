/*
 * Routes the public RGB and HSV fills to the kernels chosen once per process, and holds the scalar
 * reference versions every vector kernel must match.
 */
#include "channels/channel_fills.h"

#include "channels/fill_kernels.h"
#include "channels/rgb_to_hsv.h"

namespace brimlet {

void fillRgbPlanes(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept {
  selectedFillKernels().rgb(packedPixels, pixelCount, planes);
}

void fillHsvPlanes(const unsigned char* packedPixels, std::size_t pixelCount, const ChannelPlanes& planes) noexcept {
  selectedFillKernels().hsv(packedPixels, pixelCount, planes);
}

void fillRgbPlanesReference(const unsigned char* packedPixels, std::size_t pixelCount,
                            const ChannelPlanes& planes) noexcept {
  const unsigned char* pixel = packedPixels;
  // Bytes come in blue, green, red order, so byte 2 goes to plane 0; byte 3 is skipped by the
  // stride of 4.
  for (std::size_t i = 0; i < pixelCount; ++i, pixel += 4) {
    planes.plane0[i] = pixel[2];
    planes.plane1[i] = pixel[1];
    planes.plane2[i] = pixel[0];
  }
}

void fillHsvPlanesReference(const unsigned char* packedPixels, std::size_t pixelCount,
                            const ChannelPlanes& planes) noexcept {
  const unsigned char* pixel = packedPixels;
  for (std::size_t i = 0; i < pixelCount; ++i, pixel += 4) {
    // rgbToHsv takes red first, so the bytes are passed in reverse order.
    const hsv converted = rgbToHsv(pixel[2], pixel[1], pixel[0]);
    planes.plane0[i] = converted.h;
    planes.plane1[i] = converted.s;
    planes.plane2[i] = converted.v;
  }
}

}  // namespace brimlet
