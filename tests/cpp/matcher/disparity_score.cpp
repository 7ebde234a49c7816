/*
 * Scores a disparity map against ground truth, skipping pixels whose truth is not finite or that
 * the optional include mask leaves out. Among the rest, a NaN output counts as missing.
 * scoreMeasured turns zero-confidence pixels into NaN on a copy before scoring, so its density is
 * the share that was measured. meetsAccuracyBars then checks a dense score and a measured score
 * together.
 */
#include "tests/cpp/matcher/disparity_score.h"

#include <cmath>
#include <limits>
#include <vector>

namespace brimlet {

DisparityScore scoreDisparity(const float* disparity, const float* truth, std::size_t count) {
  return scoreDisparity(disparity, truth, nullptr, count);
}

DisparityScore scoreDisparity(const float* disparity, const float* truth, const bool* include, std::size_t count) {
  std::size_t scored = 0;
  std::size_t withOutput = 0;
  std::size_t badWithOutput = 0;
  double errorSum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(truth[i]) || (include != nullptr && !include[i])) {
      continue;
    }
    ++scored;
    if (std::isnan(disparity[i])) {
      continue;
    }
    ++withOutput;
    const double error = std::fabs(static_cast<double>(disparity[i]) - truth[i]);
    errorSum += error;
    // An error of exactly 2.0 px still counts as good.
    if (!(error <= 2.0)) {
      ++badWithOutput;
    }
  }
  DisparityScore score{};
  score.scored = scored;
  // With nothing scored, every percentage stays zero, so callers must check scored, as
  // meetsAccuracyBars does.
  if (scored == 0) {
    return score;
  }
  const std::size_t missing = scored - withOutput;
  // Example: 10 scored, 8 with output, 1 bad gives bad2All 30, density 80, bad2Out 12.5.
  score.bad2All = 100.0 * static_cast<double>(missing + badWithOutput) / static_cast<double>(scored);
  score.density = 100.0 * static_cast<double>(withOutput) / static_cast<double>(scored);
  score.bad2Out = withOutput == 0 ? 0.0 : 100.0 * static_cast<double>(badWithOutput) / static_cast<double>(withOutput);
  score.mae = withOutput == 0 ? 0.0 : errorSum / static_cast<double>(withOutput);
  return score;
}

DisparityScore scoreMeasured(const float* disparity, const uint8_t* confidence, const float* truth,
                             std::size_t count) {
  std::vector<float> measured(disparity, disparity + count);
  for (std::size_t i = 0; i < count; ++i) {
    if (confidence[i] == 0) {
      measured[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return scoreDisparity(measured.data(), truth, count);
}

bool meetsAccuracyBars(const DisparityScore& dense, const DisparityScore& measured) {
  return dense.scored > 0 && dense.bad2All <= 6.0 && dense.density >= 99.0 && dense.mae <= 1.0 &&
         measured.bad2Out <= 2.0 && measured.density >= 20.0;
}

}  // namespace brimlet
