#ifndef BRIMLET_MATCHER_LOCAL_TEXTURE_H
#define BRIMLET_MATCHER_LOCAL_TEXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// How much grey structure the census window of each pixel sees: the
// variance of the grey levels in its 9 x 7 window, the image's edge
// repeated.  A census compares each neighbour with the
// centre; where the window's grey levels spread no wider than sensor noise
// its bits are noise, whatever its costs say, while a smooth shading
// spreads wide enough to be matched.
class LocalTexture {
 public:
  LocalTexture(int rows, int cols);

  // grey: rows of cols pixels, row y at grey + y * stride.  Measures rows
  // [first, end); parts working at once (0 or 1) pass different parts and
  // ranges.  Any split of the rows gives the same values.
  void measure(const uint8_t* grey, std::ptrdiff_t stride, int first, int end, int part) noexcept;
  void measure(const uint8_t* grey, std::ptrdiff_t stride) noexcept { measure(grey, stride, 0, rows_, 0); }
  static constexpr int windowPixels = 63;
  // rows x cols, pixel (y, x) at y * cols + x: the variance of each
  // pixel's window times windowPixels squared, an exact integer
  // (windowPixels x the sum of squares minus the squared sum).
  const uint32_t* scaledVariances() const noexcept { return variances_.data(); }
  // The scaled variance of a window whose grey levels spread (standard
  // deviation) this many levels.
  static constexpr uint32_t scaledVarianceOf(int spread) noexcept {
    return static_cast<uint32_t>(spread * spread * windowPixels * windowPixels);
  }
  // rows x cols: how much the pixel's own costs say about a horizontal
  // shift, 0 (nothing: a flat window, or one that varies only up and down,
  // as along a horizontal edge) to fullEvidence.  From the window's
  // horizontal gradient energy against sensor noise, and against its
  // vertical gradient energy: a window whose grey levels change only
  // vertically, or along a shallow edge, cannot fix a horizontal shift,
  // and a slight vertical misalignment of the views makes its census
  // costs name a wrong one.
  static constexpr int fullEvidence = 16;
  const uint8_t* evidence() const noexcept { return evidence_.data(); }
  std::size_t bufferBytes() const noexcept;

 private:
  void measureEvidence(const uint8_t* grey, std::ptrdiff_t stride, int y, int part) noexcept;

  int rows_;
  int cols_;
  std::vector<uint32_t> columns_[2];  // 2 x cols: sums of grey and grey squared down the window's rows
  std::vector<uint32_t> prefix_[2];   // 2 x (cols + window width): their prefix sums along the row
  std::vector<uint32_t> variances_;
  std::vector<uint32_t> gradients_[2];  // 2 x cols a part's: column sums of the squared gradients
  std::vector<uint8_t> evidence_;
};

}  // namespace brimlet

#endif
