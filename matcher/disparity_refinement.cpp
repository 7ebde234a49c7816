#include "matcher/disparity_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace brimlet {

namespace {

enum Kind : uint8_t { valid, occluded, mismatched };

constexpr float noOutput = std::numeric_limits<float>::quiet_NaN();

// A pixel nearer by this much that lands within landingTolerance of another
// pixel's place in the right view hides it.
constexpr float clearlyNearer = 2.0f;
constexpr float landingTolerance = 1.0f;
constexpr int shortestRun = 3;

}  // namespace

DisparityRefinement::DisparityRefinement(int rows, int cols, int disparities)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kind_(static_cast<std::size_t>(rows) * cols),
      nextValid_(cols),
      nearerLanding_(disparities + 1) {}

std::size_t DisparityRefinement::bufferBytes() const noexcept {
  return kind_.size() * sizeof(kind_[0]) + (nextValid_.size() + nearerLanding_.size()) * sizeof(float);
}

void DisparityRefinement::checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest,
                                   const uint16_t* rightBest, float* out) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  for (int x = 0; x < cols_; ++x) {
    const int d = leftBest[x];
    const int rightX = x - d;
    const int rightD = rightBest[rightX];
    // The right pixel's own winner names the left pixel rightX + rightD.
    // Near the left edge that pixel may have fewer disparities to choose
    // from than this one needs (rightX + rightD < d): its claim is no
    // evidence, and markHidden settles which of the two is hidden.
    const bool claimedFromBand = rightD < d && rightX + rightD < d;
    if (std::abs(rightD - d) > 1 && !claimedFromBand) {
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

void DisparityRefinement::markHidden(const float* row, uint8_t* kind) noexcept {
  // Opaque surfaces keep their order: a pixel is hidden from the right
  // camera when a clearly nearer pixel further right lands on, or left of,
  // its place in the right view.  This also finds pixels whose match would
  // lie left of the right image, which the left-right check can pass by
  // chance.  nearerLanding_ is a Fenwick tree over whole disparities giving
  // the leftmost landing among the pixels to the right at or above a
  // disparity.
  std::fill(nearerLanding_.begin(), nearerLanding_.end(), std::numeric_limits<float>::infinity());
  const int bins = disparities_;
  for (int x = cols_ - 1; x >= 0; --x) {
    if (kind[x] != valid) {
      continue;
    }
    const float d = row[x];
    const float landing = static_cast<float>(x) - d;
    // Disparities from ceil(d + 2) up: at least 2 px nearer.
    const int nearer = static_cast<int>(std::ceil(d + clearlyNearer));
    float leftmost = std::numeric_limits<float>::infinity();
    for (int i = bins - nearer; i > 0; i -= i & -i) {
      leftmost = std::min(leftmost, nearerLanding_[i]);
    }
    if (leftmost <= landing + landingTolerance) {
      kind[x] = occluded;
      continue;
    }
    for (int i = bins - static_cast<int>(d); i <= bins; i += i & -i) {
      nearerLanding_[i] = std::min(nearerLanding_[i], landing);
    }
  }
}

void DisparityRefinement::dropShortRuns(uint8_t* kind) noexcept {
  // A run of a pixel or two between failures (or the image's edge) is more
  // likely a chance agreement than a surface.
  int x = 0;
  while (x < cols_) {
    if (kind[x] != valid) {
      ++x;
      continue;
    }
    int end = x;
    while (end < cols_ && kind[end] == valid) {
      ++end;
    }
    if (end - x < shortestRun) {
      std::fill(kind + x, kind + end, static_cast<uint8_t>(mismatched));
    }
    x = end;
  }
}

void DisparityRefinement::fill(float* disparity) noexcept {
  for (int y = 0; y < rows_; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    dropShortRuns(kind);
    markHidden(row, kind);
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
        // The hidden surface is the farther one, which continues on the
        // left; at the image's left edge it continues beyond it, so the
        // pixels there take the surface on their right.
        row[x] = std::isnan(before) ? nextValid_[x] : std::fmin(before, nextValid_[x]);
      }
    }
  }
}

}  // namespace brimlet
