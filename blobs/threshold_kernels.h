#ifndef BRIMLET_BLOBS_THRESHOLD_KERNELS_H
#define BRIMLET_BLOBS_THRESHOLD_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// A colour range as three tests of one form, so that a vector kernel tests
// every plane alike and without branches: element x passes the test (lo,
// span) when (uint32)(x - lo) <= span, that is lo <= x <= lo + span with
// the subtraction wrapping, for any 32-bit x.  A hue range that wraps
// through 360/0 is the complement of the hues between its ends, so its test
// is inverted (invertHue all ones).
struct HsvBounds {
  int32_t hueLo;
  uint32_t hueSpan;
  uint32_t invertHue;  // 0, or 0xffffffff for a wrapped hue range
  int32_t saturationLo;
  uint32_t saturationSpan;
  int32_t valueLo;
  uint32_t valueSpan;
};

// The bounds of a range as stereo.HsvRange takes it (already checked there):
// hues hueFrom..hueTo inclusive, or, when hueFrom > hueTo, every hue from
// hueFrom up and every hue up to hueTo; saturation 0 or 1, or -1 for either
// (any value); values valueFrom..valueTo inclusive.
HsvBounds hsvBounds(int hueFrom, int hueTo, int saturation, int valueFrom, int valueTo) noexcept;

// Writes mask[i] = 1 where pixel i of the three planes lies in the bounds,
// else 0, for i below pixelCount.
using ThresholdKernel = void (*)(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                                 std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept;

// The plain loop every vector kernel must equal, element for element.
void thresholdHsvReference(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                           std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept;

struct ThresholdKernelSet {
  const char* name;  // "reference", "sse4.1", "avx2", "avx512" or "neon"
  ThresholdKernel threshold;
};

// The kernels this CPU can run, the reference first, the widest last.
std::vector<ThresholdKernelSet> supportedThresholdKernels();

// The kernel thresholdHsv runs: the fastest within the process's kernel
// limit (BRIMLET_KERNELS, cpu/kernel_limit.h), chosen on first use.
const ThresholdKernelSet& selectedThresholdKernel() noexcept;

inline void thresholdHsv(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                         std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept {
  selectedThresholdKernel().threshold(hue, saturation, value, pixelCount, bounds, mask);
}

}  // namespace brimlet

#endif
