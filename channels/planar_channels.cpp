#include "channels/planar_channels.h"

#include <limits>

namespace brimlet {

int64_t planarElementCount(int64_t rows, int64_t cols) noexcept {
  constexpr int64_t largest = std::numeric_limits<int32_t>::max();
  if (rows < 0 || cols < 0) {
    return -1;
  }
  // Checked one factor at a time so that no product overflows.
  if (rows != 0 && cols > largest / rows) {
    return -1;
  }
  const int64_t pixelCount = rows * cols;
  return pixelCount <= largest / planeCount ? planeCount * pixelCount : -1;
}

ChannelPlanes planesOf(int32_t* channelBuffer, std::size_t pixelCount) noexcept {
  return {channelBuffer, channelBuffer + pixelCount, channelBuffer + 2 * pixelCount};
}

}  // namespace brimlet
