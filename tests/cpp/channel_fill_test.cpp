// The RGB and HSV fills of the planar channel image from packed pixels, and
// the planar layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "channels/channel_fills.h"
#include "channels/fill_kernels.h"
#include "channels/planar_channels.h"
#include "channels/rgb_to_hsv.h"

namespace {

using brimlet::planesOf;

constexpr int32_t untouched = -12345;

// The dispatched fills run the kernel this CPU got; the output names it.
void reportDispatchedKernel() {
  const char* name = brimlet::selectedFillKernels().name;
  ::testing::Test::RecordProperty("kernels", name);
  std::printf("kernels run: %s\n", name);
}

// rows x cols packed pixels (blue, green, red, unused) with distinct channels.
std::vector<unsigned char> patternPixels(int rows, int cols) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(4 * rows * cols));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      unsigned char* p = &pixels[static_cast<std::size_t>(4 * (y * cols + x))];
      p[0] = static_cast<unsigned char>(7 * y + 3 * x);    // blue
      p[1] = static_cast<unsigned char>(11 * x + y * y);   // green
      p[2] = static_cast<unsigned char>(200 - 5 * x + y);  // red
      p[3] = 0xA5;                                          // never read
    }
  }
  return pixels;
}

TEST(RgbFillTest, PlanesHoldRedGreenBlueInRowMajorOrder) {
  std::vector<unsigned char> pixels = patternPixels(3, 5);
  // Top-left stored blue 10, green 20, red 30.
  pixels[0] = 10;
  pixels[1] = 20;
  pixels[2] = 30;
  // High bytes must not sign-extend.
  pixels[4 * 5 + 2] = 255;

  const std::size_t n = 3 * 5;
  std::vector<int32_t> planes(3 * n, untouched);
  reportDispatchedKernel();
  brimlet::fillRgbPlanes(pixels.data(), n, planesOf(planes.data(), n));

  EXPECT_EQ(planes[0], 30);
  EXPECT_EQ(planes[n], 20);
  EXPECT_EQ(planes[2 * n], 10);
  EXPECT_EQ(planes[5], 255) << "element C is the first pixel of the second row";
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(planes[i], pixels[4 * i + 2]);
    EXPECT_EQ(planes[n + i], pixels[4 * i + 1]);
    EXPECT_EQ(planes[2 * n + i], pixels[4 * i]);
  }
}

// Every HSV fill against rgbToHsv on all 2^24 colours, grey and black among
// them: fill_kernels_test.cpp.

TEST(PlanarLayoutTest, PlanesFollowEachOtherPixelCountApart) {
  std::vector<int32_t> buffer(3 * 12);
  const brimlet::ChannelPlanes planes = planesOf(buffer.data(), 12);
  EXPECT_EQ(planes.plane0, buffer.data());
  EXPECT_EQ(planes.plane1, buffer.data() + 12);
  EXPECT_EQ(planes.plane2, buffer.data() + 24);
}

TEST(PlanarLayoutTest, ElementCountIsThreePlanesOrMinusOneWhenItCannotBeIndexed) {
  struct Case {
    int64_t rows, cols, count;
  };
  const Case cases[] = {
      {240, 320, 3 * 240 * 320},
      {120, 160, 3 * 120 * 160},
      {0, 160, 0},
      {160, 0, 0},
      {-1, 160, -1},
      {160, -1, -1},
      {40000, 40000, -1},
      // The largest that fits and the first that does not: 3 x 715827882 < 2^31.
      {1, 715827882, 2147483646},
      {1, 715827883, -1},
      {INT32_MAX, INT32_MAX, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brimlet::planarElementCount(c.rows, c.cols), c.count) << c.rows << " x " << c.cols;
  }
}

}  // namespace
