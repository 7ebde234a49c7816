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

#include "matcher/local_texture.h"
#include "matcher/matcher_kernels.h"
#include "matcher/matcher_limits.h"
#include "matcher/pixel_kind.h"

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
// A window with less evidence than this (of LocalTexture::fullEvidence)
// cannot fix its own disparity: what wins there was carried in by the paths.
constexpr int leastEvidence = 4;
// A carried-in winner this close to the fill from the measured pixels of
// its surface is confirmed.
constexpr float confirmedWithin = 1.0f;
// Confidence is full from this margin (the second best sum over the best,
// minus one) on.
constexpr float fullMargin = 0.5f;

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
      filled_(static_cast<std::size_t>(rows) * cols),
      lowest_(static_cast<std::size_t>(rows) * cols),
      highest_(static_cast<std::size_t>(rows) * cols),
      lastMeasured_(cols),
      guidedFill_(rows, cols) {
  for (int part = 0; part < 2; ++part) {
    nearerLanding_[part].resize(disparities + 1);
    gaps_[part].resize(cols);
    claimant_[part].resize(cols);
  }
}

std::size_t DisparityRefinement::bufferBytes() const noexcept {
  std::size_t bytes = kind_.size() + confidence_.size() + lowest_.size() + highest_.size() + filled_.size() * sizeof(float) +
                      lastMeasured_.size() * sizeof(int32_t) + guidedFill_.bufferBytes();
  for (int part = 0; part < 2; ++part) {
    bytes += gaps_[part].size() + nearerLanding_[part].size() * sizeof(float) + claimant_[part].size() * sizeof(int32_t);
  }
  return bytes;
}

namespace {

bool clearlyBetter(int best, int elsewhere) noexcept {
  // Strictly: equal sums (nothing to choose between) are no winner.
  return elsewhere == 0xffff || elsewhere * (100 - uniquenessPercent) > best * 100;
}

}  // namespace

void DisparityRefinement::checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest,
                                   const uint16_t* leftSecond, const uint16_t* rightBest, const uint8_t* evidence,
                                   float* out) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  uint8_t* confidence = confidence_.data() + static_cast<std::size_t>(y) * cols_;
  const int last = disparities_ - 1;
  // First what each pixel is; then, in a loop without branches that the
  // compiler vectorises, the position and confidence of every pixel, kept
  // where it was measured.  The sums around each winner, for the second:
  int32_t before[maxMatcherCols];
  int32_t at[maxMatcherCols];
  int32_t after[maxMatcherCols];
  int32_t second[maxMatcherCols];
  float exact[maxMatcherCols];
  static_assert(sizeof(before) + sizeof(at) + sizeof(after) + sizeof(second) + sizeof(exact) <= maxStackArrayBytes,
                "a row of the refinement's sums no longer fits on the stack");
  for (int x = 0; x < cols_; ++x) {
    const int d = leftBest[x];
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    at[x] = pixelSums[d];
    // No curvature where the range ends: the position stays whole.
    before[x] = d > 0 && d < last ? pixelSums[d - 1] : at[x];
    after[x] = d > 0 && d < last ? pixelSums[d + 1] : at[x];
    second[x] = 0xffff;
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
    exact[x] = disagreement == 0 ? 1.0f : 0.8f;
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
    if (!censusInside) {
      kind[x] = unsure;
      continue;
    }
    second[x] = leftSecond[x];
    kind[x] = !clearlyBetter(at[x], second[x]) ? unsure : evidence[x] < leastEvidence ? propagated : measured;
  }
  for (int x = 0; x < cols_; ++x) {
    // Sub-pixel: the vertex of the parabola through the sums around the
    // winner.
    // Every value computed for every pixel, then chosen: no branch.
    const float curvature = static_cast<float>(before[x] - 2 * at[x] + after[x]);
    const float vertex = static_cast<float>(before[x] - after[x]) / (2.0f * std::max(curvature, 1.0f));
    const float position = static_cast<float>(leftBest[x]) + (curvature > 0.0f ? vertex : 0.0f);
    // Confidence: the margin of the winner, the evidence its window holds
    // about a horizontal shift, and whether the right view names exactly
    // this pixel.
    const float margin = static_cast<float>(second[x] - at[x]) / std::max(static_cast<float>(at[x]), 1.0f);
    const float share = std::min(1.0f, margin / fullMargin) *
                        (0.25f + 0.75f * static_cast<float>(evidence[x]) / LocalTexture::fullEvidence) * exact[x];
    const bool isMeasured = kind[x] == measured || kind[x] == propagated;
    out[x] = isMeasured ? position : noOutput;
    const int level = 1 + static_cast<int>(99.0f * share + 0.5f);
    confidence[x] = static_cast<uint8_t>(isMeasured ? level : 0);
  }
}

void DisparityRefinement::markHidden(const float* row, uint8_t* kind, int part) noexcept {
  // Opaque surfaces keep their order: a pixel is hidden from the right
  // camera when a clearly nearer pixel further right lands on, or left of,
  // its place in the right view.  This also finds pixels whose match would
  // lie left of the right image, which the left-right check can pass by
  // chance.  nearerLanding_ is a Fenwick tree over whole disparities giving
  // the leftmost landing among the pixels to the right at or above a
  // disparity.
  std::vector<float>& nearerLanding = nearerLanding_[part];
  std::fill(nearerLanding.begin(), nearerLanding.end(), std::numeric_limits<float>::infinity());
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
        leftmost = std::min(leftmost, nearerLanding[i]);
      }
      if (leftmost <= landing + landingTolerance) {
        kind[x] = hidden;
        continue;
      }
    }
    const int bin = std::clamp(static_cast<int>(d), 0, bins - 1);
    highestBin = std::max(highestBin, bin);
    for (int i = bins - bin; i <= bins; i += i & -i) {
      nearerLanding[i] = std::min(nearerLanding[i], landing);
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

}  // namespace

void DisparityRefinement::median(float* disparity, int first, int end, int part) noexcept {
  // Each row's median reads the filled rows around it.
  uint8_t* gaps = gaps_[part].data();
  for (int y = first; y < end; ++y) {
    float* row = disparity + static_cast<std::size_t>(y) * cols_;
    const float* current = filled_.data() + static_cast<std::size_t>(y) * cols_;
    const float* below = y + 1 < rows_ ? current + cols_ : current;
    const float* rowAbove = y > 0 ? current - cols_ : current;
    // Columns with a NaN in any of the three rows; a window over none of
    // them takes the sorting network (almost every window after filling).
    for (int x = 0; x < cols_; ++x) {
      gaps[x] = std::isnan(rowAbove[x]) || std::isnan(current[x]) || std::isnan(below[x]) ? 1 : 0;
    }
    auto windowMedian = [&](int x) {
      // A pixel without a value keeps none: the median smooths values, it
      // does not invent them.
      if (std::isnan(current[x])) {
        row[x] = current[x];
        return;
      }
      float window[9];
      int n = 0;
      for (const float* source : {rowAbove, current, below}) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int at = std::clamp(x + dx, 0, cols_ - 1);
          if (!std::isnan(source[at])) {
            window[n++] = source[at];
          }
        }
      }
      std::nth_element(window, window + n / 2, window + n);
      row[x] = window[n / 2];
    };
    auto gapAround = [&](int first, int end) {
      int any = 0;
      for (int x = first - 1; x <= end; ++x) {
        any |= gaps[x];
      }
      return any != 0;
    };
    int x = 1;
    // Four pixels at a time, with a column on either side.
    for (; x + 4 < cols_; x += 4) {
      if (gapAround(x, x + 4)) {
        for (int k = x; k < x + 4; ++k) {
          windowMedian(k);
        }
        continue;
      }
      const Floats median = medianOfNine(
          loadFloats(rowAbove + x - 1), loadFloats(rowAbove + x), loadFloats(rowAbove + x + 1),
          loadFloats(current + x - 1), loadFloats(current + x), loadFloats(current + x + 1),
          loadFloats(below + x - 1), loadFloats(below + x), loadFloats(below + x + 1));
      storeFloats(row + x, median);
    }
    for (; x + 1 < cols_; ++x) {
      if (gapAround(x, x + 1)) {
        windowMedian(x);
        continue;
      }
      row[x] = medianOfNine(rowAbove[x - 1], rowAbove[x], rowAbove[x + 1], current[x - 1], current[x],
                            current[x + 1], below[x - 1], below[x], below[x + 1]);
    }
    windowMedian(0);
    if (cols_ > 1) {
      windowMedian(cols_ - 1);
    }
  }
}

void DisparityRefinement::confirmPropagated(const float* disparity, int first, int end) noexcept {
  // The paths carry a disparity into a flat area from wherever it is
  // cheapest, also from a nearer surface above it or a wrong period of a
  // repeating pattern; the fill takes it from the measured pixels of the
  // area's own colour.  Where both agree, the pixel is measured, at the
  // fill's value: its own sub-pixel position comes from sums that are
  // flat around the winner.
  // Only a fill that two or more directions support confirms: one taken
  // from a single side may come from the very pixels the paths carried the
  // value from (a nearer surface's fattened edge), and then proves nothing.
  const std::size_t last = static_cast<std::size_t>(end) * cols_;
  const uint8_t* bracketed = guidedFill_.bracketed();
  for (std::size_t i = static_cast<std::size_t>(first) * cols_; i < last; ++i) {
    if (kind_[i] == propagated && bracketed[i] != 0 && std::fabs(disparity[i] - filled_[i]) <= confirmedWithin) {
      kind_[i] = measured;
    }
  }
}

void DisparityRefinement::writeConfidence(const float* disparity, uint8_t* confidence) noexcept {
  // Whole disparities (NaN counts as neither least nor most), their least
  // and most along each row's census-window width, then down its height.
  for (int y = 0; y < rows_; ++y) {
    const float* row = disparity + static_cast<std::size_t>(y) * cols_;
    uint8_t* lowest = lowest_.data() + static_cast<std::size_t>(y) * cols_;
    uint8_t* highest = highest_.data() + static_cast<std::size_t>(y) * cols_;
    uint8_t whole[maxMatcherCols];
    uint8_t high[maxMatcherCols];
    for (int x = 0; x < cols_; ++x) {
      const bool none = std::isnan(row[x]);
      whole[x] = none ? 255 : static_cast<uint8_t>(std::clamp(row[x], 0.0f, 255.0f));
      high[x] = none ? 0 : whole[x];
    }
    for (int x = 0; x < cols_; ++x) {
      uint8_t least = 255;
      uint8_t most = 0;
      for (int k = std::max(0, x - censusRadiusX); k <= std::min(cols_ - 1, x + censusRadiusX); ++k) {
        least = std::min(least, whole[k]);
        most = std::max(most, high[k]);
      }
      lowest[x] = least;
      highest[x] = most;
    }
  }
  for (int y = 0; y < rows_; ++y) {
    const int first = std::max(0, y - censusRadiusY);
    const int last = std::min(rows_ - 1, y + censusRadiusY);
    for (int x = 0; x < cols_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * cols_ + x;
      if (kind_[i] != measured) {
        confidence[i] = 0;
        continue;
      }
      int least = 255;
      int most = 0;
      for (int r = first; r <= last; ++r) {
        least = std::min<int>(least, lowest_[static_cast<std::size_t>(r) * cols_ + x]);
        most = std::max<int>(most, highest_[static_cast<std::size_t>(r) * cols_ + x]);
      }
      const bool nearEdge = most - least >= depthEdge;
      // Near a depth edge even a clear winner is wrong more often than
      // anywhere else: such pixels rank below every pixel away from one.
      confidence[i] = nearEdge ? static_cast<uint8_t>((confidence_[i] + 5) / 6) : confidence_[i];
    }
  }
}

void DisparityRefinement::trimJump(const float* disparity, const uint8_t* colour, const Line& line, int previous,
                                   int k) noexcept {
  // At a jump between two measured pixels of a row or column (k and the
  // one before it, previous) the nearer side is examined from the jump
  // inwards: a census window reaching over the jump carried the nearer
  // surface's disparity onto up to line.reach pixels of the farther one
  // (foreground fattening).  Pixels whose colour is closer to the farther
  // side's than to the nearer surface's further in are not measured after
  // all.
  auto at = [&](int position) { return line.first + static_cast<std::ptrdiff_t>(position) * line.step; };
  auto colourAt = [&](int position) { return colour + 4 * at(position); };
  const float jump = disparity[at(k)] - disparity[at(previous)];
  const bool nearerAfter = jump >= depthEdge;
  if (!nearerAfter && -jump < depthEdge) {
    return;
  }
  // edge: the nearer side's pixel at the jump; inward: into it.
  const int edge = nearerAfter ? k : previous;
  const int inward = nearerAfter ? 1 : -1;
  const int farther = nearerAfter ? previous : k;
  const float nearerValue = disparity[at(edge)];
  const int inside = edge + inward * (line.reach + 1);
  if (inside < 0 || inside >= line.length || kind_[at(inside)] != measured ||
      std::fabs(disparity[at(inside)] - nearerValue) > regionStepLimit) {
    return;
  }
  const uint8_t* surface = colourAt(inside);
  const uint8_t* behind = colourAt(farther);
  for (int r = 0; r < line.reach; ++r) {
    const int p = edge + inward * r;
    if (kind_[at(p)] != measured || std::fabs(disparity[at(p)] - nearerValue) > regionStepLimit ||
        colourDistance(colourAt(p), behind) >= colourDistance(colourAt(p), surface)) {
      break;
    }
    kind_[at(p)] = unsure;
  }
}

void DisparityRefinement::trimRows(const float* disparity, const uint8_t* colour, int first, int end) noexcept {
  for (int y = first; y < end; ++y) {
    const Line line{static_cast<std::size_t>(y) * cols_, 1, cols_, censusRadiusX};
    const uint8_t* kind = kind_.data() + line.first;
    int previous = -1;
    for (int x = 0; x < cols_; ++x) {
      if (kind[x] == measured) {
        if (previous >= 0 && std::fabs(disparity[line.first + x] - disparity[line.first + previous]) >= depthEdge) {
          trimJump(disparity, colour, line, previous, x);
        }
        previous = x;
      }
    }
  }
}

void DisparityRefinement::trimColumns(const float* disparity, const uint8_t* colour, int first, int end) noexcept {
  // Row by row, each column's last measured pixel kept, so that memory is
  // read in order.
  std::fill(lastMeasured_.begin() + first, lastMeasured_.begin() + end, -1);
  for (int y = 0; y < rows_; ++y) {
    const uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
    for (int x = first; x < end; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * cols_ + x;
      if (kind[x] == measured) {
        if (lastMeasured_[x] >= 0 &&
            std::fabs(disparity[i] - disparity[static_cast<std::size_t>(lastMeasured_[x]) * cols_ + x]) >= depthEdge) {
          trimJump(disparity, colour, Line{static_cast<std::size_t>(x), cols_, rows_, censusRadiusY},
                   lastMeasured_[x], y);
        }
        lastMeasured_[x] = y;
      }
    }
  }
}

void DisparityRefinement::settleClaims(const float* row, uint8_t* kind, const uint8_t* left, const uint8_t* right,
                                       int part) noexcept {
  // Each pixel of the right view shows one surface point.  Where two
  // measured left pixels at clearly different depths land on it, at most
  // one saw it; the aggregation can carry a nearer surface's disparity
  // across the strip it hides, where the right view's winners, from the
  // same sums, agree with it.  The grey levels around each left pixel and
  // around the right pixel say which (the same exposure on both sides of
  // the comparison, so a gain between the views does not decide).
  std::vector<int32_t>& claimant = claimant_[part];
  std::fill(claimant.begin(), claimant.end(), -1);
  auto mismatch = [&](int x, int rightX) {
    return std::abs(left[x - 1] - right[rightX - 1]) + std::abs(left[x] - right[rightX]) +
           std::abs(left[x + 1] - right[rightX + 1]);
  };
  for (int x = 0; x < cols_; ++x) {
    if (kind[x] != measured) {
      continue;
    }
    const int landing = x - static_cast<int>(row[x] + 0.5f);
    if (landing < 0 || landing >= cols_) {
      continue;
    }
    // Claims within a pixel of each other meet (as in markHidden).
    bool standing = true;
    for (int at = std::max(landing - 1, 0); standing && at <= std::min(landing + 1, cols_ - 1); ++at) {
      const int other = claimant[at];
      if (other < 0 || std::fabs(row[x] - row[other]) < depthEdge) {
        continue;
      }
      // A tie goes to the nearer: it hides the other (markHidden).
      const int mine = mismatch(x, landing);
      const int theirs = mismatch(other, at);
      standing = mine != theirs ? mine < theirs : row[x] > row[other];
      if (standing) {
        kind[other] = mismatched;
        claimant[at] = -1;
      } else {
        kind[x] = mismatched;
      }
    }
    if (standing) {
      claimant[landing] = x;
    }
  }
}

void DisparityRefinement::settleRow(int y, const float* out, const uint8_t* left, const uint8_t* right,
                                    int part) noexcept {
  uint8_t* kind = kind_.data() + static_cast<std::size_t>(y) * cols_;
  settleClaims(out, kind, left, right, part);
  markHidden(out, kind, part);
}

void DisparityRefinement::fillStep(int step, float* disparity, const uint8_t* colour, int part, int parts) noexcept {
  // Each part takes its share of the rows, or of the columns where a step
  // runs down them.
  const int firstRow = part * rows_ / parts;
  const int endRow = (part + 1) * rows_ / parts;
  const int firstCol = part * cols_ / parts;
  const int endCol = (part + 1) * cols_ / parts;
  const std::size_t firstPixel = static_cast<std::size_t>(firstRow) * cols_;
  const std::size_t endPixel = static_cast<std::size_t>(endRow) * cols_;
  // The first part's last row: where the second part's sources below end.
  const int boundary = parts == 2 ? rows_ / 2 : rows_;
  // Read only after the first round's step has finished on every part.
  auto secondRound = [this] { return guidedFill_.anotherRound(unfilled_[0] + unfilled_[1]); };
  switch (step) {
    case 0:
      if (part == 0) {
        guidedFill_.useColour(colour);
      }
      trimRows(disparity, colour, firstRow, endRow);
      guidedFill_.smoothRows(colour, firstRow, endRow);
      break;
    case 1:
      trimColumns(disparity, colour, firstCol, endCol);
      break;
    case 2:
      guidedFill_.smoothColumns(firstRow, endRow);
      for (std::size_t i = firstPixel; i < endPixel; ++i) {
        filled_[i] = kind_[i] == measured ? disparity[i] : noOutput;
      }
      guidedFill_.takeSources(filled_.data(), firstRow, endRow);
      break;
    case 3:
    case 6:
      if (step == 3 || secondRound()) {
        guidedFill_.findSourcesAbove(firstCol, endCol, boundary);
      }
      break;
    case 4:
      unfilled_[part] = guidedFill_.fillRows(filled_.data(), kind_.data(), true, firstRow, endRow, part);
      if (parts == 1) {
        unfilled_[1] = 0;
      }
      break;
    case 5:
      if (secondRound()) {
        guidedFill_.takeSources(filled_.data(), firstRow, endRow);
      }
      break;
    case 7:
      if (secondRound()) {
        guidedFill_.fillRows(filled_.data(), kind_.data(), false, firstRow, endRow, part);
      }
      break;
    case 8:
      confirmPropagated(disparity, firstRow, endRow);
      break;
    case 9:
      median(disparity, firstRow, endRow, part);
      break;
    default:
      break;
  }
}

void DisparityRefinement::fill(float* disparity, const uint8_t* colour, const GreyViews& grey) noexcept {
  for (int y = 0; y < rows_; ++y) {
    settleRow(y, disparity + static_cast<std::size_t>(y) * cols_, grey.left + y * grey.stride,
              grey.right + y * grey.stride, 0);
  }
  for (int step = 0; step < fillSteps; ++step) {
    fillStep(step, disparity, colour, 0, 1);
  }
}

}  // namespace brimlet
