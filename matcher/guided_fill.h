#ifndef BRIMLET_MATCHER_GUIDED_FILL_H
#define BRIMLET_MATCHER_GUIDED_FILL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// Fills the pixels without a measured disparity from the nearest measured
// pixels left, right, above and below, guided by the colour image.  A
// pixel hidden from the right camera belongs to the farther surface
// around it.  A gap between two close values of its row lies on their
// line.  Any other pixel takes the value of the source closest to it in
// colour (3 x 3 means, so that fine texture matters less), and only from a
// source of its own colour: never from across a colour edge, from a
// surface it does not belong to.  A second round lets values turn a
// corner; what no value reaches stays NaN (nothing measured on its
// surface).
class GuidedFill {
 public:
  GuidedFill(int rows, int cols);

  // disparity: rows x cols, NaN at every pixel to fill; kind: rows x cols
  // PixelKind; colour: rows x cols packed pixels, 4 bytes (blue, green,
  // red, unused).
  void fill(float* disparity, const uint8_t* kind, const uint8_t* colour) noexcept;

  // fill in steps, for threads sharing it: each step split into parts
  // (rows [first, end) or columns [first, end)), every part of a step done
  // before any of the next begins.  Any split gives the same values.
  //   useColour (alone), smoothRows (rows), smoothColumns (rows), then each round:
  //   takeSources (rows), findSourcesAbove (columns), fillRows (rows, bottom
  //   part first or at once), the second round only if fillRows left pixels
  //   without a value (the sum over the parts) but not all of them.
  void useColour(const uint8_t* colour) noexcept { colour_ = colour; }
  void smoothRows(const uint8_t* colour, int first, int end) noexcept;
  void smoothColumns(int first, int end) noexcept;
  void takeSources(const float* disparity, int first, int end) noexcept;
  // boundary: the first row of the part below the first part (rows when
  // there is one part), whose nearest sources below are found here.
  void findSourcesAbove(int first, int end, int boundary) noexcept;
  // Fills rows [first, end) of one round (part: 0 or 1, whose buffers it
  // uses; rows ending before the last start from the sources below the
  // boundary findSourcesAbove was given, which must be end); returns the pixels it left without a value.  fromMeasured: the
  // first round, whose sources are all measured.
  int fillRows(float* disparity, const uint8_t* kind, bool fromMeasured, int first, int end, int part) noexcept;
  // After the first round: whether the value of each pixel it filled is
  // held by two or more of its nearest sources in the four directions, or
  // by the only source there is, near it (1), not taken from one against
  // the others or from afar (0).  rows x cols; sources' entries are not
  // meaningful.
  const uint8_t* bracketed() const noexcept { return bracketed_.data(); }
  // Whether a second round is worth it after a first that left this many.
  bool anotherRound(int unfilled) const noexcept {
    return unfilled > 0 && static_cast<std::size_t>(unfilled) < source_.size();
  }

  std::size_t bufferBytes() const noexcept;

 private:
  // How far a pixel's colour is from a source's (sums over red, green and
  // blue, nine times the difference of the means).
  int distance(std::size_t pixel, std::size_t source) const noexcept;
  float sameColourValue(const float* disparity, const int32_t* candidates, std::size_t i) const noexcept;
  static float hiddenValue(const float* disparity, const int32_t* candidates) noexcept;
  static bool inShadow(int x, int nearerX, float farther, float nearer) noexcept;
  // Whether two or more of the nearest sources (left, right, below,
  // above) hold about this value, or the only one there is, near pixel i.
  bool supported(const float* disparity, const int32_t* candidates, float value, std::size_t i) const noexcept;

  int rows_;
  int cols_;
  const uint8_t* colour_ = nullptr;  // the fill's colour image
  std::vector<uint16_t> across_;     // rows x cols x 3: sums of three along the row
  std::vector<uint16_t> smooth_;     // rows x cols x 3: 3 x 3 sums of colour
  std::vector<uint8_t> source_;      // rows x cols: had a value when the round began
  std::vector<uint8_t> bracketed_;   // rows x cols: see bracketed()
  std::vector<int32_t> fromAbove_;     // rows x cols: the nearest source above, -1 none
  std::vector<int32_t> belowBoundary_;  // cols: the nearest source at or below the parts' boundary, -1 none
  std::vector<int32_t> columnSource_[2];  // cols, a part's: the nearest source below, -1 none
  std::vector<int32_t> leftSource_[2];    // cols, a part's: the nearest source left, -1 none
};

}  // namespace brimlet

#endif
