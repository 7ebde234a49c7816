#ifndef BRIMLET_MATCHER_DISPARITY_REFINEMENT_H
#define BRIMLET_MATCHER_DISPARITY_REFINEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// From the winners of the aggregated costs to the output: the left-right
// check, sub-pixel positions, and filling of occluded pixels from the
// background side.  Plain scalar code: a few operations per pixel.
class DisparityRefinement {
 public:
  DisparityRefinement(int rows, int cols, int disparities);

  // One row: out[x] gets the sub-pixel disparity of left pixel x, or NaN
  // when the right view's winner disagrees (the pixel is then marked
  // occluded or mismatched).  Rows may be checked on different threads.
  void checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest, const uint16_t* rightBest,
                float* out) noexcept;
  // After every row: occluded pixels take the farther of their nearest
  // valid neighbours along the row.
  void fill(float* disparity) noexcept;

  std::size_t bufferBytes() const noexcept;

 private:
  void dropShortRuns(uint8_t* kind) noexcept;
  void markHidden(const float* row, uint8_t* kind) noexcept;

  int rows_;
  int cols_;
  int disparities_;
  std::vector<uint8_t> kind_;  // rows x cols: valid, occluded or mismatched
  std::vector<float> nextValid_;      // cols
  std::vector<float> nearerLanding_;  // disparities + 1
};

}  // namespace brimlet

#endif
