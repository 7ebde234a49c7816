// The matcher as a whole: accuracy on rendered scenes with exact ground
// truth, the aggregation against a direct computation of its six paths,
// the same result from every kernel set, thread count and input layout, no
// allocation per match, and the refinement steps one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "matcher/disparity_matcher.h"
#include "matcher/matcher_kernels.h"
#include "tests/cpp/matcher/counting_allocator.h"
#include "tests/cpp/matcher/disparity_score.h"
#include "tests/cpp/matcher/stereo_scene.h"

namespace brimlet {
namespace {

struct SceneSize {
  int rows, cols, disparities;
};
const SceneSize sceneSizes[] = {{240, 320, 64}, {120, 160, 32}};

std::vector<float> match(DisparityMatcher& matcher, const StereoPair& pair) {
  std::vector<float> disparity(pair.truth.size());
  matcher.matchPacked(pair.left.data(), pair.right.data(), disparity.data());
  return disparity;
}

struct Matched {
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
};

Matched matchWithConfidence(const StereoPair& pair, int disparities) {
  DisparityMatcher matcher(pair.rows, pair.cols, disparities);
  Matched out{std::vector<float>(pair.truth.size()), std::vector<uint8_t>(pair.truth.size())};
  matcher.matchPacked(pair.left.data(), pair.right.data(), out.disparity.data(), out.confidence.data());
  return out;
}

TEST(DisparityMatcherTest, EverySceneMeetsTheAccuracyBars) {
  for (const SceneSize& size : sceneSizes) {
    for (const NamedScene& scene : makeTestScenes(BRIMLET_TEXTURE_DIR, size.rows, size.cols)) {
      const Matched out = matchWithConfidence(scene.pair, size.disparities);
      const std::size_t count = out.disparity.size();
      const DisparityScore dense = scoreDisparity(out.disparity.data(), scene.pair.truth.data(), count);
      const DisparityScore measured =
          scoreMeasured(out.disparity.data(), out.confidence.data(), scene.pair.truth.data(), count);
      EXPECT_TRUE(meetsAccuracyBars(dense, measured))
          << scene.name << " " << size.rows << "x" << size.cols << ": dense bad2_all " << dense.bad2All
          << " density " << dense.density << " mae " << dense.mae << "; measured " << measured.density
          << " % of the pixels, bad2 " << measured.bad2Out;
    }
  }
}

// The scenes where depth is most easily invented or obstacles lost, each
// with the figures it must reach at 240 x 320 (thin poles and small objects
// are too small to be seen at 120 x 160).
TEST(DisparityMatcherTest, HardScenesKeepObstaclesAndInventNothing) {
  struct Bars {
    const char* scene;
    double focusBad2;     // % bad or missing on the poles or objects
    double denseBad2;     // % bad or missing over the picture
    double measuredBad2;  // % bad among the measured pixels
  };
  const Bars bars[] = {{"poles", 30, 100, 2},
                       {"objects", 12, 5, 2},
                       {"repetitive", 100, 10, 5},
                       {"exposure", 100, 3, 2}};
  for (const NamedScene& scene : makeHardScenes(BRIMLET_TEXTURE_DIR, 240, 320)) {
    const Matched out = matchWithConfidence(scene.pair, 64);
    const std::size_t count = out.disparity.size();
    const float* truth = scene.pair.truth.data();
    if (scene.name == "textureless") {
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(std::isnan(out.disparity[i]) && out.confidence[i] == 0)
            << "pixel " << i << ": " << out.disparity[i] << ", confidence " << int{out.confidence[i]};
      }
      continue;
    }
    const Bars* bar = nullptr;
    for (const Bars& b : bars) {
      bar = scene.name == b.scene ? &b : bar;
    }
    ASSERT_NE(bar, nullptr) << scene.name;
    const DisparityScore dense = scoreDisparity(out.disparity.data(), truth, count);
    const DisparityScore measured = scoreMeasured(out.disparity.data(), out.confidence.data(), truth, count);
    EXPECT_LE(dense.bad2All, bar->denseBad2) << scene.name;
    EXPECT_LE(measured.bad2Out, bar->measuredBad2) << scene.name << " measured on " << measured.density << " %";
    if (!scene.focus.empty()) {
      std::vector<char> include(scene.focus.begin(), scene.focus.end());
      const DisparityScore focus =
          scoreDisparity(out.disparity.data(), truth, reinterpret_cast<const bool*>(include.data()), count);
      EXPECT_LE(focus.bad2All, bar->focusBad2) << scene.name;
    }
  }
}

// The scenes where a matcher measures too little or lies with confidence,
// at 240 x 320: the least share of the known pixels measured and right,
// the most measured pixels wrong, and the most wrong at confidence >= 80.
// Measured pixels are wrong at most 3 % of the time (5 % on the fence);
// the shares measured and right are where the matcher stands, a little
// below (SGBM's, from bench/depth_quality, are in bench/RESULTS.md), so
// that they do not get worse.
TEST(DisparityMatcherTest, QualityScenesMeasureWithoutConfidentLies) {
  struct Bars {
    const char* scene;
    double measuredRight;  // % of the known pixels, at least
    double measuredWrong;  // % of the measured pixels, at most
    double confidentWrong;  // % of the pixels at confidence >= 80, at most
  };
  const Bars bars[] = {{"posters", 55, 3, 1}, {"near", 70, 3, 1},   {"photometric", 58, 3, 2.5},
                       {"tiles", 85, 3, 1},   {"fence", 15, 5, 3},  {"edges", 60, 1, 1}};
  for (const NamedScene& scene : makeQualityScenes(BRIMLET_TEXTURE_DIR, 240, 320)) {
    const Bars* bar = nullptr;
    for (const Bars& b : bars) {
      bar = scene.name == b.scene ? &b : bar;
    }
    ASSERT_NE(bar, nullptr) << scene.name;
    const Matched out = matchWithConfidence(scene.pair, 64);
    long known = 0, measured = 0, right = 0, confident = 0, confidentWrong = 0;
    for (std::size_t i = 0; i < out.disparity.size(); ++i) {
      if (!std::isfinite(scene.pair.truth[i])) {
        continue;
      }
      ++known;
      if (out.confidence[i] == 0) {
        continue;
      }
      const bool isRight = std::fabs(out.disparity[i] - scene.pair.truth[i]) <= 2.0f;
      ++measured;
      right += isRight ? 1 : 0;
      if (out.confidence[i] >= 80) {
        ++confident;
        confidentWrong += isRight ? 0 : 1;
      }
    }
    ASSERT_GT(known, 0) << scene.name;
    EXPECT_GE(100.0 * right / known, bar->measuredRight) << scene.name;
    EXPECT_LE(100.0 * (measured - right) / std::max(measured, 1L), bar->measuredWrong) << scene.name;
    EXPECT_LE(100.0 * confidentWrong / std::max(confident, 1L), bar->confidentWrong) << scene.name;
  }
}

TEST(DisparityMatcherTest, TheCensusMarginFollowsTheSensorNoise) {
  // Plain patches (as the simulated camera's scene) rendered without noise,
  // with noise of two grey levels either way, and with Gaussian noise of
  // sigma 3.  (A photograph's fine grain reads as noise even without any:
  // it keeps the margin of three levels.)
  const Texture dark = plainTexture(40, 30, 20);
  const Texture light = plainTexture(220, 200, 90);
  const std::vector<ScenePlane> planes = {ScenePlane{&dark, 0, 0, 12, -1e9, -1e9, 1e9, 1e9},
                                          ScenePlane{&light, 0, 0, 12.5, 40, 30, 120, 90}};
  ViewResponse gaussian;
  gaussian.noiseSigma = 3;
  struct Case {
    StereoPair pair;
    int least, most;
  };
  const Case cases[] = {{renderScene(120, 160, planes), 0, 1},
                        {renderScene(120, 160, planes, 2), mostCensusMargin, mostCensusMargin},
                        {renderScene(120, 160, planes, gaussian), mostCensusMargin, mostCensusMargin}};
  for (const Case& c : cases) {
    DisparityMatcher matcher(120, 160, 32);
    match(matcher, c.pair);
    EXPECT_GE(matcher.censusMargin(), c.least);
    EXPECT_LE(matcher.censusMargin(), c.most);
  }
}

TEST(DisparityMatcherTest, TheLeftBandHasOutputWhereverAMatchIsPossible) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, 240, 320).front();
  DisparityMatcher matcher(240, 320, 64);
  const std::vector<float> disparity = match(matcher, scene.pair);
  // The columns OpenCV leaves empty: here the truth is at most x.
  std::vector<bool> band(disparity.size(), false);
  for (std::size_t i = 0; i < band.size(); ++i) {
    const int x = static_cast<int>(i % 320);
    band[i] = x < 64 && scene.pair.truth[i] <= x;
  }
  std::vector<char> include(band.begin(), band.end());
  const DisparityScore score = scoreDisparity(disparity.data(), scene.pair.truth.data(),
                                              reinterpret_cast<const bool*>(include.data()), disparity.size());
  ASSERT_GT(score.scored, 1000u);
  EXPECT_GE(score.density, 95.0);
  EXPECT_LE(score.bad2All, 5.0);
}

TEST(DisparityMatcherTest, SubPixelPositionsFollowASlantedPlane) {
  // A noiseless textured plane whose disparity changes by 0.06 px per
  // column: whole-pixel answers are off by 0.25 px on average.
  const Texture granite = readPpm(std::string(BRIMLET_TEXTURE_DIR) + "/granite.ppm");
  const StereoPair pair = renderScene(240, 320, {ScenePlane{&granite, 0.06, 0, 12, -1e9, -1e9, 1e9, 1e9}});
  DisparityMatcher matcher(240, 320, 64);
  const std::vector<float> disparity = match(matcher, pair);
  std::vector<char> inside(disparity.size(), 0);
  for (int y = 20; y < 220; ++y) {
    for (int x = 80; x < 300; ++x) {
      inside[static_cast<std::size_t>(y) * 320 + x] = 1;
    }
  }
  const DisparityScore score = scoreDisparity(disparity.data(), pair.truth.data(),
                                              reinterpret_cast<const bool*>(inside.data()), disparity.size());
  EXPECT_LT(score.mae, 0.15);
}

// The six paths computed directly from the reference costs, one pixel at a
// time, in the order each path runs; P1, P2 and P2's easing across a grey
// step written out here as documented, not taken from the matcher's
// constants, so that a changed penalty shows.
constexpr int documentedSmallStep = 10;
constexpr int documentedLargeStep = 120;
constexpr int documentedHalvingStep = 16;

// A path's direction: each pixel continues the path from (x - dx, y - dy).
struct PathDirection {
  int dx, dy;
};
namespace path {
constexpr PathDirection leftToRight{1, 0}, rightToLeft{-1, 0}, topToBottom{0, 1}, bottomToTop{0, -1},
    diagonalDownRight{1, 1}, diagonalDownLeft{-1, 1};
}  // namespace path

// Going down the image: along the row from the left and from the three
// pixels above; going up: along the row from the right and from the pixel
// below.
std::vector<int> directAggregation(const std::vector<uint8_t>& costs, const std::vector<uint8_t>& grey, int rows,
                                   int cols, int stride) {
  const std::size_t plane = static_cast<std::size_t>(rows) * cols;
  std::vector<int> sums(plane * stride, 0);
  for (const PathDirection direction : {path::leftToRight, path::diagonalDownRight, path::topToBottom,
                                        path::diagonalDownLeft, path::rightToLeft, path::bottomToTop}) {
    const int dx = direction.dx;
    const int dy = direction.dy;
    std::vector<int> paths(plane * stride);
    std::vector<int> mins(plane);
    for (int row = 0; row < rows; ++row) {
      const int y = dy >= 0 ? row : rows - 1 - row;
      for (int column = 0; column < cols; ++column) {
        const int x = dx >= 0 ? column : cols - 1 - column;
        const std::size_t p = static_cast<std::size_t>(y) * cols + x;
        const int px = x - dx;
        const int py = y - dy;
        const bool start = px < 0 || px >= cols || py < 0 || py >= rows;
        const std::size_t q = static_cast<std::size_t>(py) * cols + px;
        int least = 255;
        for (int d = 0; d < stride; ++d) {
          int l = costs[p * stride + d];
          if (!start) {
            const int* before = &paths[q * stride];
            const int step = std::abs(grey[p] - grey[q]);
            const int large = std::max(documentedSmallStep,
                                       documentedLargeStep * documentedHalvingStep / (documentedHalvingStep + step));
            int best = std::min(before[d], mins[q] + large);
            if (d > 0) {
              best = std::min(best, std::min(before[d - 1] + documentedSmallStep, 255));
            }
            if (d + 1 < stride) {
              best = std::min(best, std::min(before[d + 1] + documentedSmallStep, 255));
            }
            l = std::min(255, l + best - mins[q]);
          }
          paths[p * stride + d] = l;
          least = std::min(least, l);
          sums[p * stride + d] += l;
        }
        mins[p] = least;
      }
    }
  }
  return sums;
}

TEST(DisparityMatcherTest, AggregationSumsAllSixPaths) {
  const int rows = 13;
  const int cols = 29;
  const int disparities = 11;
  // Grey pixels: the matcher's grey is the value itself.
  std::vector<unsigned char> left(rows * cols * 4), right(rows * cols * 4);
  std::vector<uint8_t> leftGrey(rows * cols), rightGrey(rows * cols);
  unsigned seed = 3;
  for (int i = 0; i < rows * cols; ++i) {
    seed = seed * 1103515245u + 12345u;
    leftGrey[i] = static_cast<uint8_t>(seed >> 24);
    seed = seed * 1103515245u + 12345u;
    rightGrey[i] = static_cast<uint8_t>(seed >> 24);
    std::memset(&left[i * 4], leftGrey[i], 3);
    std::memset(&right[i * 4], rightGrey[i], 3);
  }
  MatcherOptions options;
  options.threads = 1;
  options.keepSums = true;
  DisparityMatcher matcher(rows, cols, disparities, options);
  std::vector<float> disparity(rows * cols);
  matcher.matchPacked(left.data(), right.data(), disparity.data());
  const int stride = matcher.costStride();

  // The reference costs, from edge-repeated rows.
  const int padded = cols + 2 * censusRadiusX;
  auto censusOf = [&](const std::vector<uint8_t>& grey, int y, uint64_t* out) {
    std::vector<std::vector<uint8_t>> rowsAround(2 * censusRadiusY + 1, std::vector<uint8_t>(padded));
    const uint8_t* starts[2 * censusRadiusY + 1];
    for (int i = 0; i <= 2 * censusRadiusY; ++i) {
      const int source = std::clamp(y + i - censusRadiusY, 0, rows - 1);
      for (int x = -censusRadiusX; x < cols + censusRadiusX; ++x) {
        rowsAround[i][x + censusRadiusX] = grey[source * cols + std::clamp(x, 0, cols - 1)];
      }
      starts[i] = rowsAround[i].data() + censusRadiusX;
    }
    referenceMatcherKernels().census(starts, cols, matcher.censusMargin(), out);
  };
  std::vector<uint8_t> costs(static_cast<std::size_t>(rows) * cols * stride);
  for (int y = 0; y < rows; ++y) {
    std::vector<uint64_t> leftCensus(cols), rightCensus(cols), reversed(cols + stride, 0);
    censusOf(leftGrey, y, leftCensus.data());
    censusOf(rightGrey, y, rightCensus.data());
    std::reverse_copy(rightCensus.begin(), rightCensus.end(), reversed.begin());
    referenceMatcherKernels().cost(leftCensus.data(), reversed.data(), cols, disparities, stride,
                                   costs.data() + static_cast<std::size_t>(y) * cols * stride);
  }
  const std::vector<int> expected = directAggregation(costs, leftGrey, rows, cols, stride);
  const uint16_t* actual = matcher.aggregatedCosts();
  ASSERT_NE(actual, nullptr);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i], actual[i]) << "pixel " << i / stride << " disparity " << i % stride;
  }
}

TEST(DisparityMatcherTest, EveryKernelSetThreadCountAndLayoutGivesTheSameDisparities) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, 120, 160)[2];
  const std::vector<int32_t> leftPlanar = planarOf(scene.pair.left, 120, 160);
  const std::vector<int32_t> rightPlanar = planarOf(scene.pair.right, 120, 160);
  MatcherOptions plain;
  plain.kernels = &referenceMatcherKernels();
  plain.threads = 1;
  DisparityMatcher reference(120, 160, 32, plain);
  std::vector<float> expected(scene.pair.truth.size());
  std::vector<uint8_t> expectedConfidence(expected.size());
  reference.matchPacked(scene.pair.left.data(), scene.pair.right.data(), expected.data(), expectedConfidence.data());
  for (const MatcherKernels* kernels : supportedMatcherKernels()) {
    for (int threads : {1, 2}) {
      MatcherOptions options;
      options.kernels = kernels;
      options.threads = threads;
      DisparityMatcher matcher(120, 160, 32, options);
      std::vector<float> packed = match(matcher, scene.pair);
      std::vector<float> planar(packed.size());
      std::vector<uint8_t> confidence(packed.size());
      matcher.matchPlanar(leftPlanar.data(), rightPlanar.data(), planar.data(), confidence.data());
      EXPECT_EQ(expectedConfidence, confidence) << kernels->name << " threads " << threads;
      EXPECT_EQ(threads, matcher.threadsOfLastMatch()) << kernels->name;
      EXPECT_EQ(0, std::memcmp(expected.data(), packed.data(), expected.size() * sizeof(float)))
          << kernels->name << " threads " << threads;
      EXPECT_EQ(0, std::memcmp(expected.data(), planar.data(), expected.size() * sizeof(float)))
          << kernels->name << " threads " << threads << " planar";
    }
  }
}

// The top-left rows x cols of a packed view.
std::vector<unsigned char> cropped(const std::vector<unsigned char>& packed, int fromCols, int rows, int cols) {
  std::vector<unsigned char> out(static_cast<std::size_t>(rows) * cols * 4);
  for (int y = 0; y < rows; ++y) {
    std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(y) * fromCols * 4, cols * 4,
                out.begin() + static_cast<std::ptrdiff_t>(y) * cols * 4);
  }
  return out;
}

TEST(DisparityMatcherTest, TwoThreadsGiveTheOneThreadResultHoweverTheBandsSplit) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, 120, 160)[1];
  struct Case {
    int rows, cols, disparities, bandRows;
  };
  // One row (fewer rows than threads), two and three, odd rows in two
  // bands, many uneven bands, bands shorter than their overlap.
  for (const Case& c : {Case{1, 160, 32, 0}, Case{2, 97, 16, 0}, Case{3, 160, 32, 0}, Case{119, 157, 32, 0},
                        Case{119, 160, 32, 17}, Case{61, 83, 20, 4}}) {
    const std::vector<unsigned char> left = cropped(scene.pair.left, 160, c.rows, c.cols);
    const std::vector<unsigned char> right = cropped(scene.pair.right, 160, c.rows, c.cols);
    const std::size_t pixels = static_cast<std::size_t>(c.rows) * c.cols;
    std::vector<float> disparity[2] = {std::vector<float>(pixels), std::vector<float>(pixels)};
    std::vector<uint8_t> confidence[2] = {std::vector<uint8_t>(pixels), std::vector<uint8_t>(pixels)};
    for (int threads : {1, 2}) {
      MatcherOptions options;
      options.threads = threads;
      options.bandRows = c.bandRows;
      DisparityMatcher matcher(c.rows, c.cols, c.disparities, options);
      // Twice: nothing of one match may leak into the next.
      for (int round = 0; round < 2; ++round) {
        matcher.matchPacked(left.data(), right.data(), disparity[threads - 1].data(), confidence[threads - 1].data());
      }
      EXPECT_EQ(matcher.threadsOfLastMatch(), c.rows > 1 ? threads : 1) << c.rows << " x " << c.cols;
    }
    const std::string what = std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", bands of " +
                             std::to_string(c.bandRows);
    EXPECT_EQ(0, std::memcmp(disparity[0].data(), disparity[1].data(), pixels * sizeof(float))) << what;
    EXPECT_EQ(confidence[0], confidence[1]) << what;
  }
}

TEST(DisparityMatcherTest, BandsAgreeWithTheWholeImageAcrossTheirSeams) {
  // Two bands against one: a band's paths start beyond it, so that they
  // have settled where its own rows begin.
  for (const NamedScene& scene : makeTestScenes(BRIMLET_TEXTURE_DIR, 240, 320)) {
    const StereoPair& pair = scene.pair;
    MatcherOptions whole;
    whole.bandRows = pair.rows;
    DisparityMatcher oneBand(pair.rows, pair.cols, 64, whole);
    DisparityMatcher twoBands(pair.rows, pair.cols, 64);
    ASSERT_EQ(oneBand.bands(), 1);
    ASSERT_EQ(twoBands.bands(), 2);
    const std::vector<float> expected = match(oneBand, pair);
    const std::vector<float> actual = match(twoBands, pair);
    // The rows either side of the seam.
    int differing = 0;
    int compared = 0;
    for (int y = pair.rows / 2 - 8; y < pair.rows / 2 + 8; ++y) {
      for (int x = 0; x < pair.cols; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * pair.cols + x;
        const bool same = std::isnan(expected[i]) ? std::isnan(actual[i]) : std::fabs(expected[i] - actual[i]) <= 0.5f;
        differing += same ? 0 : 1;
        ++compared;
      }
    }
    EXPECT_LE(differing, compared / 50) << scene.name;
  }
}

TEST(DisparityMatcherTest, MatchingAllocatesNothing) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, 240, 320).front();
  const std::vector<int32_t> leftPlanar = planarOf(scene.pair.left, 240, 320);
  const std::vector<int32_t> rightPlanar = planarOf(scene.pair.right, 240, 320);
  for (int threads : {1, 2}) {
    MatcherOptions options;
    options.threads = threads;
    DisparityMatcher matcher(240, 320, 64, options);
    std::vector<float> disparity(scene.pair.truth.size());
    if (threads == 2) {
      // The process's first two-thread match starts the helper it shares.
      matcher.matchPacked(scene.pair.left.data(), scene.pair.right.data(), disparity.data());
    }
    const long before = allocationCount();
    for (int i = 0; i < 3; ++i) {
      matcher.matchPacked(scene.pair.left.data(), scene.pair.right.data(), disparity.data());
      matcher.matchPlanar(leftPlanar.data(), rightPlanar.data(), disparity.data());
    }
    EXPECT_EQ(before, allocationCount()) << "threads " << threads;
    EXPECT_EQ(threads, matcher.threadsOfLastMatch());
  }
}

TEST(DisparityMatcherTest, SizesFromOnePixelToTheLargestMatch) {
  struct Case {
    int rows, cols, disparities;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 1, 256}, Case{1, 1280, 256}, Case{960, 1, 7}, Case{3, 5, 64},
                        Case{480, 640, 128}, Case{960, 1280, 256}}) {
    ASSERT_EQ(unsupportedMatcherSize(c.rows, c.cols, c.disparities), nullptr);
    DisparityMatcher matcher(c.rows, c.cols, c.disparities);
    const std::size_t pixels = static_cast<std::size_t>(c.rows) * c.cols;
    std::vector<unsigned char> left(pixels * 4), right(pixels * 4);
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = static_cast<unsigned char>(i * 7919 % 251);
      right[i] = static_cast<unsigned char>((i + 12) * 7919 % 251);
    }
    std::vector<float> disparity(pixels, -1.0f);
    matcher.matchPacked(left.data(), right.data(), disparity.data());
    for (float d : disparity) {
      ASSERT_TRUE(std::isnan(d) || (d >= 0 && d <= c.disparities - 1)) << d;
    }
    // Bands keep the large matches within bounds, with two threads' buffers
    // (a float and a byte of output per pixel beside them).
    if (c.rows == 480) {
      EXPECT_LT(matcher.bufferBytes() + 5 * pixels, std::size_t{64} << 20);
    }
    if (c.rows == 960 && c.cols == 1280) {
      EXPECT_LT(matcher.bufferBytes() + 5 * pixels, std::size_t{200} << 20);
    }
  }
  EXPECT_NE(unsupportedMatcherSize(0, 1, 1), nullptr);
  EXPECT_NE(unsupportedMatcherSize(961, 1, 1), nullptr);
  EXPECT_NE(unsupportedMatcherSize(1, 1281, 1), nullptr);
  EXPECT_NE(unsupportedMatcherSize(1, 1, 0), nullptr);
  EXPECT_NE(unsupportedMatcherSize(1, 1, 257), nullptr);
}

TEST(DisparityScoreTest, CountsMissingAndBadPixelsAsSpecified) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float truth[] = {1, 2, 3, 4, nan};
  const float disparity[] = {1.5f, nan, 6.0f, 4.0f, 9.0f};
  const DisparityScore score = scoreDisparity(disparity, truth, 5);
  EXPECT_EQ(score.scored, 4u);
  EXPECT_DOUBLE_EQ(score.bad2All, 50.0);
  EXPECT_NEAR(score.bad2Out, 100.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(score.density, 75.0);
  EXPECT_NEAR(score.mae, 3.5 / 3, 1e-9);
}

}  // namespace
}  // namespace brimlet
