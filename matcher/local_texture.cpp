#include "matcher/local_texture.h"

#include <algorithm>

#include "matcher/matcher_kernels.h"

namespace brimlet {

LocalTexture::LocalTexture(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      variances_(static_cast<std::size_t>(rows) * cols),
      evidence_(static_cast<std::size_t>(rows) * cols) {
  for (int part = 0; part < 2; ++part) {
    gradients_[part].resize(static_cast<std::size_t>(2) * cols);
    columns_[part].resize(static_cast<std::size_t>(2) * cols);
    prefix_[part].resize(static_cast<std::size_t>(2) * (cols + 2 * censusRadiusX + 1));
  }
}

std::size_t LocalTexture::bufferBytes() const noexcept {
  return (columns_[0].size() + prefix_[0].size() + columns_[1].size() + prefix_[1].size() + variances_.size() +
          gradients_[0].size() + gradients_[1].size()) *
             sizeof(uint32_t) +
         evidence_.size();
}

void LocalTexture::measure(const uint8_t* grey, std::ptrdiff_t stride, int first, int end, int part) noexcept {
  // Column sums of grey and grey squared over the window's rows, moved down
  // one row at a time; then each row's sums along the window's columns.
  std::vector<uint32_t>& columns = columns_[part];
  uint32_t* sums = columns.data();
  uint32_t* squares = columns.data() + cols_;
  std::fill(columns.begin(), columns.end(), 0u);
  auto rowOf = [&](int y) { return grey + std::clamp(y, 0, rows_ - 1) * stride; };
  auto add = [&](int y, int sign) {
    const uint8_t* row = rowOf(y);
    for (int x = 0; x < cols_; ++x) {
      const uint32_t g = row[x];
      sums[x] += static_cast<uint32_t>(sign) * g;
      squares[x] += static_cast<uint32_t>(sign) * g * g;
    }
  };
  for (int y = first - censusRadiusY; y <= first + censusRadiusY; ++y) {
    add(y, 1);
  }
  constexpr int width = 2 * censusRadiusX + 1;
  static_assert(width * (2 * censusRadiusY + 1) == windowPixels, "the census window");
  uint32_t* sumBefore = prefix_[part].data();
  uint32_t* squareBefore = prefix_[part].data() + cols_ + width;
  for (int y = first; y < end; ++y) {
    if (y > first) {
      add(y + censusRadiusY, 1);
      add(y - 1 - censusRadiusY, -1);  // unsigned arithmetic wraps back exactly
    }
    // Prefix sums along the row, the edge columns repeated; then each
    // window's sums as a difference, in a loop the compiler vectorises.
    uint32_t sum = 0;
    uint32_t square = 0;
    for (int i = 0; i < cols_ + width; ++i) {
      sumBefore[i] = sum;
      squareBefore[i] = square;
      const int x = std::clamp(i - censusRadiusX, 0, cols_ - 1);
      sum += sums[x];
      square += squares[x];
    }
    uint32_t* variances = variances_.data() + static_cast<std::size_t>(y) * cols_;
    for (int x = 0; x < cols_; ++x) {
      // At most 63 x 63 x 65025 and 16065 squared: both fit 32 bits, and
      // the difference is never negative.
      const uint32_t sum = sumBefore[x + width] - sumBefore[x];
      const uint32_t square = squareBefore[x + width] - squareBefore[x];
      variances[x] = windowPixels * square - sum * sum;
    }
    measureEvidence(grey, stride, y, part);
  }
}

namespace {

// The mean squared horizontal gradient (I(x+1) - I(x-1)) of a window at
// which its costs begin to count, and from which they count fully: sensor
// noise of 1.4 grey levels gives about 4, of 3 levels 18; a photograph's
// texture tens to thousands.
constexpr uint32_t noiseGradient = 6;
constexpr uint32_t fullGradient = 32;
// Horizontal against vertical gradient energy: an edge steeper than about
// 27 degrees from the horizontal (4 tan^2 >= 1) fixes a horizontal shift fully.
constexpr uint32_t steepness = 4;

}  // namespace

void LocalTexture::measureEvidence(const uint8_t* grey, std::ptrdiff_t stride, int y, int part) noexcept {
  // The window's sums of squared gradients, across (gx) and down (gy),
  // from column sums over its rows; the image's edge repeated.
  uint32_t* across = gradients_[part].data();
  uint32_t* down = gradients_[part].data() + cols_;
  std::fill(across, across + 2 * static_cast<std::size_t>(cols_), 0u);
  auto rowOf = [&](int row) { return grey + std::clamp(row, 0, rows_ - 1) * stride; };
  for (int row = y - censusRadiusY; row <= y + censusRadiusY; ++row) {
    const uint8_t* current = rowOf(row);
    const uint8_t* above = rowOf(row - 1);
    const uint8_t* below = rowOf(row + 1);
    for (int x = 0; x < cols_; ++x) {
      // The grey rows repeat their edge pixels beyond either end .
      const int gx = current[x + 1] - current[x - 1];
      const int gy = below[x] - above[x];
      across[x] += static_cast<uint32_t>(gx * gx);
      down[x] += static_cast<uint32_t>(gy * gy);
    }
  }
  uint8_t* evidence = evidence_.data() + static_cast<std::size_t>(y) * cols_;
  uint32_t sumAcross = 0;
  uint32_t sumDown = 0;
  for (int x = -censusRadiusX; x < censusRadiusX; ++x) {
    sumAcross += across[std::clamp(x, 0, cols_ - 1)];
    sumDown += down[std::clamp(x, 0, cols_ - 1)];
  }
  for (int x = 0; x < cols_; ++x) {
    const int entering = std::min(x + censusRadiusX, cols_ - 1);
    sumAcross += across[entering];
    sumDown += down[entering];
    // Integer arithmetic only: the same on every processor.
    const uint32_t mean = sumAcross / windowPixels;
    const uint32_t noise = mean <= noiseGradient ? 0 : std::min(mean - noiseGradient, fullGradient - noiseGradient);
    const uint64_t fromNoise = static_cast<uint64_t>(noise) * fullEvidence / (fullGradient - noiseGradient);
    const uint64_t steep = static_cast<uint64_t>(sumAcross) * steepness;
    const uint64_t fromShape = sumDown == 0 || steep >= sumDown ? fullEvidence : steep * fullEvidence / sumDown;
    evidence[x] = static_cast<uint8_t>(fromNoise * fromShape / fullEvidence);
    const int leaving = std::max(x - censusRadiusX, 0);
    sumAcross -= across[leaving];
    sumDown -= down[leaving];
  }
}

}  // namespace brimlet
