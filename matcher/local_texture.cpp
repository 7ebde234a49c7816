#include "matcher/local_texture.h"

#include <algorithm>

#include "matcher/matcher_kernels.h"

namespace brimlet {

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
// The horizontal gradients within a window.
constexpr uint32_t gradientsAcross = (2 * censusRadiusX - 1) * (2 * censusRadiusY + 1);

}  // namespace

LocalTexture::LocalTexture(int rows, int cols) : rows_(rows), cols_(cols), evidence_(static_cast<std::size_t>(rows) * cols) {
  for (int part = 0; part < 2; ++part) {
    gradients_[part].resize(static_cast<std::size_t>(2) * cols);
  }
}

std::size_t LocalTexture::bufferBytes() const noexcept {
  return (gradients_[0].size() + gradients_[1].size()) * sizeof(uint32_t) + evidence_.size();
}

void LocalTexture::addAcross(const uint8_t* grey, std::ptrdiff_t stride, int row, int sign, int part) noexcept {
  // The image's edge rows repeat beyond it; the grey rows repeat their
  // edge pixels beyond either end.
  const uint8_t* current = grey + std::clamp(row, 0, rows_ - 1) * stride;
  uint32_t* across = gradients_[part].data();
  for (int x = 0; x < cols_; ++x) {
    const int g = current[x + 1] - current[x - 1];
    // Unsigned arithmetic wraps back exactly when a row is taken away.
    across[x] += static_cast<uint32_t>(sign) * static_cast<uint32_t>(g * g);
  }
}

void LocalTexture::addDown(const uint8_t* grey, std::ptrdiff_t stride, int row, int sign, int part) noexcept {
  const uint8_t* above = grey + std::clamp(row - 1, 0, rows_ - 1) * stride;
  const uint8_t* below = grey + std::clamp(row + 1, 0, rows_ - 1) * stride;
  uint32_t* down = gradients_[part].data() + cols_;
  for (int x = 0; x < cols_; ++x) {
    const int g = below[x] - above[x];
    down[x] += static_cast<uint32_t>(sign) * static_cast<uint32_t>(g * g);
  }
}

void LocalTexture::measure(const uint8_t* grey, std::ptrdiff_t stride, int first, int end, int part) noexcept {
  // Only gradients whose two pixels are both in the census window count:
  // an edge just outside it changes none of its census bits, and a window
  // that meets one at its rim cannot tell a shift towards it from none.
  // Across: the window's rows, its columns but the outer two; down: its
  // rows but the outer two, all its columns.  Column sums over those rows,
  // moved down one row at a time; then each row's sums along those
  // columns.
  constexpr int downRadiusY = censusRadiusY - 1;
  constexpr int acrossRadiusX = censusRadiusX - 1;
  std::fill(gradients_[part].begin(), gradients_[part].end(), 0u);
  for (int row = first - censusRadiusY; row <= first + censusRadiusY; ++row) {
    addAcross(grey, stride, row, 1, part);
  }
  for (int row = first - downRadiusY; row <= first + downRadiusY; ++row) {
    addDown(grey, stride, row, 1, part);
  }
  const uint32_t* across = gradients_[part].data();
  const uint32_t* down = across + cols_;
  // Beyond the image the edge column's sums repeat.
  auto acrossAt = [&](int x) { return across[std::clamp(x, 0, cols_ - 1)]; };
  auto downAt = [&](int x) { return down[std::clamp(x, 0, cols_ - 1)]; };
  for (int y = first; y < end; ++y) {
    if (y > first) {
      addAcross(grey, stride, y + censusRadiusY, 1, part);
      addAcross(grey, stride, y - 1 - censusRadiusY, -1, part);
      addDown(grey, stride, y + downRadiusY, 1, part);
      addDown(grey, stride, y - 1 - downRadiusY, -1, part);
    }
    uint8_t* evidence = evidence_.data() + static_cast<std::size_t>(y) * cols_;
    uint32_t sumAcross = 0;
    uint32_t sumDown = 0;
    for (int x = -censusRadiusX; x < censusRadiusX; ++x) {
      sumAcross += x >= -acrossRadiusX ? acrossAt(x) : 0u;
      sumDown += downAt(x);
    }
    for (int x = 0; x < cols_; ++x) {
      sumAcross += acrossAt(x + acrossRadiusX);
      sumDown += downAt(x + censusRadiusX);
      // Integer arithmetic only: the same on every processor.  Divisions
      // by constants are multiplications; the one by sumDown is taken only
      // where it matters (and all fits 32 bits: sumAcross is at most
      // 49 x 255^2).
      const uint32_t mean = sumAcross / gradientsAcross;
      const uint32_t noise = mean <= noiseGradient ? 0 : std::min(mean - noiseGradient, fullGradient - noiseGradient);
      const uint32_t fromNoise = noise * fullEvidence / (fullGradient - noiseGradient);
      const uint32_t steep = sumAcross * steepness;
      uint32_t fromShape = fullEvidence;
      if (fromNoise != 0 && steep < sumDown) {
        fromShape = steep * fullEvidence / sumDown;
      }
      evidence[x] = static_cast<uint8_t>(fromNoise * fromShape / fullEvidence);
      sumAcross -= acrossAt(x - acrossRadiusX);
      sumDown -= downAt(x - censusRadiusX);
    }
  }
}

}  // namespace brimlet
