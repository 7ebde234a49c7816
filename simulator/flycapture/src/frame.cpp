/*
 * Turns a scene into raw sensor frames and raw frames into 4-byte frames. renderFrame maps each
 * raw pixel of each sensor back through its lens to a scene position and samples an RGGB mosaic
 * value for RAW16 or luma otherwise. It interleaves the sensors byte by byte and pads every row.
 * prepareFrame reads such a frame and writes blue, green, red, 255 pixels with the images side by
 * side in each row. Both use bayerChannel, so the demosaic reads the same pattern that rendering
 * wrote.
 */
#include "frame.h"

#include <algorithm>
#include <vector>

#include "pgrflycapture.h"
#include "simcam/sampling.h"

namespace simcam {

namespace {

// The values also serve as the channel argument to sample.
enum Channel : size_t { kRed = 0, kGreen = 1, kBlue = 2 };

// RGGB: red on even rows and columns, blue on odd ones, green elsewhere.
Channel bayerChannel(int row, int col) {
  // For example, (0,0) is red, (0,1) and (1,0) are green, and (1,1) is blue.
  if ((row & 1) == 0) return (col & 1) == 0 ? kRed : kGreen;
  return (col & 1) == 0 ? kGreen : kBlue;
}

// Mirrors an index across the border; with even sizes this keeps the Bayer parity.
int mirror(int i, int size) {
  // Only one step past either border is handled: -1 gives 1, and with size 4, index 4 gives 2.
  if (i < 0) return -i;
  if (i >= size) return 2 * size - 2 - i;
  return i;
}

// The sum is computed in int, so nothing overflows; it rounds half up, so 1 and 2 give 2.
uint8_t average2(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((a + b + 1) >> 1);
}
// Rounds to nearest: 1,1,2,2 gives (6+2)>>2 = 2.
uint8_t average4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint8_t>((a + b + c + d + 2) >> 2);
}

// Demosaics image `image` of the interleaved raw frame into its own width*4-byte slice of each
// output row.
void demosaicImage(const uint8_t* raw, int rowInc, const FrameFormat& format, int image, uint8_t* out,
                   size_t outRowBytes) {
  const int width = format.width;
  const int height = format.height;
  const int step = format.images;
  std::vector<size_t> left(static_cast<size_t>(width)), right(static_cast<size_t>(width)),
      here(static_cast<size_t>(width));
  // Column offsets are the same for every row, so they are computed once; pixel c of image i sits
  // at c*images+i.
  for (int c = 0; c < width; ++c) {
    left[static_cast<size_t>(c)] = static_cast<size_t>(mirror(c - 1, width) * step + image);
    right[static_cast<size_t>(c)] = static_cast<size_t>(mirror(c + 1, width) * step + image);
    here[static_cast<size_t>(c)] = static_cast<size_t>(c * step + image);
  }
  for (int r = 0; r < height; ++r) {
    // Rows beyond the edges are mirrored, so row 0 uses row 1 as its upper neighbour.
    const uint8_t* up = raw + static_cast<size_t>(mirror(r - 1, height)) * static_cast<size_t>(rowInc);
    const uint8_t* mid = raw + static_cast<size_t>(r) * static_cast<size_t>(rowInc);
    const uint8_t* down = raw + static_cast<size_t>(mirror(r + 1, height)) * static_cast<size_t>(rowInc);
    uint8_t* dst =
        out + static_cast<size_t>(r) * outRowBytes + static_cast<size_t>(image) * static_cast<size_t>(width) * 4;
    for (int c = 0; c < width; ++c, dst += 4) {
      const size_t l = left[static_cast<size_t>(c)], m = here[static_cast<size_t>(c)],
                   rt = right[static_cast<size_t>(c)];
      const uint8_t own = mid[m];
      // Thanks to the RGGB layout and parity-keeping mirroring, at a red or blue site the cross
      // neighbours are green and the diagonal ones are the other colour.
      const uint8_t cross = average4(up[m], down[m], mid[l], mid[rt]);
      const uint8_t diagonal = average4(up[l], up[rt], down[l], down[rt]);
      const uint8_t horizontal = average2(mid[l], mid[rt]);
      const uint8_t vertical = average2(up[m], down[m]);
      uint8_t red, green, blue;
      switch (bayerChannel(r, c)) {
        case kRed:
          red = own;
          green = cross;
          blue = diagonal;
          break;
        case kBlue:
          blue = own;
          green = cross;
          red = diagonal;
          break;
        default:
          green = own;
          if ((r & 1) == 0) {  // green on a red row: red beside it, blue above and below
            red = horizontal;
            blue = vertical;
          } else {
            // This is a green site on a blue row, so blue lies beside it and red above and below.
            blue = horizontal;
            red = vertical;
          }
          break;
      }
      dst[0] = blue;
      dst[1] = green;
      dst[2] = red;
      dst[3] = 255;
    }
  }
}

}  // namespace

void renderFrame(const RgbImage& scene, const RgbImage* right, const LensModel* lenses, const FrameFormat& format,
                 uint8_t* out) {
  const int width = format.width;
  const int height = format.height;
  // The sensors' pixels are interleaved, so neighbouring pixels of one sensor are `images` bytes
  // apart.
  const size_t step = static_cast<size_t>(format.images);
  const size_t rowBytes = static_cast<size_t>(rawRowBytes(format));
  const size_t sceneRow = static_cast<size_t>(scene.width) * 3;
  // Any format other than RAW16 is rendered as luma.
  const bool mosaic = format.pixelFormat == FLYCAPTURE_PIXEL_FORMAT_RAW16;
  std::vector<double> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = normalisedCoordinate(x, width);
  std::vector<double> scale(static_cast<size_t>(width));

  // Scene pixel coordinate of an ideal normalised coordinate q: q * half + centre.
  const double halfWidth = 0.5 * scene.width;
  const double halfHeight = 0.5 * scene.height;
  // The -0.5 puts ideal coordinate 0 between pixels: with scene height 480, that is row 239.5.
  const double centreY = halfHeight - 0.5;

  for (int i = 0; i < format.images; ++i) {
    const LensModel& lens = lenses[i];
    // A pair's views already hold their disparities; the flat scene is moved here.
    const uint8_t* pixels = (right != nullptr && i > 0 ? *right : scene).pixels.data();
    // A disparity of 0.1 with scene width 640 gives 1.1*320-0.5 = 351.5, which moves the view 32
    // pixels.
    const double centreX = (1.0 + (right != nullptr ? 0.0 : disparityOf(lens))) * halfWidth - 0.5;
    std::vector<double> fromCentreX(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      fromCentreX[static_cast<size_t>(x)] = columns[static_cast<size_t>(x)] - lens.offsetX;
    // Reset once per sensor, not once per row, so that each row can start from the previous row's
    // scales.
    std::fill(scale.begin(), scale.end(), 1.0);
    for (int y = 0; y < height; ++y) {
      // Each raw pixel shows what the ideal (rectified) view has where the
      // lens bends it from: ideal = (raw - offset) / scale.  This sensor's
      // view is the scene shifted by its disparity.  The previous row's
      // scales are a close first guess.
      const double rawY = normalisedCoordinate(y, height);
      undistortRow(lens, columns.data(), rawY, width, scale.data());
      const double fromCentreY = rawY - lens.offsetY;
      // Sensor i's bytes start at offset i in each row.
      uint8_t* dst = out + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(i);
      for (int x = 0; x < width; ++x, dst += step) {
        const double inverse = 1.0 / scale[static_cast<size_t>(x)];
        const Tap tap = makeTap(fromCentreX[static_cast<size_t>(x)] * inverse * halfWidth + centreX,
                                fromCentreY * inverse * halfHeight + centreY, scene.width, scene.height, 3, sceneRow);
        // Uses the same pattern that demosaicImage expects.
        if (mosaic) {
          *dst = sample(pixels, tap, bayerChannel(y, x));
        } else {
          *dst = luma(sample(pixels, tap, kRed), sample(pixels, tap, kGreen), sample(pixels, tap, kBlue));
        }
      }
    }
  }
  // Padding follows the width*images pixel bytes of each row; a rowPadding of 0 writes nothing.
  for (int y = 0; y < height; ++y) {
    uint8_t* padding = out + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(width) * step;
    for (int b = 0; b < format.rowPadding; ++b) padding[b] = paddingByte(b);
  }
}

void prepareFrame(const uint8_t* raw, int rowInc, const FrameFormat& format, uint8_t* out) {
  // For example, width 640 with 2 images gives 5120 bytes; the raw rows' padding is skipped
  // because rows are addressed by rowInc.
  const size_t outRowBytes = static_cast<size_t>(format.width) * static_cast<size_t>(format.images) * 4;
  if (format.pixelFormat == FLYCAPTURE_PIXEL_FORMAT_RAW16) {
    for (int i = 0; i < format.images; ++i) demosaicImage(raw, rowInc, format, i, out, outRowBytes);
    return;
  }
  for (int r = 0; r < format.height; ++r) {
    const uint8_t* src = raw + static_cast<size_t>(r) * static_cast<size_t>(rowInc);
    uint8_t* row = out + static_cast<size_t>(r) * outRowBytes;
    for (int i = 0; i < format.images; ++i) {
      uint8_t* dst = row + static_cast<size_t>(i) * static_cast<size_t>(format.width) * 4;
      for (int c = 0; c < format.width; ++c, dst += 4) {
        // Picks image i's byte out of the interleaved raw row.
        const uint8_t grey = src[static_cast<size_t>(c * format.images + i)];
        dst[0] = grey;
        dst[1] = grey;
        dst[2] = grey;
        dst[3] = 255;
      }
    }
  }
}

}  // namespace simcam
