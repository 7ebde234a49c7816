#ifndef BRIMLET_MATCHER_MATCHER_KERNELS_H
#define BRIMLET_MATCHER_MATCHER_KERNELS_H

// The hot loops of the matcher, one set per instruction set, each writing
// exactly what the plain reference (matcher_kernels_reference.cpp) writes.
//
// Layouts shared by every kernel:
// - A cost or path row holds `stride` bytes per pixel, one per disparity d:
//   pixel x, disparity d at [x * stride + d].  stride is a multiple of the
//   kernel set's lanes and at least the disparity count.
// - Costs are census Hamming distances (0..62).  A disparity that cannot
//   exist (d > x: the match would lie left of the right image, or d beyond
//   the range) costs impossibleCost, and every path keeps it at
//   impossibleCost: saturating arithmetic never lets it fall.
// - Paths are uint8: L = C + min(L'(d), L'(d-1) + P1, L'(d+1) + P1,
//   min L' + P2) - min L', which stays within 62 + P2 <= 254 for real
//   disparities.  Sums of paths are uint16.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

constexpr uint8_t impossibleCost = 255;
constexpr int censusRadiusX = 4;  // a 9 x 7 window: 62 neighbours
constexpr int censusRadiusY = 3;

// Census of one row: bit i of census[x] is set when neighbour i of pixel x
// is darker than the pixel, neighbours in row-major order (dy -3..3, dx
// -4..4) skipping the centre.  rows[0..6] point at pixel 0 of rows y-3..y+3,
// each readable from -censusRadiusX to cols - 1 + censusRadiusX.
using CensusRow = void (*)(const uint8_t* const* rows, int cols, uint64_t* census) noexcept;

// Costs of one row.  rightReversed[j] is the census of right column
// cols - 1 - j, readable for j < cols + stride (entries past cols are not
// used but must be readable).
using CostRow = void (*)(const uint64_t* left, const uint64_t* rightReversed, int cols, int disparities,
                         int stride, uint8_t* costs) noexcept;

// One path along the row (step +1: left to right, -1: right to left),
// starting afresh at the row's first pixel.  sums[x * stride + d] gets L
// (add: gets L added).
using AggregateAlongRow = void (*)(const uint8_t* costs, int cols, int stride, int step, int p1, int p2,
                                   uint16_t* sums, bool add) noexcept;

// The three paths that reach this row from the row before it: path k (0, 1,
// 2) comes from column x + k - 1 of that row.  previousPaths holds 3 x cols
// x stride bytes (path k at k * cols * stride), previousMins 3 x cols; the
// row's paths and minima go to paths and mins in the same layout.  On the
// first row (first true) every path starts afresh and previous* are not
// read.  sums gets the three paths' sum (add: gets it added).
using AggregateFromRow = void (*)(const uint8_t* costs, const uint8_t* previousPaths, const uint8_t* previousMins,
                                  uint8_t* paths, uint8_t* mins, int cols, int stride, int p1, int p2, bool first,
                                  uint16_t* sums, bool add) noexcept;

// rows[x] += more[x] for count elements.
using AddSums = void (*)(uint16_t* sums, const uint16_t* more, std::size_t count) noexcept;

// Winners of one row of summed costs.  leftBest[x]: the first d with the
// least sum over d < min(disparities, x + 1).  rightBest[x]: for right
// column x, the first d with the least sums[(x + d) * stride + d] over
// d < disparities, x + d < cols.  rightScratch: 2 x (cols + stride) uint16
// of scratch.  Paths keep impossible disparities at 255 and real ones below
// it, so a sum over impossible lanes always exceeds every real one: a kernel
// may scan all stride lanes.
using BestDisparities = void (*)(const uint16_t* sums, int cols, int disparities, int stride, uint16_t* leftBest,
                                 uint16_t* rightBest, uint16_t* rightScratch) noexcept;

struct MatcherKernels {
  const char* name;  // "reference", "avx2", "avx512" or "neon"
  int lanes;         // the disparity stride is a multiple of this (at most 64)
  CensusRow census;
  CostRow cost;
  AggregateAlongRow alongRow;
  AggregateFromRow fromRow;
  AddSums addSums;
  BestDisparities best;
};

// The plain loops every vector kernel must match.
const MatcherKernels& referenceMatcherKernels() noexcept;

// The kernel sets this CPU can run, the reference first and the fastest last.
std::vector<const MatcherKernels*> supportedMatcherKernels();

// The kernel set matchers use for this many disparities: the fastest among
// those that pad the range least (512-bit vectors would double the work of a
// range of 32).
const MatcherKernels& selectedMatcherKernels(int disparities) noexcept;

}  // namespace brimlet

#endif
