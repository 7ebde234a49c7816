/*
 * Turns a colour range into HsvBounds, holds the plain reference threshold, and chooses which
 * compiled kernel thresholdHsv calls. candidates lists the kernels built into this binary slowest
 * first, each with its kernelLevel and CPU check. supportedThresholdKernels keeps those whose
 * check passes, in that order. selectedThresholdKernel asks fastestCandidateUpTo for one at the
 * limit's level and keeps it.
 */
#include "blobs/threshold_kernels.h"

#include "cpu/kernel_choice.h"
#include "cpu/kernel_limit.h"

#if BRIMLET_X86_KERNELS
#include "blobs/threshold_kernels_x86.h"
#endif
#if BRIMLET_NEON_KERNELS
#include "blobs/threshold_kernels_neon.h"
#endif

namespace brimlet {

HsvBounds hsvBounds(int hueFrom, int hueTo, int saturation, int valueFrom, int valueTo) noexcept {
  HsvBounds bounds{};
  // Examples: 10..20 gives lo 10, span 10; 11..10 gives every hue; 350..10 gives lo 11, span 338
  // inverted, so a hue passes only outside 11..349.
  if (hueFrom <= hueTo) {
    bounds.hueLo = hueFrom;
    bounds.hueSpan = static_cast<uint32_t>(hueTo) - static_cast<uint32_t>(hueFrom);
    bounds.invertHue = 0;
  } else if (hueFrom == hueTo + 1) {
    // Wrapped with nothing left out: every hue.
    bounds.hueLo = 0;
    bounds.hueSpan = 0xffffffffu;
    bounds.invertHue = 0;
  } else {
    // Every hue from hueFrom up or up to hueTo: outside hueTo + 1 .. hueFrom - 1.
    bounds.hueLo = hueTo + 1;
    bounds.hueSpan = static_cast<uint32_t>(hueFrom - 1) - static_cast<uint32_t>(hueTo + 1);
    bounds.invertHue = 0xffffffffu;
  }
  // -1 sets a span covering every uint32, so any saturation passes; 0 or 1 gives span 0, an exact
  // match.
  if (saturation < 0) {
    // Every 32-bit value: the span covers the whole circle.
    bounds.saturationLo = 0;
    bounds.saturationSpan = 0xffffffffu;
  } else {
    bounds.saturationLo = saturation;
    bounds.saturationSpan = 0;
  }
  bounds.valueLo = valueFrom;
  // Example: 30..200 gives lo 30, span 170; a value of 20 wraps to 4294967286 after the
  // subtraction and fails.
  bounds.valueSpan = static_cast<uint32_t>(valueTo) - static_cast<uint32_t>(valueFrom);
  return bounds;
}

void thresholdHsvReference(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                           std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept {
  for (std::size_t i = 0; i < pixelCount; ++i) {
    // The != with invertHue works as an exclusive or, as differ does in the vector kernels.
    const bool hueIn = (static_cast<uint32_t>(hue[i]) - static_cast<uint32_t>(bounds.hueLo) <= bounds.hueSpan) !=
                       (bounds.invertHue != 0);
    const bool saturationIn =
        static_cast<uint32_t>(saturation[i]) - static_cast<uint32_t>(bounds.saturationLo) <= bounds.saturationSpan;
    const bool valueIn = static_cast<uint32_t>(value[i]) - static_cast<uint32_t>(bounds.valueLo) <= bounds.valueSpan;
    // Bytes are exactly 0 or 1, which RunLabelling's eight-bytes-at-a-time run search depends on.
    mask[i] = static_cast<uint8_t>(hueIn && saturationIn && valueIn);
  }
}

namespace {

struct Candidate {
  ThresholdKernelSet kernel;
  int level;  // kernelLevel
  bool (*supported)() noexcept;
};

// Slowest first.
constexpr Candidate candidates[] = {
    {{"reference", thresholdHsvReference}, kernelLevel::plain, processorRunsAlways},
#if BRIMLET_X86_KERNELS
    {{"sse4.1", thresholdHsvSse41}, kernelLevel::sse41, processorRunsSse41},
    {{"avx2", thresholdHsvAvx2}, kernelLevel::avx2, processorRunsAvx2},
    {{"avx512", thresholdHsvAvx512}, kernelLevel::avx512, processorRunsAvx512},
#endif
#if BRIMLET_NEON_KERNELS
    {{"neon", thresholdHsvNeon}, kernelLevel::neon, processorRunsAlways},
#endif
};

const ThresholdKernelSet& fastestUpTo(int level) noexcept {
  return fastestCandidateUpTo(candidates, level).kernel;
}

}  // namespace

std::vector<ThresholdKernelSet> supportedThresholdKernels() {
  std::vector<ThresholdKernelSet> supported;
  for (const Candidate& candidate : candidates) {
    if (candidate.supported()) {
      supported.push_back(candidate.kernel);
    }
  }
  return supported;
}

const ThresholdKernelSet& selectedThresholdKernel() noexcept {
  // Initialised once even when the first finds race on several threads.
  static const ThresholdKernelSet& selected = fastestUpTo(kernelLimit().level);
  return selected;
}

}  // namespace brimlet
