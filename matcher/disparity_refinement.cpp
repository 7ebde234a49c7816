#include "matcher/disparity_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace brimlet {

namespace {

enum Kind : uint8_t { valid, occluded, mismatched };

constexpr float noOutput = std::numeric_limits<float>::quiet_NaN();

// A pixel nearer by this much that lands within landingTolerance of another
// pixel's place in the right view hides it.
constexpr float clearlyNearer = 2.0f;
constexpr float landingTolerance = 1.0f;
constexpr int shortestRun = 3;

// Pixels of one region differ from a 4-neighbour by at most this much.
constexpr float regionStep = 1.0f;
// Regions smaller than one pixel in this many are more likely a chance
// agreement than a surface.
constexpr int smallRegionShare = 600;
// Between two valid pixels this close, a mismatched gap lies on their line.
constexpr float sameSurface = 1.0f;

}  // namespace

DisparityRefinement::DisparityRefinement(int rows, int cols, int disparities)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kind_(static_cast<std::size_t>(rows) * cols),
      label_(static_cast<std::size_t>(rows) * cols),
      parent_(static_cast<std::size_t>(rows) * cols),
      filled_(static_cast<std::size_t>(3) * cols),
      nearerLanding_(disparities + 1) {}

std::size_t DisparityRefinement::bufferBytes() const noexcept {
  return kind_.size() + (label_.size() + parent_.size()) * sizeof(int32_t) +
         (filled_.size() + nearerLanding_.size()) * sizeof(float);
}

void DisparityRefinement::checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest,
                                   const uint16_t* rightBest, float* out) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  for (int x = 0; x < cols_; ++x) {
    const int d = leftBest[x];
    const int rightX = x - d;
    // A match left of the right image has nothing to check against: the
    // paths carried it in from the pixels around.
    const int rightD = rightX >= 0 ? rightBest[rightX] : d;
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
    const int last = disparities_ - 1;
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
  // No pixel to the right can hide one unless it is clearly nearer than the
  // nearest seen so far allows: most pixels skip the query.
  int highestBin = -1;
  for (int x = cols_ - 1; x >= 0; --x) {
    if (kind[x] != valid) {
      continue;
    }
    const float d = row[x];
    const float landing = static_cast<float>(x) - d;
    // Disparities from ceil(d + 2) up: at least 2 px nearer (d >= 0, so a
    // truncation and a step up are the ceiling).
    int nearer = static_cast<int>(d + clearlyNearer);
    nearer += static_cast<float>(nearer) < d + clearlyNearer ? 1 : 0;
    // Disparities are never negative; if one ever were, the tree's indices
    // must still stay inside it.
    nearer = std::max(nearer, 0);
    if (nearer <= highestBin) {
      float leftmost = std::numeric_limits<float>::infinity();
      for (int i = bins - nearer; i > 0; i -= i & -i) {
        leftmost = std::min(leftmost, nearerLanding_[i]);
      }
      if (leftmost <= landing + landingTolerance) {
        kind[x] = occluded;
        continue;
      }
    }
    const int bin = std::clamp(static_cast<int>(d), 0, bins - 1);
    highestBin = std::max(highestBin, bin);
    for (int i = bins - bin; i <= bins; i += i & -i) {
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

int DisparityRefinement::rootOf(int label) noexcept {
  while (parent_[label] >= 0) {
    if (parent_[parent_[label]] >= 0) {
      parent_[label] = parent_[parent_[label]];  // path halving
    }
    label = parent_[label];
  }
  return label;
}

void DisparityRefinement::join(int a, int b) noexcept {
  a = rootOf(a);
  b = rootOf(b);
  if (a == b) {
    return;
  }
  // A root holds minus its region's size; the smaller region joins the larger.
  if (parent_[a] > parent_[b]) {
    std::swap(a, b);
  }
  parent_[a] += parent_[b];
  parent_[b] = a;
}

void DisparityRefinement::dropSmallRegions(const float* disparity) noexcept {
  const int smallest = rows_ * cols_ / smallRegionShare;
  if (smallest <= 1) {
    return;
  }
  // Regions of 4-connected valid pixels whose disparities step by at most
  // regionStep: runs along each row first, then the runs joined with those
  // of the row above wherever two pixels one above the other connect.
  int runs = 0;
  for (int y = 0; y < rows_; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * cols_;
    const uint8_t* kind = kind_.data() + rowStart;
    const float* row = disparity + rowStart;
    int32_t* label = label_.data() + rowStart;
    // A run's length is kept here and written when the run ends.
    int run = -1;
    int length = 0;
    for (int x = 0; x < cols_; ++x) {
      if (kind[x] != valid) {
        label[x] = -1;
        continue;
      }
      if (run < 0 || label[x - 1] != run || std::fabs(row[x] - row[x - 1]) > regionStep) {
        if (run >= 0) {
          parent_[run] = -length;
        }
        run = runs++;
        length = 0;
      }
      label[x] = run;
      ++length;
    }
    if (run >= 0) {
      parent_[run] = -length;
    }
    if (y == 0) {
      continue;
    }
    const int32_t* labelAbove = label - cols_;
    const float* above = row - cols_;
    int joinedBelow = -1;
    int joinedAbove = -1;
    for (int x = 0; x < cols_; ++x) {
      if (label[x] >= 0 && labelAbove[x] >= 0 && (label[x] != joinedBelow || labelAbove[x] != joinedAbove) &&
          std::fabs(row[x] - above[x]) <= regionStep) {
        join(label[x], labelAbove[x]);
        joinedBelow = label[x];
        joinedAbove = labelAbove[x];
      }
    }
  }
  const std::size_t count = static_cast<std::size_t>(rows_) * cols_;
  int lastLabel = -1;
  bool lastSmall = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (label_[i] < 0) {
      continue;
    }
    if (label_[i] != lastLabel) {
      lastLabel = label_[i];
      lastSmall = -parent_[rootOf(lastLabel)] < smallest;
    }
    if (lastSmall) {
      kind_[i] = mismatched;
    }
  }
}

void DisparityRefinement::fillRow(float* row, const uint8_t* kind, float* below) noexcept {
  // On entry every pixel that is not valid holds the nearest valid value
  // above it (NaN if none), and below[x] the nearest valid value below; on
  // return below[x] takes this row's valid pixels (the pixels that read it
  // here are not valid, so none reads a value of its own row).
  int beforeAt = -1;
  for (int x = 0; x < cols_;) {
    if (kind[x] == valid) {
      below[x] = row[x];
      beforeAt = x++;
      continue;
    }
    int end = x;
    while (end < cols_ && kind[end] != valid) {
      ++end;
    }
    const int afterAt = end < cols_ ? end : -1;
    const float before = beforeAt >= 0 ? row[beforeAt] : noOutput;
    const float after = afterAt >= 0 ? row[afterAt] : noOutput;
    for (; x < end; ++x) {
      if (kind[x] == mismatched && beforeAt >= 0 && afterAt >= 0 && std::fabs(before - after) <= sameSurface) {
        row[x] = before + (after - before) * static_cast<float>(x - beforeAt) / static_cast<float>(afterAt - beforeAt);
        continue;
      }
      if (beforeAt < 0 && afterAt >= 0) {
        // Left of the row's first valid pixel: most likely its surface goes
        // on to the image's edge, its match beyond the right image's (a
        // farther surface hidden there by a nearer one cannot be told from
        // it without looking at the colours).
        row[x] = after;
        continue;
      }
      // The hidden surface is the farther one: the nearest valid pixels
      // left, right, above and below, and of those the second farthest (the
      // farthest of two), so that one chance low value does not decide.
      float candidates[4];
      int count = 0;
      for (float candidate : {before, after, row[x], below[x]}) {
        if (std::isnan(candidate)) {
          continue;
        }
        // Kept in rising order as they come.
        int at = count++;
        for (; at > 0 && candidates[at - 1] > candidate; --at) {
          candidates[at] = candidates[at - 1];
        }
        candidates[at] = candidate;
      }
      row[x] = count == 0 ? noOutput : candidates[count >= 3 ? 1 : 0];
    }
  }
}

namespace {

// Four floats at once: SSE2 on x86-64 and NEON on AArch64, both part of
// the base instruction set; elsewhere GCC's vector extension.
#if defined(__SSE2__)
using Floats = __m128;
inline Floats loadFloats(const float* p) noexcept { return _mm_loadu_ps(p); }
inline void storeFloats(float* p, Floats v) noexcept { _mm_storeu_ps(p, v); }
inline Floats least(Floats a, Floats b) noexcept { return _mm_min_ps(a, b); }
inline Floats most(Floats a, Floats b) noexcept { return _mm_max_ps(a, b); }
#elif defined(__ARM_NEON)
using Floats = float32x4_t;
inline Floats loadFloats(const float* p) noexcept { return vld1q_f32(p); }
inline void storeFloats(float* p, Floats v) noexcept { vst1q_f32(p, v); }
inline Floats least(Floats a, Floats b) noexcept { return vminq_f32(a, b); }
inline Floats most(Floats a, Floats b) noexcept { return vmaxq_f32(a, b); }
#else
using Floats = float __attribute__((vector_size(16)));
inline Floats loadFloats(const float* p) noexcept {
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeFloats(float* p, Floats v) noexcept { std::memcpy(p, &v, sizeof v); }
inline Floats least(Floats a, Floats b) noexcept { return a < b ? a : b; }
inline Floats most(Floats a, Floats b) noexcept { return a < b ? b : a; }
#endif
inline float least(float a, float b) noexcept { return std::min(a, b); }
inline float most(float a, float b) noexcept { return std::max(a, b); }

template <typename T>
inline void order(T& a, T& b) noexcept {
  const T low = least(a, b);
  b = most(a, b);
  a = low;
}

// The median of nine finite values: the 19 exchanges of Paeth's network.
template <typename T>
inline T medianOfNine(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8) noexcept {
  order(p1, p2); order(p4, p5); order(p7, p8);
  order(p0, p1); order(p3, p4); order(p6, p7);
  order(p1, p2); order(p4, p5); order(p7, p8);
  order(p0, p3); order(p5, p8); order(p4, p7);
  order(p3, p6); order(p1, p4); order(p2, p5);
  order(p4, p7); order(p4, p2); order(p6, p4);
  order(p4, p2);
  return p4;
}

bool allFinite(const float* row, int cols) noexcept {
  float sum = 0;
  for (int x = 0; x < cols; ++x) {
    sum += row[x] * 0.0f;  // 0 for every finite value
  }
  return sum == 0;
}

}  // namespace

void DisparityRefinement::median(float* disparity) noexcept {
  // Each row's median reads the filled rows around it: the row above is
  // kept before it is overwritten.
  float* above = filled_.data();
  float* current = filled_.data() + cols_;
  bool aboveFinite = false;
  for (int y = 0; y < rows_; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    std::copy(row, row + cols_, current);
    const bool currentFinite = allFinite(current, cols_);
    const float* below = y + 1 < rows_ ? row + cols_ : current;
    const float* rowAbove = y > 0 ? above : current;
    const bool finite = currentFinite && (y == 0 || aboveFinite) && (y + 1 == rows_ || allFinite(below, cols_));
    auto windowMedian = [&](int x) {
      float window[9];
      int n = 0;
      for (const float* source : {rowAbove, static_cast<const float*>(current), below}) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int at = std::clamp(x + dx, 0, cols_ - 1);
          if (!std::isnan(source[at])) {
            window[n++] = source[at];
          }
        }
      }
      if (n > 0) {
        std::nth_element(window, window + n / 2, window + n);
        row[x] = window[n / 2];
      }
    };
    if (finite && cols_ >= 3) {
      // Almost every row after filling: the sorting network, four pixels
      // at a time, on the pixels with a column on either side.
      int x = 1;
      for (; x + 4 < cols_; x += 4) {
        const Floats median = medianOfNine(
            loadFloats(rowAbove + x - 1), loadFloats(rowAbove + x), loadFloats(rowAbove + x + 1),
            loadFloats(current + x - 1), loadFloats(current + x), loadFloats(current + x + 1),
            loadFloats(below + x - 1), loadFloats(below + x), loadFloats(below + x + 1));
        storeFloats(row + x, median);
      }
      for (; x + 1 < cols_; ++x) {
        row[x] = medianOfNine(rowAbove[x - 1], rowAbove[x], rowAbove[x + 1], current[x - 1], current[x],
                              current[x + 1], below[x - 1], below[x], below[x + 1]);
      }
      windowMedian(0);
      windowMedian(cols_ - 1);
    } else {
      for (int x = 0; x < cols_; ++x) {
        windowMedian(x);
      }
    }
    std::swap(above, current);
    aboveFinite = currentFinite;
  }
}

void DisparityRefinement::writeConfidence(uint8_t* confidence) const noexcept {
  const std::size_t count = kind_.size();
  for (std::size_t i = 0; i < count; ++i) {
    confidence[i] = kind_[i] == valid ? 100 : 0;
  }
}

void DisparityRefinement::fill(float* disparity) noexcept {
  for (int y = 0; y < rows_; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    dropShortRuns(kind);
    markHidden(row, kind);
  }
  dropSmallRegions(disparity);
  // Down the image, each pixel that is not valid takes the nearest valid
  // value above it; up the image, each row is filled with the nearest valid
  // value below at hand.
  float* nearest = filled_.data();
  std::fill(nearest, nearest + cols_, noOutput);
  for (int y = 0; y < rows_; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    const uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    for (int x = 0; x < cols_; ++x) {
      // Without a branch, so that the compiler vectorises it.
      const float value = kind[x] == valid ? row[x] : nearest[x];
      nearest[x] = value;
      row[x] = value;
    }
  }
  std::fill(nearest, nearest + cols_, noOutput);
  for (int y = rows_ - 1; y >= 0; --y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    const uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    fillRow(row, kind, nearest);
  }
  median(disparity);
}

}  // namespace brimlet
