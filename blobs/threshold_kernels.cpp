#include "blobs/threshold_kernels.h"

#include "cpu/kernel_limit.h"

#if BRIMLET_BLOBS_X86_KERNELS
#include "blobs/threshold_kernels_x86.h"
#endif
#if BRIMLET_BLOBS_NEON_KERNELS
#include "blobs/threshold_kernels_neon.h"
#endif

namespace brimlet {

HsvBounds hsvBounds(int hueFrom, int hueTo, int saturation, int valueFrom, int valueTo) noexcept {
  HsvBounds bounds{};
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
  if (saturation < 0) {
    // Every 32-bit value: the span covers the whole circle.
    bounds.saturationLo = 0;
    bounds.saturationSpan = 0xffffffffu;
  } else {
    bounds.saturationLo = saturation;
    bounds.saturationSpan = 0;
  }
  bounds.valueLo = valueFrom;
  bounds.valueSpan = static_cast<uint32_t>(valueTo) - static_cast<uint32_t>(valueFrom);
  return bounds;
}

void thresholdHsvReference(const int32_t* hue, const int32_t* saturation, const int32_t* value,
                           std::size_t pixelCount, const HsvBounds& bounds, uint8_t* mask) noexcept {
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const bool hueIn = (static_cast<uint32_t>(hue[i]) - static_cast<uint32_t>(bounds.hueLo) <= bounds.hueSpan) !=
                       (bounds.invertHue != 0);
    const bool saturationIn =
        static_cast<uint32_t>(saturation[i]) - static_cast<uint32_t>(bounds.saturationLo) <= bounds.saturationSpan;
    const bool valueIn = static_cast<uint32_t>(value[i]) - static_cast<uint32_t>(bounds.valueLo) <= bounds.valueSpan;
    mask[i] = static_cast<uint8_t>(hueIn && saturationIn && valueIn);
  }
}

namespace {

struct Candidate {
  ThresholdKernelSet kernel;
  int level;  // kernelLevel
  bool (*supported)() noexcept;
};

bool always() noexcept { return true; }

#if BRIMLET_BLOBS_X86_KERNELS
// __builtin_cpu_supports also checks that the operating system saves the
// wider registers.
bool hasSse41() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

bool hasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool hasAvx512() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}
#endif

// Slowest first.
constexpr Candidate candidates[] = {
    {{"reference", thresholdHsvReference}, kernelLevel::plain, always},
#if BRIMLET_BLOBS_X86_KERNELS
    {{"sse4.1", thresholdHsvSse41}, kernelLevel::sse41, hasSse41},
    {{"avx2", thresholdHsvAvx2}, kernelLevel::avx2, hasAvx2},
    {{"avx512", thresholdHsvAvx512}, kernelLevel::avx512, hasAvx512},
#endif
#if BRIMLET_BLOBS_NEON_KERNELS
    {{"neon", thresholdHsvNeon}, kernelLevel::neon, always},
#endif
};

const ThresholdKernelSet& fastestUpTo(int level) noexcept {
  const Candidate* chosen = &candidates[0];
  for (const Candidate& candidate : candidates) {
    if (candidate.level <= level && candidate.supported()) {
      chosen = &candidate;
    }
  }
  return chosen->kernel;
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
