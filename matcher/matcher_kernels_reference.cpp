// The plain matcher loops: the definition every vector kernel is tested
// against, and the fallback where no vector kernel runs.
#include <algorithm>
#include <cstdlib>

#include "matcher/matcher_kernels.h"
#include "matcher/matcher_limits.h"

namespace brimlet {
namespace {

// Each step clears the lowest set bit, so the loop runs once per set bit; 0b1011 takes three
// steps.
int popcount64(uint64_t bits) noexcept {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) {
    ++count;
  }
  return count;
}

// Sums as int, then clamps at 255: 200 + 100 gives 255.
uint8_t saturatingAdd(int a, int b) noexcept { return static_cast<uint8_t>(std::min(a + b, 255)); }

// rows holds 2*censusRadiusY+1 row pointers centred on rows[censusRadiusY]. Each row must be
// readable censusRadiusX pixels before column 0 and after cols-1. Bits go in row-major window
// order, skipping the centre.
void censusRowReference(const uint8_t* const* rows, int cols, int margin, uint64_t* census) noexcept {
  const uint8_t* centreRow = rows[censusRadiusY];
  for (int x = 0; x < cols; ++x) {
    const uint8_t centre = centreRow[x];
    uint64_t bits = 0;
    int bit = 0;
    for (int dy = -censusRadiusY; dy <= censusRadiusY; ++dy) {
      for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
        if (dy == 0 && dx == 0) {
          continue;
        }
        // The bit is set only when the neighbour is darker by more than margin. With centre 100
        // and margin 4, 95 sets it (99 < 100), but 96 does not.
        if (rows[censusRadiusY + dy][x + dx] + margin < centre) {
          bits |= uint64_t{1} << bit;
        }
        ++bit;
      }
    }
    census[x] = bits;
  }
}

// rightReversed holds the right census in reverse order, so right pixel x-d sits at cols-1-x+d.
// Cost d is the Hamming distance to that pixel.
void costRowReference(const uint64_t* left, const uint64_t* rightReversed, int cols, int disparities, int stride,
                      uint8_t* costs) noexcept {
  for (int x = 0; x < cols; ++x) {
    // Only disparities whose right pixel x-d exists. This count is at least 1, so the division
    // below never sees zero.
    const int inside = std::min(x + 1, disparities);
    int sum = 0;
    for (int d = 0; d < inside; ++d) {
      costs[x * stride + d] = static_cast<uint8_t>(popcount64(left[x] ^ rightReversed[cols - 1 - x + d]));
      sum += costs[x * stride + d];
    }
    // Rounded mean of the real costs, given to disparities that fall off the image. At x = 2,
    // costs 10, 20 and 31 give (61+1)/3 = 20. Lanes from disparities up to stride get
    // impossibleCost.
    const uint8_t guess = static_cast<uint8_t>((sum + inside / 2) / inside);
    for (int d = inside; d < stride; ++d) {
      costs[x * stride + d] = d < disparities ? guess : impossibleCost;
    }
  }
}

// One step of a path: L from the pixel's costs and the path's previous L.
// Returns the least L.
int pathStep(const uint8_t* costs, const uint8_t* previous, int previousMin, int stride, int p1, int p2,
             uint8_t* path) noexcept {
  // Computes L(d) = C(d) + min(prev[d], prev[d±1]+p1, prevMin+p2) - prevMin, with 255 standing for
  // a missing neighbour at either end.
  int least = 255;
  for (int d = 0; d < stride; ++d) {
    const int below = d > 0 ? saturatingAdd(previous[d - 1], p1) : 255;
    const int above = d + 1 < stride ? saturatingAdd(previous[d + 1], p1) : 255;
    const int best = std::min({static_cast<int>(previous[d]), below, above, previousMin + p2});
    // When previousMin is the least of previous, best - previousMin is never negative. With cost
    // 7, prev[0] = 12, prev[1] = 10, prevMin 10, p1 3 and p2 20, best is 12 and L is 9.
    path[d] = saturatingAdd(costs[d], best - previousMin);
    least = std::min(least, static_cast<int>(path[d]));
  }
  return least;
}

// A path's first pixel has no predecessor, so its L is just its costs.
int pathStart(const uint8_t* costs, int stride, uint8_t* path) noexcept {
  int least = 255;
  for (int d = 0; d < stride; ++d) {
    path[d] = costs[d];
    least = std::min(least, static_cast<int>(costs[d]));
  }
  return least;
}

// Writes the path into sums, or adds it when add is set, in uint16.
void store(uint16_t* sums, const uint8_t* path, int stride, bool add) noexcept {
  for (int d = 0; d < stride; ++d) {
    sums[d] = static_cast<uint16_t>((add ? sums[d] : 0) + path[d]);
  }
}

// Horizontal path along one row. A positive step starts at column 0, otherwise it starts at
// cols-1. large[x] is the jump penalty at column x. stride must not exceed maxCostStride, because
// the path arrays live on the stack.
void alongRowReference(const uint8_t* costs, int small, const uint8_t* large, int cols, int stride, int step,
                       uint16_t* sums, bool add) noexcept {
  uint8_t previous[maxCostStride];
  const int first = step > 0 ? 0 : cols - 1;
  int previousMin = pathStart(costs + first * stride, stride, previous);
  store(sums + first * stride, previous, stride, add);
  for (int x = first + step; x >= 0 && x < cols; x += step) {
    uint8_t path[maxCostStride];
    previousMin = pathStep(costs + x * stride, previous, previousMin, stride, small, large[x], path);
    // This pixel's L becomes the predecessor for the next column.
    std::copy(path, path + stride, previous);
    store(sums + x * stride, path, stride, add);
  }
}

void rowReference(const RowAggregation& row) noexcept {
  const uint8_t* costs = row.costs;
  const RowPenalties& penalties = row.penalties;
  const int cols = row.cols;
  const int stride = row.stride;
  const bool diagonals = row.diagonals;
  const uint16_t* addTo = row.addTo;
  uint16_t* sums = row.sums;
  // Each path's plane has cols+2 pixels: column x is stored at x+1, with one padding pixel at each
  // end for the diagonals' reads.
  const std::size_t plane = static_cast<std::size_t>(cols + 2) * stride;
  const bool add = addTo != nullptr;
  const bool withSums = sums != nullptr;
  // When addTo and sums differ, sums is first seeded with addTo. When they are the same buffer,
  // the values are already in place.
  if (withSums && add && addTo != sums) {
    std::copy(addTo, addTo + static_cast<std::size_t>(cols) * stride, sums);
  }
  const int firstPath = diagonals ? rightwardDiagonal : vertical;
  const int lastPath = diagonals ? leftwardDiagonal : vertical;
  for (int path = firstPath; path <= lastPath; ++path) {
    for (int x = 0; x < cols; ++x) {
      // Path index p reads column x+p-1 of the previous row, stored at x+p because of the padding
      // offset.
      const int from = x + path - 1;  // the column of the row before
      const int least = pathStep(costs + x * stride, row.previousPaths + path * plane + (from + 1) * stride,
                                 row.previousMins[path * (cols + 2) + from + 1], stride, penalties.small,
                                 penalties.large[path][x], row.paths + path * plane + (x + 1) * stride);
      row.mins[path * (cols + 2) + x + 1] = static_cast<uint8_t>(least);
      if (withSums) {
        // The first path adds only when addTo was given, and later paths always add onto it.
        store(sums + x * stride, row.paths + path * plane + (x + 1) * stride, stride, add || path > firstPath);
      }
    }
  }
  // Without sums, only the paths and their minima are updated, ready for the next row.
  if (!withSums) {
    return;
  }
  if (row.addPath != nullptr) {
    for (int x = 0; x < cols; ++x) {
      store(sums + x * stride, row.addPath + (x + 1) * stride, stride, true);
    }
  }
  // The horizontal path comes last and always adds, in row.step's direction.
  alongRowReference(costs, penalties.small, penalties.large[horizontal], cols, stride, row.step, sums, true);
}

// Adds in uint16 with wraparound.
void addSumsReference(uint16_t* sums, const uint16_t* more, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    sums[i] = static_cast<uint16_t>(sums[i] + more[i]);
  }
}

// leftBest is the lowest disparity with the least sum, because strict < keeps the first of equal
// sums. leftSecond is the least sum more than one disparity from it, and stays 0xffff when there
// is none, as with two disparities.
void bestReference(const uint16_t* sums, int cols, int disparities, int stride, uint16_t* leftBest,
                   uint16_t* leftSecond, uint16_t* rightBest, uint16_t* /*rightScratch*/) noexcept {
  for (int x = 0; x < cols; ++x) {
    const uint16_t* pixelSums = sums + x * stride;
    int best = 0;
    for (int d = 1; d < disparities; ++d) {
      if (pixelSums[d] < pixelSums[best]) {
        best = d;
      }
    }
    leftBest[x] = static_cast<uint16_t>(best);
    int second = 0xffff;
    for (int d = 0; d < disparities; ++d) {
      if (std::abs(d - best) > 1) {
        second = std::min(second, static_cast<int>(pixelSums[d]));
      }
    }
    leftSecond[x] = static_cast<uint16_t>(second);
  }
  for (int x = 0; x < cols; ++x) {
    // Right pixel x matches left pixel x+d at disparity d, so d stops where x+d reaches the last
    // column.
    const int last = std::min(disparities - 1, cols - 1 - x);
    int best = 0;
    for (int d = 1; d <= last; ++d) {
      if (sums[(x + d) * stride + d] < sums[(x + best) * stride + best]) {
        best = d;
      }
    }
    rightBest[x] = static_cast<uint16_t>(best);
  }
}

constexpr MatcherKernels referenceKernels = {
    "reference", 1, censusRowReference, costRowReference, alongRowReference, rowReference, addSumsReference,
    bestReference};

}  // namespace

const MatcherKernels& referenceMatcherKernels() noexcept { return referenceKernels; }

// Entry k is largeStep*halving/(halving+k) in integer arithmetic, raised to smallStep. With
// largeStep 96 and halving 8, k = 8 gives 48 and k = 56 gives 12, or 15 if smallStep is 15.
PathPenalties pathPenaltiesFor(int smallStep, int largeStep, int halving) noexcept {
  PathPenalties penalties;
  penalties.small = smallStep;
  for (int difference = 0; difference < 256; ++difference) {
    penalties.large[difference] =
        static_cast<uint8_t>(std::max(smallStep, largeStep * halving / (halving + difference)));
  }
  return penalties;
}

}  // namespace brimlet
