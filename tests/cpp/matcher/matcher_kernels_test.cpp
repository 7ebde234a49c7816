// Every vector kernel set against the plain reference, function by function,
// on random and adversarial inputs: equal costs everywhere, saturating
// costs, widths that are not a multiple of the vector, one-pixel-wide rows,
// and ranges wider than the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

struct Shape {
  int cols;
  int disparities;
};

// 1-pixel rows, widths around the 16-pixel census block and the vectors,
// ranges wider than the row, the largest range.
const Shape shapes[] = {{1, 1}, {1, 64}, {5, 16}, {16, 32}, {17, 33}, {31, 100}, {100, 37}, {160, 32}, {320, 64},
                        {40, 256}, {3, 256}};

enum class Fill { random, equal, saturating };
const Fill fills[] = {Fill::random, Fill::equal, Fill::saturating};

std::vector<const MatcherKernels*> vectorKernels() {
  std::vector<const MatcherKernels*> sets = supportedMatcherKernels();
  sets.erase(sets.begin());  // the reference
  return sets;
}

int strideFor(const MatcherKernels& kernels, int disparities) {
  return (disparities + kernels.lanes - 1) / kernels.lanes * kernels.lanes;
}

std::string describe(const MatcherKernels& kernels, const Shape& shape, Fill fill) {
  return std::string(kernels.name) + " cols " + std::to_string(shape.cols) + " disparities " +
         std::to_string(shape.disparities) + " fill " + std::to_string(static_cast<int>(fill));
}

TEST(MatcherKernelsTest, ThereIsAVectorSetWhereTheBuildHasOne) {
#if defined(__aarch64__)
  EXPECT_FALSE(vectorKernels().empty());
#elif defined(__x86_64__)
  // Every x86-64 processor with AVX2 runs one; older ones (or an emulated
  // one) only the reference.
  __builtin_cpu_init();
  EXPECT_EQ(!vectorKernels().empty(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"));
#endif
  EXPECT_STREQ(supportedMatcherKernels().front()->name, "reference");
  // For scripts/test-arm64.sh: the sets every test here compares.
  std::string names;
  for (const MatcherKernels* kernels : supportedMatcherKernels()) {
    names += names.empty() ? kernels->name : std::string(" ") + kernels->name;
  }
  std::printf("matcher kernels run: %s\n", names.c_str());
}

TEST(MatcherKernelsTest, CensusMatchesTheReference) {
  std::mt19937 random(7);
  for (const MatcherKernels* kernels : vectorKernels()) {
    for (const Shape& shape : shapes) {
      for (Fill fill : fills) {
        const int padded = shape.cols + 2 * censusRadiusX;
        std::vector<std::vector<uint8_t>> rows(2 * censusRadiusY + 1, std::vector<uint8_t>(padded));
        const uint8_t* rowStarts[2 * censusRadiusY + 1];
        for (std::size_t r = 0; r < rows.size(); ++r) {
          for (uint8_t& value : rows[r]) {
            value = fill == Fill::random ? static_cast<uint8_t>(random()) : fill == Fill::equal ? 128 : (random() & 1) * 255;
          }
          rowStarts[r] = rows[r].data() + censusRadiusX;
        }
        for (int margin = 0; margin <= mostCensusMargin; ++margin) {
          std::vector<uint64_t> expected(shape.cols);
          std::vector<uint64_t> actual(shape.cols, 1);
          referenceMatcherKernels().census(rowStarts, shape.cols, margin, expected.data());
          kernels->census(rowStarts, shape.cols, margin, actual.data());
          EXPECT_EQ(expected, actual) << describe(*kernels, shape, fill) << " margin " << margin;
        }
      }
    }
  }
}

TEST(MatcherKernelsTest, TheCensusWindowIsNineWideAndSevenHigh) {
  // One neighbour of pixel 20 darker than the rest, at each offset of a
  // 9 x 7 window in turn (written out here, not from the matcher's
  // constants): exactly its bit is set, neighbours numbered row by row,
  // the centre skipped.  A narrower or shorter window misses the outer ones.
  constexpr int width = 9;
  constexpr int height = 7;
  constexpr int cols = 40;
  constexpr int at = 20;
  for (const MatcherKernels* kernels : supportedMatcherKernels()) {
    int bit = 0;
    for (int dy = 0; dy < height; ++dy) {
      for (int dx = 0; dx < width; ++dx) {
        if (dy == height / 2 && dx == width / 2) {
          continue;
        }
        std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(cols + width, 100));
        rows[dy][width / 2 + at + dx - width / 2] = 50;
        const uint8_t* rowStarts[height];
        for (int r = 0; r < height; ++r) {
          rowStarts[r] = rows[r].data() + width / 2;
        }
        std::vector<uint64_t> census(cols);
        kernels->census(rowStarts, cols, mostCensusMargin, census.data());
        EXPECT_EQ(census[at], uint64_t{1} << bit) << kernels->name << " dy " << dy << " dx " << dx;
        ++bit;
      }
    }
    EXPECT_EQ(bit, 62);
  }
}

TEST(MatcherKernelsTest, ANeighbourCountsAsDarkerOnlyBeyondTheMargin) {
  // Pixel 20 at 100, one neighbour darker by 0 .. 5 levels: its bit is set
  // only when it is darker by more than the margin.
  constexpr int cols = 40;
  for (const MatcherKernels* kernels : supportedMatcherKernels()) {
    for (int margin = 0; margin <= mostCensusMargin; ++margin) {
      for (int darker = 0; darker <= 5; ++darker) {
        std::vector<std::vector<uint8_t>> rows(2 * censusRadiusY + 1, std::vector<uint8_t>(cols + 2 * censusRadiusX, 100));
        rows[0][censusRadiusX + 20 - censusRadiusX] = static_cast<uint8_t>(100 - darker);
        const uint8_t* rowStarts[2 * censusRadiusY + 1];
        for (std::size_t r = 0; r < rows.size(); ++r) {
          rowStarts[r] = rows[r].data() + censusRadiusX;
        }
        std::vector<uint64_t> census(cols);
        kernels->census(rowStarts, cols, margin, census.data());
        EXPECT_EQ(census[20], darker > margin ? uint64_t{1} : uint64_t{0})
            << kernels->name << " margin " << margin << " darker by " << darker;
      }
    }
  }
}

TEST(MatcherKernelsTest, CostsMatchTheReference) {
  std::mt19937_64 random(11);
  for (const MatcherKernels* kernels : vectorKernels()) {
    for (const Shape& shape : shapes) {
      for (Fill fill : fills) {
        const int stride = strideFor(*kernels, shape.disparities);
        std::vector<uint64_t> left(shape.cols);
        std::vector<uint64_t> right(shape.cols + stride);
        for (uint64_t& c : left) {
          c = fill == Fill::random ? random() : fill == Fill::equal ? 0x5555 : 0;
        }
        for (uint64_t& c : right) {
          c = fill == Fill::random ? random() : fill == Fill::equal ? 0x5555 : ~uint64_t{0};
        }
        std::vector<uint8_t> expected(static_cast<std::size_t>(shape.cols) * stride);
        std::vector<uint8_t> actual(expected.size(), 1);
        referenceMatcherKernels().cost(left.data(), right.data(), shape.cols, shape.disparities, stride,
                                       expected.data());
        kernels->cost(left.data(), right.data(), shape.cols, shape.disparities, stride, actual.data());
        EXPECT_EQ(expected, actual) << describe(*kernels, shape, fill);
      }
    }
  }
}

// Costs of one row as the cost kernel leaves them: lanes past the range at
// 255, the others from `fill` (saturating: the largest census costs and
// random ones up to 254 too).
std::vector<uint8_t> costRow(std::mt19937& random, const Shape& shape, int stride, Fill fill) {
  std::vector<uint8_t> costs(static_cast<std::size_t>(shape.cols) * stride);
  for (int x = 0; x < shape.cols; ++x) {
    for (int d = 0; d < stride; ++d) {
      uint8_t cost = impossibleCost;
      if (d < shape.disparities) {
        cost = fill == Fill::random ? random() % 63 : fill == Fill::equal ? 20 : 62 + random() % 193;
      }
      costs[static_cast<std::size_t>(x) * stride + d] = cost;
    }
  }
  return costs;
}

// P2 of each step of a row: random from P1 to the largest the matcher
// uses, so that every size occurs, or all the same.
std::vector<uint8_t> largePenalties(std::mt19937& random, int cols, Fill fill) {
  std::vector<uint8_t> large(cols);
  for (uint8_t& value : large) {
    value = fill == Fill::equal ? 120 : static_cast<uint8_t>(10 + random() % 111);
  }
  return large;
}

constexpr int smallPenalty = 10;

TEST(MatcherKernelsTest, PathsAlongTheRowMatchTheReference) {
  std::mt19937 random(13);
  for (const MatcherKernels* kernels : vectorKernels()) {
    for (const Shape& shape : shapes) {
      for (Fill fill : fills) {
        for (int step : {leftToRight, rightToLeft}) {
          const int stride = strideFor(*kernels, shape.disparities);
          const std::vector<uint8_t> costs = costRow(random, shape, stride, fill);
          const std::vector<uint8_t> large = largePenalties(random, shape.cols, fill);
          std::vector<uint16_t> expected(costs.size());
          for (uint16_t& s : expected) {
            s = static_cast<uint16_t>(random() % 1000);
          }
          std::vector<uint16_t> actual = expected;
          const bool add = step == leftToRight;
          referenceMatcherKernels().alongRow(costs.data(), smallPenalty, large.data(), shape.cols, stride, step,
                                             expected.data(), add);
          kernels->alongRow(costs.data(), smallPenalty, large.data(), shape.cols, stride, step, actual.data(), add);
          EXPECT_EQ(expected, actual) << describe(*kernels, shape, fill) << " step " << step;
        }
      }
    }
  }
}

TEST(MatcherKernelsTest, PathsOfARowMatchTheReference) {
  std::mt19937 random(17);
  for (const MatcherKernels* kernels : vectorKernels()) {
    for (const Shape& shape : shapes) {
      for (Fill fill : fills) {
        // Both directions, each with and without the diagonal paths; sums
        // alone, sums with a stored path added, or the paths alone.
        for (int variant = 0; variant < 12; ++variant) {
          const int step = variant % 2 == 0 ? leftToRight : rightToLeft;
          const bool diagonals = variant % 4 < 2;
          enum Output { sumsOnly, withStoredPath, pathsOnly };
          const Output output = static_cast<Output>(variant / 4);
          const int stride = strideFor(*kernels, shape.disparities);
          const std::size_t plane = static_cast<std::size_t>(shape.cols + 2) * stride;
          // Three rows: the first starts the paths (all-zero previous
          // planes), the others continue them.
          std::vector<uint8_t> paths[2] = {std::vector<uint8_t>(3 * plane), std::vector<uint8_t>(3 * plane)};
          std::vector<uint8_t> mins[2] = {std::vector<uint8_t>(3 * (shape.cols + 2)),
                                          std::vector<uint8_t>(3 * (shape.cols + 2))};
          std::vector<uint8_t> otherPaths = paths[1];
          std::vector<uint8_t> otherMins = mins[1];
          for (int y = 0; y < 3; ++y) {
            const std::vector<uint8_t> costs = costRow(random, shape, stride, fill);
            std::vector<uint8_t> large[rowPathCount];
            RowPenalties penalties{smallPenalty, {}};
            for (int p = 0; p < rowPathCount; ++p) {
              large[p] = largePenalties(random, shape.cols, fill);
              penalties.large[p] = large[p].data();
            }
            // Row 0 adds nothing, row 1 adds another row's sums, row 2 its
            // own.
            std::vector<uint16_t> expected(static_cast<std::size_t>(shape.cols) * stride, 7);
            std::vector<uint16_t> earlier(expected.size());
            for (uint16_t& value : earlier) {
              value = static_cast<uint16_t>(random() % 1000);
            }
            std::vector<uint16_t> actual = expected;
            const uint16_t* expectedAddTo = y == 0 ? nullptr : y == 1 ? earlier.data() : expected.data();
            const uint16_t* actualAddTo = y == 0 ? nullptr : y == 1 ? earlier.data() : actual.data();
            // A stored path as a pass leaves it: real disparities at most
            // 62 + P2, the rest 255, the pixels either side zero.
            std::vector<uint8_t> stored(plane, 0);
            for (int x = 0; x < shape.cols; ++x) {
              for (int d = 0; d < stride; ++d) {
                stored[(x + 1) * static_cast<std::size_t>(stride) + d] =
                    d < shape.disparities ? static_cast<uint8_t>(random() % 183) : 255;
              }
            }
            const uint8_t* addPath = output == withStoredPath ? stored.data() : nullptr;
            uint16_t* expectedSums = output == pathsOnly ? nullptr : expected.data();
            uint16_t* actualSums = output == pathsOnly ? nullptr : actual.data();
            referenceMatcherKernels().row({costs.data(), penalties, paths[0].data(), mins[0].data(),
                                           paths[1].data(), mins[1].data(), shape.cols, stride, step, diagonals,
                                           expectedAddTo, expectedSums, addPath});
            kernels->row({costs.data(), penalties, paths[0].data(), mins[0].data(), otherPaths.data(),
                          otherMins.data(), shape.cols, stride, step, diagonals, actualAddTo, actualSums, addPath});
            const std::string what = describe(*kernels, shape, fill) + " row " + std::to_string(y) + " step " +
                                     std::to_string(step) + (diagonals ? " diagonals" : "") + " output " +
                                     std::to_string(output);
            EXPECT_EQ(expected, actual) << what;
            EXPECT_EQ(paths[1], otherPaths) << what;
            EXPECT_EQ(mins[1], otherMins) << what;
            std::swap(paths[0], paths[1]);
            std::swap(mins[0], mins[1]);
          }
        }
      }
    }
  }
}

TEST(MatcherKernelsTest, SumsAndWinnersMatchTheReference) {
  std::mt19937 random(19);
  for (const MatcherKernels* kernels : vectorKernels()) {
    for (const Shape& shape : shapes) {
      for (Fill fill : fills) {
        const int stride = strideFor(*kernels, shape.disparities);
        // As the aggregation leaves them: up to eight paths, impossible ones at
        // 255 each, real ones at most 62 + P2 each.
        std::vector<uint16_t> sums(static_cast<std::size_t>(shape.cols) * stride);
        std::vector<uint16_t> more(sums.size());
        for (int x = 0; x < shape.cols; ++x) {
          for (int d = 0; d < stride; ++d) {
            const bool real = d < shape.disparities;
            const std::size_t i = static_cast<std::size_t>(x) * stride + d;
            sums[i] = real ? (fill == Fill::random ? random() % 700 : fill == Fill::equal ? 300 : 728) : 4 * 255;
            more[i] = real ? (fill == Fill::random ? random() % 700 : fill == Fill::equal ? 300 : 728) : 4 * 255;
          }
        }
        std::vector<uint16_t> expectedSums = sums;
        referenceMatcherKernels().addSums(expectedSums.data(), more.data(), sums.size());
        kernels->addSums(sums.data(), more.data(), sums.size());
        EXPECT_EQ(expectedSums, sums) << describe(*kernels, shape, fill);
        std::vector<uint16_t> expectedLeft(shape.cols), expectedSecond(shape.cols), expectedRight(shape.cols),
            actualLeft(shape.cols, 999), actualSecond(shape.cols, 999), actualRight(shape.cols, 999),
            scratch(2 * (shape.cols + stride));
        referenceMatcherKernels().best(expectedSums.data(), shape.cols, shape.disparities, stride,
                                       expectedLeft.data(), expectedSecond.data(), expectedRight.data(),
                                       scratch.data());
        kernels->best(sums.data(), shape.cols, shape.disparities, stride, actualLeft.data(), actualSecond.data(),
                      actualRight.data(), scratch.data());
        EXPECT_EQ(expectedLeft, actualLeft) << describe(*kernels, shape, fill);
        EXPECT_EQ(expectedSecond, actualSecond) << describe(*kernels, shape, fill);
        EXPECT_EQ(expectedRight, actualRight) << describe(*kernels, shape, fill);
      }
    }
  }
}

}  // namespace
}  // namespace brimlet
