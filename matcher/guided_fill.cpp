#include "matcher/guided_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "matcher/pixel_kind.h"

namespace brimlet {

namespace {

constexpr float none = std::numeric_limits<float>::quiet_NaN();

// Two 3 x 3 means further apart than this (summed over red, green and
// blue) show different surfaces: about 20 grey levels a channel, well
// above sensor noise once averaged, well below the step at an object's
// outline.
constexpr int sameColour = 60;
constexpr int sameColourInSums = 9 * sameColour;
// Between two values this close, a gap lies on their line.
constexpr float sameSurface = 1.0f;
// Values this close around a gap come from one surface; a nearer surface
// stands at least depthStep in front of a farther one.
constexpr float oneSurface = 6.0f;
constexpr float depthStep = 2.0f;
// How far a single source's value is carried as confirmation (pixels):
// a surface slanted by 1/32 px of disparity per pixel, steeper than most
// walls and floors seen at a distance, stays within a pixel of it.
constexpr long extrapolationReach = 32;

}  // namespace

GuidedFill::GuidedFill(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      across_(static_cast<std::size_t>(rows) * cols * 3),
      smooth_(static_cast<std::size_t>(rows) * cols * 3),
      source_(static_cast<std::size_t>(rows) * cols),
      bracketed_(static_cast<std::size_t>(rows) * cols),
      fromAbove_(static_cast<std::size_t>(rows) * cols),
      belowBoundary_(cols) {
  for (int part = 0; part < 2; ++part) {
    columnSource_[part].resize(cols);
    leftSource_[part].resize(cols);
  }
}

std::size_t GuidedFill::bufferBytes() const noexcept {
  std::size_t bytes = (across_.size() + smooth_.size()) * sizeof(uint16_t) + source_.size() + bracketed_.size() +
                      (fromAbove_.size() + belowBoundary_.size()) * sizeof(int32_t);
  for (int part = 0; part < 2; ++part) {
    bytes += (columnSource_[part].size() + leftSource_[part].size()) * sizeof(int32_t);
  }
  return bytes;
}

void GuidedFill::smoothRows(const uint8_t* colour, int first, int end) noexcept {
  // Separable: sums of three along each row, then of three such sums down
  // each column; the image's edge repeats.
  const std::size_t rowValues = static_cast<std::size_t>(cols_) * 3;
  for (int y = first; y < end; ++y) {
    const uint8_t* row = colour + static_cast<std::size_t>(y) * cols_ * 4;
    uint16_t* across = across_.data() + y * rowValues;
    for (int x = 0; x < cols_; ++x) {
      const uint8_t* left = row + 4 * std::max(x - 1, 0);
      const uint8_t* centre = row + 4 * x;
      const uint8_t* right = row + 4 * std::min(x + 1, cols_ - 1);
      for (int c = 0; c < 3; ++c) {
        across[3 * x + c] = static_cast<uint16_t>(left[c] + centre[c] + right[c]);
      }
    }
  }
}

void GuidedFill::smoothColumns(int first, int end) noexcept {
  const std::size_t rowValues = static_cast<std::size_t>(cols_) * 3;
  for (int y = first; y < end; ++y) {
    const uint16_t* current = across_.data() + y * rowValues;
    const uint16_t* above = y > 0 ? current - rowValues : current;
    const uint16_t* below = y + 1 < rows_ ? current + rowValues : current;
    uint16_t* smooth = smooth_.data() + y * rowValues;
    for (std::size_t i = 0; i < rowValues; ++i) {
      smooth[i] = static_cast<uint16_t>(above[i] + current[i] + below[i]);
    }
  }
}

int GuidedFill::distance(std::size_t pixel, std::size_t source) const noexcept {
  // The pixel's mean or its own colour, whichever is closer: at an
  // object's outline the mean mixes in the other side.
  // In sums of nine: no division.
  const uint16_t* mean = smooth_.data() + 3 * pixel;
  const uint8_t* own = colour_ + 4 * pixel;
  const uint16_t* to = smooth_.data() + 3 * source;
  return std::min(std::abs(mean[0] - to[0]) + std::abs(mean[1] - to[1]) + std::abs(mean[2] - to[2]),
                  std::abs(9 * own[0] - to[0]) + std::abs(9 * own[1] - to[1]) + std::abs(9 * own[2] - to[2]));
}

void GuidedFill::takeSources(const float* disparity, int first, int end) noexcept {
  const std::size_t last = static_cast<std::size_t>(end) * cols_;
  for (std::size_t i = static_cast<std::size_t>(first) * cols_; i < last; ++i) {
    source_[i] = std::isnan(disparity[i]) ? 0 : 1;
  }
}

void GuidedFill::findSourcesAbove(int first, int end, int boundary) noexcept {
  // Down the image: the nearest source above each pixel to fill.  Then up
  // to the boundary: the nearest source below the part above it, which the
  // part's own pass up the image starts from.
  int32_t* nearest = belowBoundary_.data();
  std::fill(nearest + first, nearest + end, -1);
  for (int y = 0; y < rows_; ++y) {
    int32_t* above = fromAbove_.data() + static_cast<std::size_t>(y) * cols_;
    const uint8_t* source = source_.data() + static_cast<std::size_t>(y) * cols_;
    for (int x = first; x < end; ++x) {
      if (source[x] != 0) {
        nearest[x] = static_cast<int32_t>(static_cast<std::size_t>(y) * cols_ + x);
      }
      above[x] = nearest[x];
    }
  }
  std::fill(nearest + first, nearest + end, -1);
  for (int y = rows_ - 1; y >= boundary; --y) {
    const uint8_t* source = source_.data() + static_cast<std::size_t>(y) * cols_;
    for (int x = first; x < end; ++x) {
      if (source[x] != 0) {
        nearest[x] = static_cast<int32_t>(static_cast<std::size_t>(y) * cols_ + x);
      }
    }
  }
}

int GuidedFill::fillRows(float* disparity, const uint8_t* kind, bool fromMeasured, int first, int end,
                         int part) noexcept {
  // Up the image, row by row: the nearest sources below, left and right,
  // and the choice.  Only pixels that are not sources change, and every
  // choice reads sources alone: the parts are independent.
  int unfilled = 0;
  std::vector<int32_t>& columnSource = columnSource_[part];
  std::vector<int32_t>& leftSource = leftSource_[part];
  if (end < rows_) {
    std::copy(belowBoundary_.begin(), belowBoundary_.end(), columnSource.begin());
  } else {
    std::fill(columnSource.begin(), columnSource.end(), -1);
  }
  for (int y = end - 1; y >= first; --y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * cols_;
    int32_t nearest = -1;
    for (int x = 0; x < cols_; ++x) {
      leftSource[x] = nearest;
      if (source_[rowStart + x] != 0) {
        nearest = static_cast<int32_t>(rowStart + x);
      }
    }
    nearest = -1;
    for (int x = cols_ - 1; x >= 0; --x) {
      const std::size_t i = rowStart + x;
      if (source_[i] != 0) {
        nearest = static_cast<int32_t>(i);
        columnSource[x] = static_cast<int32_t>(i);
        continue;
      }
      const int32_t left = leftSource[x];
      const int32_t candidates[4] = {left, nearest, columnSource[x], fromAbove_[i]};
      float value = none;
      if (left < 0 && nearest >= 0) {
        // Left of everything measured in its row: most likely the surface
        // on its right goes on to the image's edge, its match beyond the
        // right image's.
        value = disparity[nearest];
      } else if (kind[i] == hidden) {
        value = hiddenValue(disparity, candidates);
      } else if (fromMeasured && left >= 0 && nearest >= 0 &&
                 inShadow(x, static_cast<int>(static_cast<std::size_t>(nearest) - rowStart), disparity[left],
                          disparity[nearest])) {
        // Within the strip a nearer surface on its right hides from the
        // right camera: the farther surface on its left goes on behind it,
        // whatever its colour.  Only measured edges cast shadows: a filled
        // value's edge is not known to be there.
        value = disparity[left];
      } else if (left >= 0 && nearest >= 0 && std::fabs(disparity[left] - disparity[nearest]) <= sameSurface) {
        // A short gap of one surface: on the line between its ends.
        const int leftX = static_cast<int>(static_cast<std::size_t>(left) - rowStart);
        const int rightX = static_cast<int>(static_cast<std::size_t>(nearest) - rowStart);
        value = disparity[left] + (disparity[nearest] - disparity[left]) * static_cast<float>(x - leftX) /
                                      static_cast<float>(rightX - leftX);
      } else {
        value = sameColourValue(disparity, candidates, i);
      }
      disparity[i] = value;
      unfilled += std::isnan(value) ? 1 : 0;
      if (fromMeasured) {
        bracketed_[i] = supported(disparity, candidates, value, i) ? 1 : 0;
      }
    }
  }
  return unfilled;
}

bool GuidedFill::supported(const float* disparity, const int32_t* candidates, float value, std::size_t i) const noexcept {
  int agreeing = 0;
  int disagreeing = 0;
  int32_t agreed = -1;
  for (int k = 0; k < 4; ++k) {
    if (candidates[k] >= 0) {
      const bool agrees = std::fabs(disparity[candidates[k]] - value) <= sameSurface;
      agreeing += agrees ? 1 : 0;
      disagreeing += agrees ? 0 : 1;
      agreed = agrees ? candidates[k] : agreed;
    }
  }
  if (agreeing >= 2) {
    return true;
  }
  // One source alone is an extrapolation: trusted only as far as an
  // unknown slant leaves it within a pixel.
  if (agreeing == 1 && disagreeing == 0) {
    const long apart = std::labs(static_cast<long>(agreed % cols_) - static_cast<long>(i % cols_)) +
                       std::labs(static_cast<long>(agreed / cols_) - static_cast<long>(i / cols_));
    return apart <= extrapolationReach;
  }
  return false;
}

float GuidedFill::sameColourValue(const float* disparity, const int32_t* candidates, std::size_t i) const noexcept {
  // Only sources of the pixel's own colour: never one from across a colour
  // edge.  Values of one surface blend, nearer sources weighing more, so
  // that a slanted surface is followed; values of several surfaces leave
  // the farther, as for a hidden pixel: most gaps are beside a nearer
  // object's edge.
  int32_t sameColoured[4] = {-1, -1, -1, -1};
  int n = 0;
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -lowest;
  float weighted = 0;
  float weights = 0;
  const int x = static_cast<int>(i % static_cast<std::size_t>(cols_));
  const int y = static_cast<int>(i / static_cast<std::size_t>(cols_));
  for (int k = 0; k < 4; ++k) {
    const int32_t candidate = candidates[k];
    if (candidate < 0 || distance(i, static_cast<std::size_t>(candidate)) > sameColourInSums) {
      continue;
    }
    sameColoured[n++] = candidate;
    const float value = disparity[candidate];
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    const int apart = std::abs(candidate % cols_ - x) + std::abs(candidate / cols_ - y);
    const float weight = 1.0f / static_cast<float>(apart);
    weighted += weight * value;
    weights += weight;
  }
  if (n == 0) {
    return none;
  }
  return highest - lowest <= oneSurface ? weighted / weights : hiddenValue(disparity, sameColoured);
}

bool GuidedFill::inShadow(int x, int nearerX, float farther, float nearer) noexcept {
  // A surface d pixels nearer than the one behind it hides the d pixels
  // left of its edge from the right camera.
  return nearer - farther >= depthStep && static_cast<float>(nearerX - x) <= nearer - farther + 1.0f;
}

float GuidedFill::hiddenValue(const float* disparity, const int32_t* candidates) noexcept {
  // The hidden surface is the farther one: of the nearest values left,
  // right, above and below, the second farthest (the farthest of two), so
  // that one chance low value does not decide.  By depth order, not by
  // colour: the hidden part of a textured surface need not look like the
  // part seen.
  float values[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    if (candidates[k] < 0) {
      continue;
    }
    const float candidate = disparity[candidates[k]];
    int at = count++;
    for (; at > 0 && values[at - 1] > candidate; --at) {
      values[at] = values[at - 1];
    }
    values[at] = candidate;
  }
  return count == 0 ? none : values[count >= 3 ? 1 : 0];
}

void GuidedFill::fill(float* disparity, const uint8_t* kind, const uint8_t* colour) noexcept {
  useColour(colour);
  smoothRows(colour, 0, rows_);
  smoothColumns(0, rows_);
  // A second round lets values turn a corner, from pixels filled in the
  // first, where the first left any.
  for (bool first : {true, false}) {
    takeSources(disparity, 0, rows_);
    findSourcesAbove(0, cols_, rows_);
    const int unfilled = fillRows(disparity, kind, first, 0, rows_, 0);
    if (!first || !anotherRound(unfilled)) {
      break;
    }
  }
}

}  // namespace brimlet
