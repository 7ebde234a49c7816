#ifndef BRIMLET_MATCHER_DISPARITY_REFINEMENT_H
#define BRIMLET_MATCHER_DISPARITY_REFINEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "matcher/guided_fill.h"

namespace brimlet {

// The two grey views, row y of each at left / right + y * stride, each
// readable one pixel beyond either end of the row.
struct GreyViews {
  const uint8_t* left;
  const uint8_t* right;
  std::ptrdiff_t stride;
};

// From the winners of the aggregated costs to the output: what was
// measured (a clear winner, both views agreeing, evidence in the window or
// the fill agreeing, no sign
// of a nearer surface carried over its edge) with its sub-pixel position
// and its confidence, the pixels hidden from the right camera, then
// everything else filled from the measured pixels of the same surface
// (GuidedFill) and a 3 x 3 median.  Nothing is dropped for being small: a
// thin pole is as measured as a wall.  Plain scalar code: a few operations
// per pixel.
class DisparityRefinement {
 public:
  DisparityRefinement(int rows, int cols, int disparities);

  // One row (the kernels' winners: leftBest, leftSecond, rightBest): out[x]
  // gets the sub-pixel disparity of left pixel x, or NaN when it is not
  // measured: the right view's winner disagrees, or another disparity two
  // or more away is nearly as good (uniqueness).  Where the pixel's own
  // window says little about a horizontal shift (evidence: the row's
  // LocalTexture::evidence), the winner is what the paths carried in: it
  // counts as measured only if the fill from the measured pixels of its
  // surface agrees with it.  Rows may be checked on different threads.
  void checkRow(int y, const uint16_t* sums, int stride, const uint16_t* leftBest, const uint16_t* leftSecond,
                const uint16_t* rightBest, const uint8_t* evidence, float* out) noexcept;
  // After checkRow, on the same thread (part: 0 or 1, which of two threads
  // it is): settles which of two measured pixels of row y claiming one
  // pixel of the right view at different depths saw it (the one whose grey
  // levels around it match the right view's better; the other is not
  // measured after all) and marks the pixels hidden from the right camera.
  // out: the row's checkRow output; left and right: the row's grey levels.
  void settleRow(int y, const float* out, const uint8_t* left, const uint8_t* right, int part) noexcept;
  // After every row is settled: drops the measure of pixels a nearer
  // surface was carried onto at a depth edge (by their colour), fills every
  // pixel not measured (GuidedFill, colour: rows x cols packed pixels of the
  // left view, 4 bytes each), then the 3 x 3 median of the pixels with a
  // value.  NaN stays where no measured value reaches.  In steps for
  // threads sharing it: each step run for every part (0 .. parts - 1,
  // parts 1 or 2) and finished on all before the next begins; one part or
  // two give the same values.
  static constexpr int fillSteps = 10;
  void fillStep(int step, float* disparity, const uint8_t* colour, int part, int parts) noexcept;
  // settleRow for every row and every step of the fill, on one thread.
  void fill(float* disparity, const uint8_t* colour, const GreyViews& grey) noexcept;

  // After fill: 0 for every pixel that was filled or is NaN, 1..100 for
  // the measured ones (see checkRow), a sixth of it within a census window of a
  // depth edge of the output (disparity: the filled output), where a
  // nearer surface's disparity is most often carried onto the one behind.
  void writeConfidence(const float* disparity, uint8_t* confidence) noexcept;

  std::size_t bufferBytes() const noexcept;

 private:
  void settleClaims(const float* row, uint8_t* kind, const uint8_t* left, const uint8_t* right, int part) noexcept;
  void markHidden(const float* row, uint8_t* kind, int part) noexcept;
  // Fattening along the rows [first, end), then down the columns [first, end).
  void trimRows(const float* disparity, const uint8_t* colour, int first, int end) noexcept;
  void trimColumns(const float* disparity, const uint8_t* colour, int first, int end) noexcept;
  // A row or a column: pixel k at first + k * step, of length; fattening
  // reaches `reach` pixels into it.
  struct Line {
    std::size_t first;
    std::ptrdiff_t step;
    int length;
    int reach;
  };
  void trimJump(const float* disparity, const uint8_t* colour, const Line& line, int previous, int k) noexcept;
  // Rows [first, end): the winners the paths carried in that the fill
  // confirms become measured.
  void confirmPropagated(const float* disparity, int first, int end) noexcept;
  // The median of filled_ into disparity, rows [first, end).
  void median(float* disparity, int first, int end, int part) noexcept;

  int rows_;
  int cols_;
  int disparities_;
  std::vector<uint8_t> kind_;        // rows x cols PixelKind
  std::vector<uint8_t> confidence_;  // rows x cols: 1..100 where measured
  std::vector<float> filled_;        // rows x cols: the measured values, then filled
  std::vector<uint8_t> lowest_;      // rows x cols: whole disparities, least and most along
  std::vector<uint8_t> highest_;     // a census window's row (writeConfidence)
  std::vector<int32_t> lastMeasured_;  // cols: each column's last measured row, -1 none
  // A part's own.
  std::vector<float> nearerLanding_[2];  // disparities + 1
  std::vector<uint8_t> gaps_[2];         // cols: a NaN in the median's column
  std::vector<int32_t> claimant_[2];     // cols: the measured left pixel claiming each right pixel, -1 none
  int unfilled_[2] = {0, 0};             // left by the fill's first round
  GuidedFill guidedFill_;
};

}  // namespace brimlet

#endif
