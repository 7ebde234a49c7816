#ifndef BRIMLET_TESTS_MATCHER_DISPARITY_SCORE_H
#define BRIMLET_TESTS_MATCHER_DISPARITY_SCORE_H

#include <cstddef>
#include <cstdint>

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

// Only the pixels with confidence > 0: density is then the share of the
// known pixels that were measured.
DisparityScore scoreMeasured(const float* disparity, const uint8_t* confidence, const float* truth,
                             std::size_t count);

// The bars every test scene must pass at once: dense (every pixel with a
// value, filled ones too) and measured.
bool meetsAccuracyBars(const DisparityScore& dense, const DisparityScore& measured);

}  // namespace brimlet

#endif
