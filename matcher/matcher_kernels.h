#ifndef BRIMLET_MATCHER_MATCHER_KERNELS_H
#define BRIMLET_MATCHER_MATCHER_KERNELS_H

// The hot loops of the matcher, one set per instruction set, each writing
// exactly what the plain reference (matcher_kernels_reference.cpp) writes.
//
// Layouts shared by every kernel:
// - A cost or path row holds `stride` bytes per pixel, one per disparity d:
//   pixel x, disparity d at [x * stride + d].  stride is a multiple of the
//   kernel set's lanes and at least the disparity count.
// - Costs are census Hamming distances (0..62).  A disparity whose match
//   would lie left of the right image (d > x) costs the mean (rounded) of
//   the pixel's costs inside it, what a guess would cost: no evidence either
//   way, so the paths carry their neighbours' disparities into the image's
//   left band instead of pulling it towards the few disparities that stay
//   inside, while a good match inside still wins.
//   Lanes past the disparity range cost impossibleCost, and every path
//   keeps them at impossibleCost: saturating arithmetic never lets it fall.
// - Paths are uint8: L = C + min(L'(d), L'(d-1) + P1, L'(d+1) + P1,
//   min L' + P2) - min L', which stays within 62 + P2 <= 254 for real
//   disparities.  P2 shrinks where the two pixels of the step differ in
//   grey, so that depth edges follow intensity edges.  Sums of paths are
//   uint16.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

constexpr uint8_t impossibleCost = 255;
constexpr int censusRadiusX = 4;  // a 9 x 7 window: 62 neighbours
constexpr int censusRadiusY = 3;
// A neighbour counts as darker than the pixel only by more than a margin
// of grey levels, at most this many: within sensor noise of it is "not
// darker" in both views alike, so that a flat window's census is the same
// wherever it is matched (no evidence either way) instead of a pattern of
// noise.  The matcher takes the margin from the noise it sees.
constexpr int mostCensusMargin = 3;

// Census of one row: bit i of census[x] is set when neighbour i of pixel x
// is darker than the pixel by more than margin (0..mostCensusMargin), neighbours in row-major order (dy -3..3, dx
// -4..4) skipping the centre.  rows[0..6] point at pixel 0 of rows y-3..y+3,
// each readable from -censusRadiusX to cols - 1 + censusRadiusX.
using CensusRow = void (*)(const uint8_t* const* rows, int cols, int margin, uint64_t* census) noexcept;

// The penalties of path steps: P1, and P2 by the absolute grey difference
// of the step's two pixels.
struct PathPenalties {
  int small = 0;
  uint8_t large[256] = {};
};

// The matcher's penalties: P1 = smallStep, P2 = largeStep for equal greys,
// falling as largeStep * halving / (halving + difference), never below
// smallStep.
PathPenalties pathPenaltiesFor(int smallStep, int largeStep, int halving) noexcept;

// The four paths of a row's sweep (see AggregateRow), by the way they run.
// Three continue the row before's paths, which come from column x + path - 1
// of that row: going down the image (the row before is above) they run
// diagonally down-right, top to bottom and diagonally down-left; going up
// (the row before is below), diagonally up-right, bottom to top and
// diagonally up-left.  The fourth runs along the row: left to right for a
// sweep of step +1, right to left for step -1.
enum RowPath : int {
  rightwardDiagonal = 0,  // from column x - 1 of the row before
  vertical = 1,           // from column x of the row before
  leftwardDiagonal = 2,   // from column x + 1 of the row before
  horizontal = 3,         // from column x - step of this row
  rowPathCount = 4
};
// The planes of a row's paths kept for the next row: those from the row before.
constexpr int pathsFromRowBefore = horizontal;

// The step of a sweep along a row: its direction.
constexpr int leftToRight = 1;
constexpr int rightToLeft = -1;

// The penalties of one row's four paths: P1, and large[path][x], P2 of the
// step by which that path reaches pixel x (read for x from 0 to cols - 1).
struct RowPenalties {
  int small;
  const uint8_t* large[rowPathCount];
};

// Costs of one row.  rightReversed[j] is the census of right column
// cols - 1 - j, readable for j < cols + stride (entries past cols are not
// used but must be readable).
using CostRow = void (*)(const uint64_t* left, const uint64_t* rightReversed, int cols, int disparities,
                         int stride, uint8_t* costs) noexcept;

// One path along the row (step +1: left to right, -1: right to left),
// starting afresh at the row's first pixel.  large[x] is P2 of the step
// from x - step to x.  sums[x * stride + d] gets L (add: gets L added).
using AggregateAlongRow = void (*)(const uint8_t* costs, int small, const uint8_t* large, int cols, int stride,
                                   int step, uint16_t* sums, bool add) noexcept;

// What one row's sweep of the paths reads and writes (see AggregateRow).
struct RowAggregation {
  const uint8_t* costs;          // the row's costs
  RowPenalties penalties;        // P1, and P2 of each path's steps into the row
  const uint8_t* previousPaths;  // the row before's path planes
  const uint8_t* previousMins;   // and their minima
  uint8_t* paths;                // this row's path planes
  uint8_t* mins;                 // and their minima
  int cols;
  int stride;
  int step;                      // leftToRight or rightToLeft
  bool diagonals;                // false: of the paths from the row before, only the vertical one
  const uint16_t* addTo;         // nullptr, or sums to add (may be sums itself)
  uint16_t* sums;                // gets the sum of the row's paths; nullptr: paths only
  const uint8_t* addPath;        // nullptr, or a path plane (cols + 2 pixels) to add to the sums
};

// The paths of one row in one sweep, in step's direction: those that reach
// it from the row before (RowPath), or with diagonals false only the
// vertical one, and the horizontal one.  Path planes hold cols + 2 pixels,
// pixel x at (x + 1) * stride, and minima planes cols + 2 bytes, pixel x at
// x + 1: previousPaths and paths hold pathsFromRowBefore x (cols + 2) x
// stride bytes (path p's plane at p * (cols + 2) * stride), previousMins and
// mins pathsFromRowBefore x (cols + 2); without diagonals the diagonals'
// planes are neither read nor written.  The pixels at -1 and cols are all
// zero and the kernel leaves them so: a step from an all-zero path with
// minimum 0 gives L = C, which is how a path starts afresh (at the image's
// edge, or on a pass's first row, whose previous planes are all zero).
// sums gets the paths' sum, plus addTo's (the same layout) unless addTo is
// nullptr, plus addPath's path (a plane laid out as those of paths, pixel x
// at (x + 1) * stride) unless addPath is nullptr.  With sums nullptr only
// the paths from the row before are taken, into paths and mins: no path
// along the row, no sums (addTo and addPath unread).
using AggregateRow = void (*)(const RowAggregation& row) noexcept;

// rows[x] += more[x] for count elements.
using AddSums = void (*)(uint16_t* sums, const uint16_t* more, std::size_t count) noexcept;

// Winners of one row of summed costs.  leftBest[x]: the first d with the
// least sum over d < disparities.  leftSecond[x]: the least sum over
// d < disparities two or more away from leftBest[x] (0xffff if there is
// none), for the uniqueness test.  rightBest[x]: for right column x, the
// first d with the least sums[(x + d) * stride + d] over d < disparities,
// x + d < cols.  rightScratch: 2 x (cols + stride) uint16 of scratch.
// Paths keep impossible disparities at 255 and real ones below it, so a sum
// over impossible lanes always exceeds every real one: a kernel may scan
// all stride lanes for the winners.  Sums stay below 0x8000.
using BestDisparities = void (*)(const uint16_t* sums, int cols, int disparities, int stride, uint16_t* leftBest,
                                 uint16_t* leftSecond, uint16_t* rightBest, uint16_t* rightScratch) noexcept;

struct MatcherKernels {
  const char* name;  // "reference", "avx2", "avx512/256", "avx512" or "neon"
  int lanes;         // the disparity stride is a multiple of this (at most 64)
  CensusRow census;
  CostRow cost;
  AggregateAlongRow alongRow;
  AggregateRow row;
  AddSums addSums;
  BestDisparities best;
};

// The plain loops every vector kernel must match.
const MatcherKernels& referenceMatcherKernels() noexcept;

// The kernel sets this CPU can run, the reference first and the fastest last.
std::vector<const MatcherKernels*> supportedMatcherKernels();

// The kernel set for this many disparities among those this CPU can run at
// `level` (cpu/kernel_limit.h) or below: the fastest among those that pad
// the range least (512-bit vectors would double the work of a range of 32).
const MatcherKernels& fastestMatcherKernelsUpTo(int level, int disparities) noexcept;

// The kernel set matchers use for this many disparities: the above within
// the process's kernel limit (BRIMLET_KERNELS).
const MatcherKernels& selectedMatcherKernels(int disparities) noexcept;

}  // namespace brimlet

#endif
