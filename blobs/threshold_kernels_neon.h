#ifndef BRIMLET_BLOBS_THRESHOLD_KERNELS_NEON_H
#define BRIMLET_BLOBS_THRESHOLD_KERNELS_NEON_H

// The threshold kernel of AArch64, where NEON is part of the base
// architecture: no CPU check is needed before calling it.

#include <cstddef>
#include <cstdint>

#include "blobs/threshold_kernels.h"

namespace brimlet {

void thresholdHsvNeon(const int32_t* hue, const int32_t* saturation, const int32_t* value, std::size_t pixelCount,
                      const HsvBounds& bounds, uint8_t* mask) noexcept;

}  // namespace brimlet

#endif
