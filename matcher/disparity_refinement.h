#ifndef BRIMLET_MATCHER_DISPARITY_REFINEMENT_H
#define BRIMLET_MATCHER_DISPARITY_REFINEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// From the winners of the aggregated costs to the output: the left-right
// check, sub-pixel positions, removal of small isolated regions, filling of
// occluded pixels from the background side and of mismatched ones along the
// row, and a 3 x 3 median.  Plain scalar code: a few operations per pixel.
class DisparityRefinement {
 public:
  DisparityRefinement(int rows, int cols, int disparities);

  // One row: out[x] gets the sub-pixel disparity of left pixel x, or NaN
  // when the right view's winner disagrees (the pixel is then marked
  // occluded or mismatched).  Rows may be checked on different threads.
  void checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest, const uint16_t* rightBest,
                float* out) noexcept;
  // After every row: drops small regions, then fills every pixel that is
  // not valid: between two close valid pixels of its row on their line
  // (mismatches only), left of a row's first valid pixel with it, else
  // with the farther of its nearest valid pixels left, right, above and
  // below; then the 3 x 3 median.  NaN stays only where no pixel is valid.
  void fill(float* disparity) noexcept;

  // After fill: 0 for every pixel that was filled or is NaN, 1..100 for
  // the measured ones.
  void writeConfidence(uint8_t* confidence) const noexcept;

  std::size_t bufferBytes() const noexcept;

 private:
  void dropShortRuns(uint8_t* kind) noexcept;
  void markHidden(const float* row, uint8_t* kind) noexcept;
  void dropSmallRegions(const float* disparity) noexcept;
  int rootOf(int label) noexcept;
  void join(int a, int b) noexcept;
  void fillRow(float* row, const uint8_t* kind, float* below) noexcept;
  void median(float* disparity) noexcept;

  int rows_;
  int cols_;
  int disparities_;
  std::vector<uint8_t> kind_;  // rows x cols: valid, occluded or mismatched
  std::vector<int32_t> label_;   // rows x cols: the pixel's run along its row, -1 if not valid
  std::vector<int32_t> parent_;  // per run: the run it joined, or minus the region's size
  std::vector<float> filled_;     // 3 x cols: the rows the median reads
  std::vector<float> nearerLanding_;  // disparities + 1
};

}  // namespace brimlet

#endif
