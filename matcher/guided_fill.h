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

  std::size_t bufferBytes() const noexcept;

 private:
  void smoothColour(const uint8_t* colour) noexcept;
  // Returns the pixels it left without a value.  fromMeasured: the first
  // round, whose sources are all measured.
  int fillRound(float* disparity, const uint8_t* kind, bool fromMeasured) noexcept;
  // How far a pixel's colour is from a source's (sums over red, green and
  // blue, nine times the difference of the means).
  int distance(std::size_t pixel, std::size_t source) const noexcept;
  float sameColourValue(const float* disparity, const int32_t* candidates, std::size_t i) const noexcept;
  static float hiddenValue(const float* disparity, const int32_t* candidates) noexcept;
  static bool inShadow(int x, int nearerX, float farther, float nearer) noexcept;

  int rows_;
  int cols_;
  const uint8_t* colour_ = nullptr;  // the fill's colour image
  std::vector<uint16_t> across_;     // 2 x cols x 3: sums of three along the row above and at hand
  std::vector<uint16_t> smooth_;     // rows x cols x 3: 3 x 3 sums of colour
  std::vector<uint8_t> source_;      // rows x cols: had a value when the round began
  std::vector<int32_t> fromAbove_;     // rows x cols: the nearest source above, -1 none
  std::vector<int32_t> columnSource_;  // cols: the nearest source below, -1 none
  std::vector<int32_t> leftSource_;    // cols: the nearest source left, -1 none
};

}  // namespace brimlet

#endif
