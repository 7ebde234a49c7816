// The refinement step by step, on small rows whose aggregated sums are
// made by hand: what counts as measured (both views agree, a unique
// winner, enough texture), the confidence of what was measured, how the
// rest is filled, and the median.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "matcher/disparity_refinement.h"
#include "matcher/local_texture.h"

namespace brimlet {
namespace {

constexpr int disparities = 8;
constexpr uint16_t winner = 100;
constexpr uint16_t loser = 1000;
constexpr uint8_t textured = LocalTexture::fullEvidence;

// Rows of `cols` pixels: each pixel's winner and the right view's winners,
// sums with a single clear minimum at the winner, a textured census window
// and one grey colour unless a case says otherwise.
struct Rows {
  int rows, cols;
  std::vector<uint16_t> sums;
  std::vector<uint16_t> leftBest;
  std::vector<uint16_t> rightBest;
  std::vector<uint8_t> evidence;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> grey;  // both views, one grey level, a pixel of margin either side
  std::vector<uint8_t> rightGrey;

  Rows(int rowCount, int colCount, const std::vector<int>& winners, const std::vector<int>& rightWinners)
      : rows(rowCount), cols(colCount) {
    const std::size_t count = static_cast<std::size_t>(rows) * cols;
    sums.assign(count * disparities, loser);
    evidence.assign(count, textured);
    colour.assign(count * 4, 128);
    grey.assign(static_cast<std::size_t>(rows) * (cols + 2), 128);
    rightGrey = grey;
    for (std::size_t i = 0; i < count; ++i) {
      leftBest.push_back(static_cast<uint16_t>(winners[i]));
      rightBest.push_back(static_cast<uint16_t>(rightWinners[i]));
      sums[i * disparities + winners[i]] = winner;
    }
  }
  void paint(int first, int end, uint8_t blue, uint8_t green, uint8_t red) {
    for (int i = first; i < end; ++i) {
      colour[4 * i] = blue;
      colour[4 * i + 1] = green;
      colour[4 * i + 2] = red;
    }
  }
};

// Rows whose every pixel wins `d` and is named back by the right view.
std::vector<int> same(int count, int d) { return std::vector<int>(count, d); }

struct Refined {
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
};

Refined refine(const Rows& rows) {
  DisparityRefinement refinement(rows.rows, rows.cols, disparities);
  Refined out{std::vector<float>(rows.leftBest.size()), std::vector<uint8_t>(rows.leftBest.size(), 0xee)};
  // The least sum two or more away from each winner, as the kernels give it.
  std::vector<uint16_t> second(rows.leftBest.size(), 0xffff);
  for (std::size_t i = 0; i < second.size(); ++i) {
    for (int d = 0; d < disparities; ++d) {
      if (std::abs(d - rows.leftBest[i]) > 1) {
        second[i] = std::min(second[i], rows.sums[i * disparities + d]);
      }
    }
  }
  for (int y = 0; y < rows.rows; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * rows.cols;
    refinement.checkRow(y, rows.sums.data() + start * disparities, disparities, rows.leftBest.data() + start,
                        second.data() + start, rows.rightBest.data() + start, rows.evidence.data() + start,
                        out.disparity.data() + start);
  }
  const GreyViews views{rows.grey.data() + 1, rows.rightGrey.data() + 1, rows.cols + 2};
  refinement.fill(out.disparity.data(), rows.colour.data(), views);
  refinement.writeConfidence(out.disparity.data(), out.confidence.data());
  return out;
}

TEST(DisparityRefinementTest, ALeftRightDisagreementIsNotMeasuredAndFilledFromItsNeighbours) {
  // Pixel 20 claims disparity 4 (right pixel 16), whose own winner is 1.
  std::vector<int> winners = same(40, 1);
  winners[20] = 4;
  const Refined out = refine(Rows(1, 40, winners, same(40, 1)));
  EXPECT_FLOAT_EQ(out.disparity[20], 1.0f);
  EXPECT_EQ(out.confidence[20], 0);
  EXPECT_GT(out.confidence[19], 0);
}

TEST(DisparityRefinementTest, HiddenPixelsTakeTheFartherSide) {
  // A far surface (1) left of pixel 24, a near one (4) from it on: right
  // pixels from 20 on see the near one, so left pixels 21..23 are hidden.
  std::vector<int> winners = same(40, 1);
  std::vector<int> right = same(40, 1);
  for (int x = 24; x < 40; ++x) {
    winners[x] = 4;
  }
  for (int x = 20; x < 40; ++x) {
    right[x] = 4;
  }
  const Refined out = refine(Rows(1, 40, winners, right));
  for (int x = 21; x < 24; ++x) {
    EXPECT_FLOAT_EQ(out.disparity[x], 1.0f) << x;
    EXPECT_EQ(out.confidence[x], 0) << x;
  }
  EXPECT_FLOAT_EQ(out.disparity[28], 4.0f);
  EXPECT_GT(out.confidence[28], 0);
}

TEST(DisparityRefinementTest, PixelsWhoseMatchLiesAtTheRightImagesEdgeTakeTheSurfaceOnTheirRight) {
  // Truth 6 everywhere: pixels 0..9 match within the census radius of the
  // right image's left edge (or outside it) and chose small disparities.
  std::vector<int> winners = same(40, 6);
  for (int x = 0; x < 10; ++x) {
    winners[x] = x / 3;
  }
  const Refined out = refine(Rows(1, 40, winners, same(40, 6)));
  for (int x = 0; x < 40; ++x) {
    EXPECT_FLOAT_EQ(out.disparity[x], 6.0f) << x;
  }
  EXPECT_EQ(out.confidence[5], 0);
  EXPECT_GT(out.confidence[20], 0);
}

TEST(DisparityRefinementTest, SubPixelPositionIsTheParabolaVertex) {
  Rows rows(1, 40, same(40, 3), same(40, 3));
  // Around each pixel's winner: 160, 100, 120 -> vertex at
  // 3 + (160 - 120) / (2 * 80) = 3.25.
  for (int x = 0; x < 40; ++x) {
    rows.sums[x * disparities + 2] = 160;
    rows.sums[x * disparities + 4] = 120;
  }
  EXPECT_NEAR(refine(rows).disparity[20], 3.25f, 1e-5);
}

TEST(DisparityRefinementTest, OnlyAClearWinnerIsMeasured) {
  // Pixel 20 wins 3 at 100; another disparity costs `rival`.
  struct Case {
    int rivalD;
    uint16_t rival;
    bool measured;
  };
  for (const Case& c : {Case{4, 100, true},     // beside the winner: the same minimum, sub-pixel apart
                        Case{6, 110, false},    // two minima 3 apart, within 15 %
                        Case{0, 101, false},    // nearly a tie, far away
                        Case{6, 125, true}}) {  // clearly worse
    Rows rows(1, 40, same(40, 3), same(40, 3));
    rows.sums[20 * disparities + c.rivalD] = c.rival;
    const Refined out = refine(rows);
    EXPECT_EQ(out.confidence[20] > 0, c.measured) << c.rivalD << " " << c.rival;
    EXPECT_FLOAT_EQ(std::round(out.disparity[20]), 3.0f);
  }
}

TEST(DisparityRefinementTest, ConfidenceRisesWithTheMarginAndTheTexture) {
  // Pixels 10, 20 and 30 differ from the rest in one way each.
  Rows rows(1, 40, same(40, 3), same(40, 3));
  rows.sums[10 * disparities + 6] = 130;  // a narrower margin
  rows.evidence[20] = LocalTexture::fullEvidence / 2;  // a window that says less about a shift
  const Refined out = refine(rows);
  const uint8_t full = out.confidence[25];
  EXPECT_EQ(full, 100);
  EXPECT_GT(out.confidence[10], 0);
  EXPECT_LT(out.confidence[10], full);
  EXPECT_GT(out.confidence[20], 0);
  EXPECT_LT(out.confidence[20], full);
  for (int x = 0; x < 40; ++x) {
    EXPECT_LE(out.confidence[x], 100) << x;
  }
}

TEST(DisparityRefinementTest, NothingIsMeasuredOrInventedOnFlatWindows) {
  // No window holds evidence of a shift (sensor noise, or only vertical
  // change): whatever the sums say, nothing confirms it, so nothing is
  // measured and nothing is filled.
  Rows rows(3, 40, same(120, 2), same(120, 2));
  rows.evidence.assign(rows.evidence.size(), 0);
  const Refined out = refine(rows);
  for (std::size_t i = 0; i < out.disparity.size(); ++i) {
    EXPECT_TRUE(std::isnan(out.disparity[i])) << i;
    EXPECT_EQ(out.confidence[i], 0) << i;
  }
}

TEST(DisparityRefinementTest, AWinnerThePathsCarriedInIsMeasuredOnlyWhereTheFillAgrees) {
  // Pixels 0..9 and 30..39 hold evidence and win 2; pixels 10..29 hold
  // none: 10..15 win 2 (carried in from their edges), 20..29 win 6,
  // named back by right pixels 14..23 (carried in from elsewhere; left
  // pixels 16..19 are then hidden).  One colour: the fill from the pixels
  // with evidence gives the flat stretch 2.
  std::vector<int> winners = same(40, 2);
  std::vector<int> right = same(40, 2);
  for (int x = 20; x < 30; ++x) {
    winners[x] = 6;
    right[x - 6] = 6;
  }
  Rows rows(1, 40, winners, right);
  for (int x = 10; x < 30; ++x) {
    rows.evidence[x] = 0;
  }
  const Refined out = refine(rows);
  for (int x = 10; x < 16; ++x) {
    EXPECT_GT(out.confidence[x], 0) << x << " agrees with its surface";
    EXPECT_FLOAT_EQ(out.disparity[x], 2.0f) << x;
  }
  for (int x = 20; x < 30; ++x) {
    EXPECT_EQ(out.confidence[x], 0) << x << " disagrees with its surface";
  }
  EXPECT_LT(out.confidence[12], out.confidence[34]) << "less evidence, less confidence";
}

TEST(DisparityRefinementTest, ASingleSourceConfirmsOnlyNearIt) {
  // Pixels 0..9 hold evidence and win 2; from 10 on a flat stretch wins 2
  // too, carried in from them: confirmed while the only source is near.
  Rows rows(1, 100, same(100, 2), same(100, 2));
  for (int x = 10; x < 100; ++x) {
    rows.evidence[x] = 0;
  }
  const Refined out = refine(rows);
  for (int x = 10; x < 90; ++x) {
    EXPECT_EQ(out.confidence[x] > 0, x - 9 <= 32) << x;
    EXPECT_FLOAT_EQ(out.disparity[x], 2.0f) << x;
  }
}

TEST(DisparityRefinementTest, ConfidenceNearADepthEdgeRanksBelowConfidenceAwayFromOne) {
  // A far surface (2) left of pixel 30, a near one (6) from it on, both
  // named back by the right view; one colour each side.
  std::vector<int> winners = same(60, 2);
  std::vector<int> right = same(60, 2);
  for (int x = 30; x < 60; ++x) {
    winners[x] = 6;
    right[x - 6] = 6;
  }
  Rows rows(1, 60, winners, right);
  rows.paint(30, 60, 200, 40, 40);
  const Refined out = refine(rows);
  const uint8_t away = out.confidence[45];
  ASSERT_EQ(away, 100);
  // The output jumps between pixels 29 and 30: pixels 30..33 see it
  // within their window.
  for (int x = 30; x < 34; ++x) {
    EXPECT_GT(out.confidence[x], 0) << x;
    EXPECT_LT(out.confidence[x], 20) << x << " is within a census window of the edge";
  }
}

TEST(DisparityRefinementTest, TheFillNeverCrossesAColourEdge) {
  // Red pixels 0..19 measured at 2; blue pixels from 20 on, measured at 6
  // from 38 on; blue pixels 20..37 have no clear winner.  Those more than
  // the near surface's shadow (6 - 2 + 1 pixels) left of pixel 38 are the
  // blue surface's own: 6, never the red one's 2 from across the edge.
  std::vector<int> winners = same(48, 2);
  std::vector<int> right = same(48, 2);
  for (int x = 20; x < 48; ++x) {
    winners[x] = 6;
  }
  for (int x = 32; x < 48; ++x) {
    right[x] = 6;
  }
  Rows rows(1, 48, winners, right);
  rows.paint(0, 20, 40, 40, 200);
  rows.paint(20, 48, 200, 60, 30);
  for (int x = 20; x < 38; ++x) {
    rows.sums[x * disparities + 0] = winner;  // a tie far away
  }
  const Refined out = refine(rows);
  for (int x = 20; x < 33; ++x) {
    EXPECT_FLOAT_EQ(out.disparity[x], 6.0f) << x;
    EXPECT_EQ(out.confidence[x], 0) << x;
  }
  EXPECT_FLOAT_EQ(out.disparity[10], 2.0f);
}

TEST(DisparityRefinementTest, OfTwoClaimsOnOneRightPixelTheOneTheGreyLevelsConfirmWins) {
  // A textured far surface at 2 seen by both views; pixels 20..23 claim 6,
  // a nearer surface's disparity carried across them, and the right view's
  // winners where they land (14..17) agree.  Pixel 15 (at 2) lands beside
  // pixel 20's landing: the grey levels show that pixel 15 saw it.
  std::vector<int> winners = same(48, 2);
  std::vector<int> right = same(48, 2);
  for (int x = 20; x < 24; ++x) {
    winners[x] = 6;
    right[x - 6] = 6;
  }
  Rows rows(1, 48, winners, right);
  unsigned seed = 5;
  for (int x = -1; x <= 48; ++x) {
    seed = seed * 1103515245u + 12345u;
    rows.grey[x + 1] = static_cast<uint8_t>(seed >> 24);
  }
  for (int x = -1; x <= 48; ++x) {
    rows.rightGrey[x + 1] = rows.grey[std::min(x + 2, 48) + 1];
  }
  const Refined out = refine(rows);
  EXPECT_GT(out.confidence[15], 0);
  EXPECT_FLOAT_EQ(out.disparity[15], 2.0f);
  EXPECT_EQ(out.confidence[20], 0);
}

TEST(DisparityRefinementTest, TheMedianRemovesALoneOutlier) {
  // Three rows at 3; pixel 20 of the middle row measured at 7 (the right
  // view agrees), a lone value the 3 x 3 median replaces.
  std::vector<int> winners = same(120, 3);
  std::vector<int> right = same(120, 3);
  winners[40 + 20] = 7;
  right[40 + 13] = 7;
  const Refined out = refine(Rows(3, 40, winners, right));
  EXPECT_FLOAT_EQ(out.disparity[40 + 20], 3.0f);
}

}  // namespace
}  // namespace brimlet
