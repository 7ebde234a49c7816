#include "matcher/disparity_refinement.h"

#include "matcher/local_texture.h"
#include "matcher/matcher_kernels.h"
#include "matcher/pixel_kind.h"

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

constexpr float noOutput = std::numeric_limits<float>::quiet_NaN();

// A pixel nearer by this much that lands within landingTolerance of another
// pixel's place in the right view hides it.
constexpr float clearlyNearer = 2.0f;
constexpr float landingTolerance = 1.0f;

// Uniqueness: the best sum must undercut every sum two or more disparities
// away by this share of it, as in OpenCV's uniqueness ratio.
constexpr int uniquenessPercent = 15;
// The least spread of grey levels (LocalTexture, 16 x grey levels) in a
// census window worth matching: above the sensor noise of a flat surface.
constexpr int leastSpread = 32;
// Confidence is full from this margin (the second best sum over the best,
// minus one) and this spread of the window on.
constexpr float fullMargin = 0.5f;
constexpr float fullSpread = 16.0f * 12.0f;

// Where the measured disparity jumps by this much a nearer surface ends;
// within it, neighbours differ by at most regionStepLimit.
constexpr float depthEdge = 2.0f;
constexpr float regionStepLimit = 1.0f;

int colourDistance(const uint8_t* a, const uint8_t* b) noexcept {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

}  // namespace

DisparityRefinement::DisparityRefinement(int rows, int cols, int disparities)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kind_(static_cast<std::size_t>(rows) * cols),
      confidence_(static_cast<std::size_t>(rows) * cols),
      filled_(static_cast<std::size_t>(3) * cols),
      nearerLanding_(disparities + 1),
      guidedFill_(rows, cols) {}

std::size_t DisparityRefinement::bufferBytes() const noexcept {
  return kind_.size() + confidence_.size() + (filled_.size() + nearerLanding_.size()) * sizeof(float) +
         guidedFill_.bufferBytes();
}

namespace {

// The least of values[0 .. count) outside d - 1 .. d + 1 (0xffff if none;
// values below 0x8000), eight at a time (SSE2 or NEON through GCC's vector
// extension, both part of the base instruction set).
using Words = int16_t __attribute__((vector_size(16)));

int leastElsewhere(const uint16_t* values, int count, int d) noexcept {
  const Words lanes = {0, 1, 2, 3, 4, 5, 6, 7};
  const Words none = {0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff};
  // k is beside d when (k - d + 1) is 0, 1 or 2, as unsigned.
  Words least = none;
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    Words v;
    std::memcpy(&v, values + k, sizeof v);
    const Words offset = lanes + static_cast<int16_t>(k - d + 1);
    const Words beside = (offset >= 0) & (offset <= 2);
    v = beside ? none : v;
    least = v < least ? v : least;
  }
  // The least lane: three rounds of halving.
  const Words byFour = __builtin_shuffle(least, Words{4, 5, 6, 7, 0, 1, 2, 3});
  least = byFour < least ? byFour : least;
  const Words byTwo = __builtin_shuffle(least, Words{2, 3, 0, 1, 6, 7, 4, 5});
  least = byTwo < least ? byTwo : least;
  const Words byOne = __builtin_shuffle(least, Words{1, 0, 3, 2, 5, 4, 7, 6});
  least = byOne < least ? byOne : least;
  int result = least[0];
  for (; k < count; ++k) {
    const bool beside = static_cast<unsigned>(k - d + 1) <= 2u;
    result = std::min(result, beside ? 0x7fff : static_cast<int>(values[k]));
  }
  return result == 0x7fff ? 0xffff : result;
}

bool clearlyBetter(int best, int elsewhere) noexcept {
  return elsewhere == 0xffff || elsewhere * (100 - uniquenessPercent) >= best * 100;
}

}  // namespace

void DisparityRefinement::checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest,
                                   const uint16_t* rightBest, const uint8_t* spread, float* out) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  uint8_t* confidence = confidence_.data() + static_cast<std::size_t>(y) * cols_;
  const int last = disparities_ - 1;
  for (int x = 0; x < cols_; ++x) {
    confidence[x] = 0;
    out[x] = noOutput;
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
    const int disagreement = std::abs(rightD - d);
    if (disagreement > 1 && !claimedFromBand) {
      // A right pixel that prefers a larger disparity sees a nearer surface
      // that hides this one from the right camera.
      kind[x] = rightD > d ? hidden : mismatched;
      continue;
    }
    // A census reaching past either image's side edge compares repeated
    // edge pixels, which the other view sees differently; one over too
    // flat a window compares noise.
    const bool censusInside = rightX >= censusRadiusX && x + censusRadiusX < cols_;
    const int window = spread[x];
    if (!censusInside || window < leastSpread) {
      kind[x] = unsure;
      continue;
    }
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    const int best = pixelSums[d];
    const int second = leastElsewhere(pixelSums, disparities_, d);
    if (!clearlyBetter(best, second)) {
      kind[x] = unsure;
      continue;
    }
    kind[x] = measured;
    // Confidence: the margin of the winner, the texture its census saw, and
    // whether the right view names exactly this pixel.
    const float margin = second == 0xffff ? fullMargin
                                           : static_cast<float>(second - best) / static_cast<float>(std::max(best, 1));
    const float share = std::min(1.0f, margin / fullMargin) *
                        std::min(1.0f, static_cast<float>(window) / fullSpread) *
                        (disagreement == 0 ? 1.0f : 0.8f);
    confidence[x] = static_cast<uint8_t>(1 + static_cast<int>(99.0f * share + 0.5f));
    float position = static_cast<float>(d);
    if (d > 0 && d < last) {
      const int before = pixelSums[d - 1];
      const int after = pixelSums[d + 1];
      const int curvature = before - 2 * best + after;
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
    if (kind[x] != measured) {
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
        kind[x] = hidden;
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
      // A pixel without a value keeps none: the median smooths values, it
      // does not invent them.
      if (std::isnan(current[x])) {
        return;
      }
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
    confidence[i] = kind_[i] == measured ? confidence_[i] : 0;
  }
}

void DisparityRefinement::trimLine(const float* disparity, const uint8_t* colour, std::size_t first,
                                   std::ptrdiff_t step, int length, int reach) noexcept {
  // One row or column, pixel k at first + k * step.  At each jump between
  // two measured pixels the nearer side is examined from the jump inwards:
  // a census window reaching over the jump carried the nearer surface's
  // disparity onto up to `reach` pixels of the farther one (foreground
  // fattening).  Pixels whose colour is closer to the farther side's than
  // to the nearer surface's further in are not measured after all.
  auto at = [&](int k) { return first + static_cast<std::ptrdiff_t>(k) * step; };
  auto colourAt = [&](int k) { return colour + 4 * at(k); };
  int previous = -1;
  for (int k = 0; k < length; ++k) {
    if (kind_[at(k)] != measured) {
      continue;
    }
    if (previous >= 0) {
      const float jump = disparity[at(k)] - disparity[at(previous)];
      const bool nearerAfter = jump >= depthEdge;
      const bool nearerBefore = -jump >= depthEdge;
      if (nearerAfter || nearerBefore) {
        // edge: the nearer side's pixel at the jump; inward: into it.
        const int edge = nearerAfter ? k : previous;
        const int inward = nearerAfter ? 1 : -1;
        const int farther = nearerAfter ? previous : k;
        const float nearerValue = disparity[at(edge)];
        const int inside = edge + inward * (reach + 1);
        if (inside >= 0 && inside < length && kind_[at(inside)] == measured &&
            std::fabs(disparity[at(inside)] - nearerValue) <= regionStepLimit) {
          const uint8_t* surface = colourAt(inside);
          const uint8_t* behind = colourAt(farther);
          for (int r = 0; r < reach; ++r) {
            const int p = edge + inward * r;
            if (kind_[at(p)] != measured || std::fabs(disparity[at(p)] - nearerValue) > regionStepLimit ||
                colourDistance(colourAt(p), behind) >= colourDistance(colourAt(p), surface)) {
              break;
            }
            kind_[at(p)] = unsure;
          }
        }
      }
    }
    previous = k;
  }
}

void DisparityRefinement::trimFattening(const float* disparity, const uint8_t* colour) noexcept {
  for (int y = 0; y < rows_; ++y) {
    trimLine(disparity, colour, static_cast<std::size_t>(y) * cols_, 1, cols_, censusRadiusX);
  }
  for (int x = 0; x < cols_; ++x) {
    trimLine(disparity, colour, static_cast<std::size_t>(x), cols_, rows_, censusRadiusY);
  }
}

void DisparityRefinement::fill(float* disparity, const uint8_t* colour) noexcept {
  for (int y = 0; y < rows_; ++y) {
    markHidden(disparity + static_cast<std::size_t>(y) * cols_, kind_.data() + static_cast<std::size_t>(y) * cols_);
  }
  trimFattening(disparity, colour);
  const std::size_t count = kind_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (kind_[i] != measured) {
      disparity[i] = noOutput;
    }
  }
  guidedFill_.fill(disparity, kind_.data(), colour);
  median(disparity);
}

}  // namespace brimlet
