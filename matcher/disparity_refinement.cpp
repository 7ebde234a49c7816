#include "matcher/disparity_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace brimlet {

namespace {

enum Kind : uint8_t { valid, occluded, mismatched };

constexpr float noOutput = std::numeric_limits<float>::quiet_NaN();

}  // namespace

DisparityRefinement::DisparityRefinement(int rows, int cols, int disparities)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kind_(static_cast<std::size_t>(rows) * cols),
      nextValid_(cols) {}

std::size_t DisparityRefinement::bufferBytes() const noexcept {
  return kind_.size() * sizeof(kind_[0]) + nextValid_.size() * sizeof(nextValid_[0]);
}

void DisparityRefinement::checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest,
                                   const uint16_t* rightBest, float* out) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  for (int x = 0; x < cols_; ++x) {
    const int d = leftBest[x];
    const int rightD = rightBest[x - d];
    if (std::abs(rightD - d) > 1) {
      // A right pixel that prefers a larger disparity sees a nearer surface
      // that hides this one from the right camera.
      kind[x] = rightD > d ? occluded : mismatched;
      out[x] = noOutput;
      continue;
    }
    kind[x] = valid;
    const int last = std::min(disparities_ - 1, x);
    float position = static_cast<float>(d);
    if (d > 0 && d < last) {
      const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
      const int before = pixelSums[d - 1];
      const int at = pixelSums[d];
      const int after = pixelSums[d + 1];
      const int curvature = before - 2 * at + after;
      if (curvature > 0) {
        position += static_cast<float>(before - after) / static_cast<float>(2 * curvature);
      }
    }
    out[x] = position;
  }
}

void DisparityRefinement::fill(float* disparity) noexcept {
  for (int y = 0; y < rows_; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    const uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    float next = noOutput;
    for (int x = cols_ - 1; x >= 0; --x) {
      if (kind[x] == valid) {
        next = row[x];
      }
      nextValid_[x] = next;
    }
    float before = noOutput;
    for (int x = 0; x < cols_; ++x) {
      if (kind[x] == valid) {
        before = row[x];
      } else if (kind[x] == occluded) {
        const float after = nextValid_[x];
        // fmin takes the number when one side has none.
        row[x] = std::fmin(before, after);
      }
    }
  }
}

}  // namespace brimlet
