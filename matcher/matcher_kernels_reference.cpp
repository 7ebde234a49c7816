// The plain matcher loops: the definition every vector kernel is tested
// against, and the fallback where no vector kernel runs.
#include <algorithm>

#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

int popcount64(uint64_t bits) noexcept {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) {
    ++count;
  }
  return count;
}

uint8_t saturatingAdd(int a, int b) noexcept { return static_cast<uint8_t>(std::min(a + b, 255)); }

void censusRowReference(const uint8_t* const* rows, int cols, uint64_t* census) noexcept {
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
        if (rows[censusRadiusY + dy][x + dx] < centre) {
          bits |= uint64_t{1} << bit;
        }
        ++bit;
      }
    }
    census[x] = bits;
  }
}

void costRowReference(const uint64_t* left, const uint64_t* rightReversed, int cols, int disparities, int stride,
                      uint8_t* costs) noexcept {
  for (int x = 0; x < cols; ++x) {
    for (int d = 0; d < stride; ++d) {
      costs[x * stride + d] = d < disparities && d <= x
                                  ? static_cast<uint8_t>(popcount64(left[x] ^ rightReversed[cols - 1 - x + d]))
                                  : impossibleCost;
    }
  }
}

// One step of a path: L from the pixel's costs and the path's previous L.
// Returns the least L.
int pathStep(const uint8_t* costs, const uint8_t* previous, int previousMin, int stride, int p1, int p2,
             uint8_t* path) noexcept {
  int least = 255;
  for (int d = 0; d < stride; ++d) {
    const int below = d > 0 ? saturatingAdd(previous[d - 1], p1) : 255;
    const int above = d + 1 < stride ? saturatingAdd(previous[d + 1], p1) : 255;
    const int best = std::min({static_cast<int>(previous[d]), below, above, previousMin + p2});
    path[d] = saturatingAdd(costs[d], best - previousMin);
    least = std::min(least, static_cast<int>(path[d]));
  }
  return least;
}

int pathStart(const uint8_t* costs, int stride, uint8_t* path) noexcept {
  int least = 255;
  for (int d = 0; d < stride; ++d) {
    path[d] = costs[d];
    least = std::min(least, static_cast<int>(costs[d]));
  }
  return least;
}

void store(uint16_t* sums, const uint8_t* path, int stride, bool add) noexcept {
  for (int d = 0; d < stride; ++d) {
    sums[d] = static_cast<uint16_t>((add ? sums[d] : 0) + path[d]);
  }
}

void alongRowReference(const uint8_t* costs, int cols, int stride, int step, int p1, int p2, uint16_t* sums,
                       bool add) noexcept {
  uint8_t previous[256];
  const int first = step > 0 ? 0 : cols - 1;
  int previousMin = pathStart(costs + first * stride, stride, previous);
  store(sums + first * stride, previous, stride, add);
  for (int x = first + step; x >= 0 && x < cols; x += step) {
    uint8_t path[256];
    previousMin = pathStep(costs + x * stride, previous, previousMin, stride, p1, p2, path);
    std::copy(path, path + stride, previous);
    store(sums + x * stride, path, stride, add);
  }
}

void fromRowReference(const uint8_t* costs, const uint8_t* previousPaths, const uint8_t* previousMins, uint8_t* paths,
                      uint8_t* mins, int cols, int stride, int p1, int p2, bool first, uint16_t* sums,
                      bool add) noexcept {
  const std::size_t plane = static_cast<std::size_t>(cols) * stride;
  for (int x = 0; x < cols; ++x) {
    const uint8_t* pixelCosts = costs + x * stride;
    uint16_t* pixelSums = sums + x * stride;
    for (int k = 0; k < 3; ++k) {
      const int from = x + k - 1;
      uint8_t* path = paths + k * plane + x * stride;
      int least;
      if (first || from < 0 || from >= cols) {
        least = pathStart(pixelCosts, stride, path);
      } else {
        least = pathStep(pixelCosts, previousPaths + k * plane + from * stride, previousMins[k * cols + from], stride,
                         p1, p2, path);
      }
      mins[k * cols + x] = static_cast<uint8_t>(least);
      store(pixelSums, path, stride, add || k > 0);
    }
  }
}

void addSumsReference(uint16_t* sums, const uint16_t* more, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    sums[i] = static_cast<uint16_t>(sums[i] + more[i]);
  }
}

void bestReference(const uint16_t* sums, int cols, int disparities, int stride, uint16_t* leftBest,
                   uint16_t* rightBest, uint16_t* /*rightScratch*/) noexcept {
  for (int x = 0; x < cols; ++x) {
    const uint16_t* pixelSums = sums + x * stride;
    const int last = std::min(disparities - 1, x);
    int best = 0;
    for (int d = 1; d <= last; ++d) {
      if (pixelSums[d] < pixelSums[best]) {
        best = d;
      }
    }
    leftBest[x] = static_cast<uint16_t>(best);
  }
  for (int x = 0; x < cols; ++x) {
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
    "reference", 1, censusRowReference, costRowReference, alongRowReference, fromRowReference, addSumsReference,
    bestReference};

}  // namespace

const MatcherKernels& referenceMatcherKernels() noexcept { return referenceKernels; }

}  // namespace brimlet
