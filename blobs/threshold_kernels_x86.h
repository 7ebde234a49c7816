#ifndef BRIMLET_BLOBS_THRESHOLD_KERNELS_X86_H
#define BRIMLET_BLOBS_THRESHOLD_KERNELS_X86_H

// Threshold kernels compiled only on x86-64, each source with its
// instruction set's flags: call one only after the CPU check of the same
// name in threshold_kernels.cpp.

#include <cstddef>
#include <cstdint>

#include "blobs/threshold_kernels.h"

namespace brimlet {

void thresholdHsvSse41(const int32_t* hue, const int32_t* saturation, const int32_t* value, std::size_t pixelCount,
                       const HsvBounds& bounds, uint8_t* mask) noexcept;
void thresholdHsvAvx2(const int32_t* hue, const int32_t* saturation, const int32_t* value, std::size_t pixelCount,
                      const HsvBounds& bounds, uint8_t* mask) noexcept;
void thresholdHsvAvx512(const int32_t* hue, const int32_t* saturation, const int32_t* value, std::size_t pixelCount,
                        const HsvBounds& bounds, uint8_t* mask) noexcept;

}  // namespace brimlet

#endif
