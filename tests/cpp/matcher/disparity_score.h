#ifndef BRIMLET_TESTS_MATCHER_DISPARITY_SCORE_H
#define BRIMLET_TESTS_MATCHER_DISPARITY_SCORE_H

#include <cstddef>

namespace brimlet {

// The score of a disparity map against ground truth, over the pixels whose
// truth is known (finite):
//   bad2All  % with no output (NaN) or an error above 2 px
//   bad2Out  % of those with output whose error is above 2 px
//   density  % with output
//   mae      mean absolute error over those with output, in pixels
struct DisparityScore {
  double bad2All;
  double bad2Out;
  double density;
  double mae;
  std::size_t scored;  // pixels with known truth
};

DisparityScore scoreDisparity(const float* disparity, const float* truth, std::size_t count);

// Optionally over a subset: only pixels where include[i] is true count.
DisparityScore scoreDisparity(const float* disparity, const float* truth, const bool* include, std::size_t count);

// The bars a matcher must pass at once.
bool meetsAccuracyBars(const DisparityScore& score);

}  // namespace brimlet

#endif
