// Every HSV threshold kernel this CPU runs against the plain loop, and the
// plain loop against the range's rules written out, on random planes.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "blobs/threshold_kernels.h"

namespace {

using brimlet::ThresholdKernelSet;

struct Range {
  int hueFrom, hueTo, saturation, valueFrom, valueTo;
};

// stereo.HsvRange's rules in words: inclusive bounds, a hue range with
// hueFrom > hueTo takes every hue from hueFrom up and every hue up to
// hueTo, saturation -1 takes any.
bool inside(const Range& r, int32_t h, int32_t s, int32_t v) {
  const bool hueIn = r.hueFrom <= r.hueTo ? h >= r.hueFrom && h <= r.hueTo : h >= r.hueFrom || h <= r.hueTo;
  return hueIn && (r.saturation == -1 || s == r.saturation) && v >= r.valueFrom && v <= r.valueTo;
}

// Red through 0 (wrapped), single hues at both ends, a wrap leaving out one
// hue, a wrap leaving out none, the whole circle, and each saturation.
const Range ranges[] = {
    {340, 20, 1, 100, 255}, {340, 20, -1, 0, 255}, {0, 0, 0, 0, 0},     {360, 360, 1, 255, 255},
    {11, 9, -1, 0, 255},    {10, 9, -1, 0, 255},   {0, 360, -1, 0, 255}, {100, 140, 0, 20, 200},
    {200, 100, 1, 50, 60},  {359, 1, 0, 128, 128}, {360, 0, -1, 1, 254}, {60, 60, 1, 0, 255},
};

// Mostly what the library's HSV planes hold, now and then anything at all
// (a user's array): the kernels must agree on every 32-bit value.
int32_t draw(std::mt19937& random, int top) {
  switch (random() % 16) {
    case 0: return static_cast<int32_t>(random());
    case 1: return INT_MIN;
    case 2: return INT_MAX;
    case 3: return -1;
    case 4: return top + 1;
    default: return static_cast<int32_t>(random() % static_cast<uint32_t>(top + 1));
  }
}

struct Planes {
  std::vector<int32_t> h, s, v;
  Planes(std::size_t n, std::mt19937& random) : h(n), s(n), v(n) {
    for (std::size_t i = 0; i < n; ++i) {
      h[i] = draw(random, 360);
      s[i] = draw(random, 1);
      v[i] = draw(random, 255);
    }
  }
};

std::string names(const std::vector<ThresholdKernelSet>& kernels) {
  std::string all;
  for (const ThresholdKernelSet& kernel : kernels) {
    all += all.empty() ? kernel.name : std::string(" ") + kernel.name;
  }
  return all;
}

TEST(ThresholdKernelsTest, ThePlainLoopFollowsTheRangeRules) {
  std::mt19937 random(7);
  const std::size_t n = 20000;
  const Planes planes(n, random);
  std::vector<uint8_t> mask(n);
  for (const Range& r : ranges) {
    const brimlet::HsvBounds bounds = brimlet::hsvBounds(r.hueFrom, r.hueTo, r.saturation, r.valueFrom, r.valueTo);
    brimlet::thresholdHsvReference(planes.h.data(), planes.s.data(), planes.v.data(), n, bounds, mask.data());
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(mask[i], inside(r, planes.h[i], planes.s[i], planes.v[i]) ? 1 : 0)
          << "range " << r.hueFrom << ".." << r.hueTo << " s " << r.saturation << " v " << r.valueFrom << ".."
          << r.valueTo << ", pixel h " << planes.h[i] << " s " << planes.s[i] << " v " << planes.v[i];
    }
  }
}

TEST(ThresholdKernelsTest, EveryKernelEqualsThePlainLoopOnEveryLengthAndOffset) {
  const std::vector<ThresholdKernelSet> kernels = brimlet::supportedThresholdKernels();
  ASSERT_STREQ(kernels.front().name, "reference");
  ::testing::Test::RecordProperty("kernels", names(kernels));
  std::printf("kernels run: %s (dispatch: %s)\n", names(kernels).c_str(), brimlet::selectedThresholdKernel().name);
  std::mt19937 random(11);
  // Every length up to a few of the widest vector, odd sizes, and a frame.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; ++n) {
    lengths.push_back(n);
  }
  for (std::size_t n : {127u, 333u, 19200u, 76800u, 76803u}) {
    lengths.push_back(n);
  }
  constexpr std::size_t guard = 64;
  constexpr uint8_t untouched = 0xa5;
  for (const std::size_t n : lengths) {
    // Planes that start off any vector alignment.
    const std::size_t shift = n % 7;
    const Planes planes(n + shift, random);
    std::vector<uint8_t> expected(n);
    for (const Range& r : ranges) {
      const brimlet::HsvBounds bounds = brimlet::hsvBounds(r.hueFrom, r.hueTo, r.saturation, r.valueFrom, r.valueTo);
      brimlet::thresholdHsvReference(planes.h.data() + shift, planes.s.data() + shift, planes.v.data() + shift, n,
                                     bounds, expected.data());
      for (const ThresholdKernelSet& kernel : kernels) {
        std::vector<uint8_t> mask(guard + n + guard, untouched);
        kernel.threshold(planes.h.data() + shift, planes.s.data() + shift, planes.v.data() + shift, n, bounds,
                         mask.data() + guard);
        for (std::size_t i = 0; i < mask.size(); ++i) {
          const bool in = i >= guard && i < guard + n;
          const uint8_t want = in ? expected[i - guard] : untouched;
          ASSERT_EQ(mask[i], want) << kernel.name << ", " << n << " pixels, range " << r.hueFrom << ".." << r.hueTo
                                   << ", " << (in ? "pixel " : "outside the mask at ")
                                   << static_cast<long>(i) - static_cast<long>(guard);
        }
      }
    }
  }
}

}  // namespace
