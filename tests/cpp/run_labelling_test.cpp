// The run-based labelling against a flood fill over pixels, on masks made
// to break it: diagonals only, spirals, combs that merge late, every border,
// one-pixel-wide images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "blobs/run_labelling.h"

namespace {

using brimlet::RegionStats;

// One byte per pixel in row-major order; nonzero means set.
struct Mask {
  std::string name;
  int rows, cols;
  std::vector<uint8_t> bits;
};

// A straightforward 8-connected flood fill, regions in the raster order of
// their first pixels.
std::vector<RegionStats> floodFill(const Mask& m) {
  // A pixel is marked when pushed, not when popped, so each enters the stack once and is counted
  // once.
  std::vector<int> seen(m.bits.size(), 0);
  std::vector<RegionStats> regions;
  std::vector<int> stack;
  // Seeds are taken in raster order, so regions come out ordered by their first pixel.
  for (int start = 0; start < m.rows * m.cols; ++start) {
    if (m.bits[start] == 0 || seen[start] != 0) {
      continue;
    }
    // The seed's row and column open the bounding box and its raster index is kept for comparison.
    RegionStats s{0, 0, 0, start / m.cols, start % m.cols, start / m.cols, start % m.cols, start};
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int row = p / m.cols;
      const int col = p % m.cols;
      s.area += 1;
      s.sumRow += row;
      s.sumCol += col;
      s.top = std::min(s.top, row);
      s.bottom = std::max(s.bottom, row);
      s.left = std::min(s.left, col);
      s.right = std::max(s.right, col);
      // All eight neighbours are visited, diagonals included; the centre is already marked and so
      // skipped.
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = row + dr;
          const int c = col + dc;
          if (r >= 0 && r < m.rows && c >= 0 && c < m.cols && m.bits[r * m.cols + c] != 0 &&
              seen[r * m.cols + c] == 0) {
            seen[r * m.cols + c] = 1;
            stack.push_back(r * m.cols + c);
          }
        }
      }
    }
    regions.push_back(s);
  }
  return regions;
}

// The predicate also gets the size so shapes can refer to the last row or column; the lambdas
// below capture nothing and convert to this function pointer.
Mask drawn(std::string name, int rows, int cols, bool (*set)(int row, int col, int rows, int cols)) {
  Mask m{std::move(name), rows, cols, std::vector<uint8_t>(static_cast<std::size_t>(rows) * cols)};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      m.bits[r * cols + c] = set(r, c, rows, cols) ? 1 : 0;
    }
  }
  return m;
}

// A square spiral path one pixel wide, with a one-pixel gap to itself.
Mask spiral(int side) {
  Mask m{"spiral", side, side, std::vector<uint8_t>(static_cast<std::size_t>(side) * side)};
  // Each pass draws a ring's top row, right column, bottom row when three or more rows remain, and
  // left column from two below the top, leaving one pixel clear under the top-left corner; the
  // next ring starts two further in.
  int top = 0, left = 0, bottom = side - 1, right = side - 1;
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) m.bits[top * side + c] = 1;
    for (int r = top; r <= bottom; ++r) m.bits[r * side + right] = 1;
    if (bottom - top >= 2) {
      for (int c = left; c <= right; ++c) m.bits[bottom * side + c] = 1;
    }
    if (right - left >= 2) {
      for (int r = top + 2; r <= bottom; ++r) m.bits[r * side + left] = 1;
    }
    top += 2;
    left += 2;
    bottom -= 2;
    right -= 2;
    if (top <= bottom) {
      // E.g. side 41: after the first ring, (2, 1) joins the left column's top at (2, 0) to the
      // next ring's top row at (2, 2).
      m.bits[top * side + left - 1] = 1;  // the turn inwards
    }
  }
  return m;
}

Mask randomMask(int rows, int cols, unsigned percent, unsigned seed) {
  // Seeded, so each seed gives the same mask every run; each pixel is set with roughly a percent
  // chance.
  std::mt19937 random(seed);
  Mask m{"random " + std::to_string(percent) + "%", rows, cols, std::vector<uint8_t>(static_cast<std::size_t>(rows) * cols)};
  for (uint8_t& bit : m.bits) {
    bit = random() % 100 < percent ? 1 : 0;
  }
  return m;
}

std::vector<Mask> masks() {
  std::vector<Mask> all;
  // Single pixels touching only at corners: one region under 8-connectivity.
  all.push_back(drawn("checkerboard", 31, 37, [](int r, int c, int, int) { return (r + c) % 2 == 0; }));
  // Isolated pixels, the most regions a mask can have.
  all.push_back(drawn("dots", 33, 35, [](int r, int c, int, int) { return r % 2 == 0 && c % 2 == 0; }));
  // Diagonal lines both ways, which join only corner to corner.
  all.push_back(drawn("diagonals", 40, 50, [](int r, int c, int, int) { return (r + c) % 5 == 0 || (r - c + 50) % 7 == 0; }));
  // Teeth joined only by the last row: every merge comes late.
  all.push_back(drawn("comb", 30, 41, [](int r, int c, int rows, int) { return c % 2 == 0 || r == rows - 1; }));
  // Joined by the first row instead, so the teeth already meet where the scan starts.
  all.push_back(drawn("upside-down comb", 30, 41, [](int r, int c, int, int) { return c % 2 == 0 || r == 0; }));
  // A W: runs that meet from both sides of a gap.
  all.push_back(drawn("zigzag", 20, 60, [](int r, int c, int, int) { return (c % 20 < 10 ? c % 10 : 9 - c % 10) * 2 == r; }));
  // One blob on every border.
  all.push_back(drawn("frame", 25, 30, [](int r, int c, int rows, int cols) { return r == 0 || c == 0 || r == rows - 1 || c == cols - 1; }));
  all.push_back(drawn("full", 17, 19, [](int, int, int, int) { return true; }));
  all.push_back(drawn("empty", 17, 19, [](int, int, int, int) { return false; }));
  all.push_back(spiral(41));
  // Degenerate sizes: a single pixel, a single row, a single column.
  all.push_back(drawn("1 x 1 set", 1, 1, [](int, int, int, int) { return true; }));
  all.push_back(drawn("1 x 1 clear", 1, 1, [](int, int, int, int) { return false; }));
  all.push_back(drawn("1 x N", 1, 77, [](int, int c, int, int) { return c % 3 != 1; }));
  all.push_back(drawn("N x 1", 77, 1, [](int r, int, int, int) { return r % 3 != 1; }));
  // Set and clear stretches of r + 3 columns alternate, so run boundaries move on every row; row 0
  // sets columns 0 to 2, 6 to 8 and so on.
  all.push_back(drawn("runs across 8-byte words", 9, 70, [](int r, int c, int, int) { return (c / (r + 3)) % 2 == 0; }));
  // The seed equals the percentage, giving densities from sparse to nearly full.
  for (unsigned percent : {5u, 30u, 50u, 60u, 90u}) {
    all.push_back(randomMask(64, 80, percent, percent));
  }
  // One full 240 x 320 frame.
  all.push_back(randomMask(240, 320, 45, 3));
  return all;
}

TEST(RunLabellingTest, EqualsAFloodFillOnAdversarialMasks) {
  for (const Mask& m : masks()) {
    const std::vector<RegionStats> expected = floodFill(m);
    brimlet::RunLabelling labelling(m.rows, m.cols);
    const int count = labelling.label(m.bits.data());
    // The count must match before regions are compared index by index, which requires the same
    // raster order of first pixels as the flood fill.
    ASSERT_EQ(count, static_cast<int>(expected.size())) << m.name;
    // The labelling must stay within the number of regions it reports it can hold.
    ASSERT_LE(count, labelling.maxRegions()) << m.name;
    for (int i = 0; i < count; ++i) {
      const RegionStats& got = labelling.regions()[i];
      const RegionStats& want = expected[i];
      EXPECT_EQ(got.first, want.first) << m.name << " region " << i;
      EXPECT_EQ(got.area, want.area) << m.name << " region " << i;
      EXPECT_EQ(got.sumRow, want.sumRow) << m.name << " region " << i;
      EXPECT_EQ(got.sumCol, want.sumCol) << m.name << " region " << i;
      EXPECT_EQ(got.top, want.top) << m.name << " region " << i;
      EXPECT_EQ(got.left, want.left) << m.name << " region " << i;
      EXPECT_EQ(got.bottom, want.bottom) << m.name << " region " << i;
      EXPECT_EQ(got.right, want.right) << m.name << " region " << i;
    }
  }
}

TEST(RunLabellingTest, ALabellingIsReusedFromFrameToFrame) {
  // The same labelling over different masks: nothing of one frame stays.
  brimlet::RunLabelling labelling(64, 80);
  // Densities 20, 32, 44, 56, 68 and 80 percent for seeds 0 to 5.
  for (unsigned seed = 0; seed < 6; ++seed) {
    const Mask m = randomMask(64, 80, 20 + 12 * seed, seed);
    const std::vector<RegionStats> expected = floodFill(m);
    // Any stats left from the previous frame would show in the areas or column sums.
    ASSERT_EQ(labelling.label(m.bits.data()), static_cast<int>(expected.size())) << m.name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(labelling.regions()[i].area, expected[i].area) << m.name << " region " << i;
      ASSERT_EQ(labelling.regions()[i].sumCol, expected[i].sumCol) << m.name << " region " << i;
    }
  }
}

}  // namespace
