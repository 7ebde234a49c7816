#ifndef BRIMLET_MATCHER_MATCHER_LIMITS_H
#define BRIMLET_MATCHER_MATCHER_LIMITS_H

// The largest match the matcher takes, in one place.  The kernels and the
// refinement keep a row, or one pixel's disparities, in arrays on the stack
// sized from these: raising a limit grows them with it, and each checks at
// compile time that it still fits the stack budget below and the kernel sets'
// vectors.

#include <cstddef>

namespace brimlet {

constexpr int maxMatcherRows = 960;
constexpr int maxMatcherCols = 1280;
constexpr int maxMatcherDisparities = 256;

// The widest vector of any kernel set, in uint8 lanes.  A kernel set's
// stride is the disparities rounded up to its lanes, so with lanes dividing
// this every stride is at most maxCostStride.
constexpr int maxKernelLanes = 64;
constexpr int maxCostStride = (maxMatcherDisparities + maxKernelLanes - 1) / maxKernelLanes * maxKernelLanes;

// The most one kernel or refinement call keeps in arrays on its stack: a
// match runs on whatever thread calls it, a JVM's included, whose stack may
// be small.  Past this, a row's arrays belong in the matcher's buffers.
constexpr std::size_t maxStackArrayBytes = std::size_t{32} << 10;

// Disparities and their indices are uint16 in the kernels (sums of paths
// stay below 0x8000 too, so a disparity index does as well).
static_assert(maxCostStride < 0x8000, "disparity indices must fit the kernels' uint16 lanes");

}  // namespace brimlet

#endif
