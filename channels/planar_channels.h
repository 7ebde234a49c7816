#ifndef BRIMLET_CHANNELS_PLANAR_CHANNELS_H
#define BRIMLET_CHANNELS_PLANAR_CHANNELS_H

#include <cstddef>
#include <cstdint>

namespace brimlet {

// The planar channel image: three planes of rows x cols ints, one after the
// other, element (plane, row, col) at plane x rows x cols + row x cols + col.
// Plane 0 is red or hue, plane 1 green or saturation, plane 2 blue or value.
constexpr int planeCount = 3;

// The three planes a fill writes, each pixelCount elements long.
struct ChannelPlanes {
  int32_t* plane0;
  int32_t* plane1;
  int32_t* plane2;
};

// Element count of the planar image of a rows x cols frame, or -1 when that
// is negative or does not fit a signed 32-bit count (the largest array the
// image may be handed over in).
int64_t planarElementCount(int64_t rows, int64_t cols) noexcept;

// The planes of a planar image of pixelCount pixels starting at channelBuffer.
ChannelPlanes planesOf(int32_t* channelBuffer, std::size_t pixelCount) noexcept;

}  // namespace brimlet

#endif
