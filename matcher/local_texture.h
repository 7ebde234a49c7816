#ifndef BRIMLET_MATCHER_LOCAL_TEXTURE_H
#define BRIMLET_MATCHER_LOCAL_TEXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// How much the census window (9 x 7) of each pixel says about a
// horizontal shift, the image's edge repeated: its horizontal gradient
// energy against sensor noise, and against its vertical gradient energy.
// A flat window's census bits are noise; a window whose grey levels change
// only vertically, or along a shallow edge, cannot fix a horizontal shift,
// and a slight vertical misalignment of the views makes its census costs
// name a wrong one.
class LocalTexture {
 public:
  LocalTexture(int rows, int cols);

  // grey: rows of cols pixels, row y at grey + y * stride, each readable
  // one pixel beyond either end.  Measures rows [first, end); parts working
  // at once (0 or 1) pass different parts and ranges.  Any split of the
  // rows gives the same values.
  void measure(const uint8_t* grey, std::ptrdiff_t stride, int first, int end, int part) noexcept;
  void measure(const uint8_t* grey, std::ptrdiff_t stride) noexcept { measure(grey, stride, 0, rows_, 0); }
  static constexpr int windowPixels = 63;
  // rows x cols, pixel (y, x) at y * cols + x: 0 (nothing) to fullEvidence.
  static constexpr int fullEvidence = 16;
  const uint8_t* evidence() const noexcept { return evidence_.data(); }
  std::size_t bufferBytes() const noexcept;

 private:
  // Adds (sign 1) or takes away (-1) to a part's column sums row `row`'s
  // squared gradients across, or down.
  void addAcross(const uint8_t* grey, std::ptrdiff_t stride, int row, int sign, int part) noexcept;
  void addDown(const uint8_t* grey, std::ptrdiff_t stride, int row, int sign, int part) noexcept;

  int rows_;
  int cols_;
  std::vector<uint32_t> gradients_[2];  // 2 x cols a part's: column sums of the squared gradients, across then down
  std::vector<uint8_t> evidence_;
};

}  // namespace brimlet

#endif
