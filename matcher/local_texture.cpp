#include "matcher/local_texture.h"

#include <algorithm>

#include "matcher/matcher_kernels.h"

namespace brimlet {

LocalTexture::LocalTexture(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      variances_(static_cast<std::size_t>(rows) * cols) {
  for (int part = 0; part < 2; ++part) {
    columns_[part].resize(static_cast<std::size_t>(2) * cols);
    prefix_[part].resize(static_cast<std::size_t>(2) * (cols + 2 * censusRadiusX + 1));
  }
}

std::size_t LocalTexture::bufferBytes() const noexcept {
  return (columns_[0].size() + prefix_[0].size() + columns_[1].size() + prefix_[1].size() + variances_.size()) *
         sizeof(uint32_t);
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
  }
}

}  // namespace brimlet
