// Turning the scene into raw frames and raw frames into the prepared
// 4-byte stereo layout.
#ifndef SIMCAM_FRAME_H
#define SIMCAM_FRAME_H

#include <cstdint>

#include "simcam/lens.h"
#include "simcam/ppm.h"

namespace simcam {

struct FrameFormat {
  int width;
  int height;
  int images;
  int32_t pixelFormat;  // FLYCAPTURE_PIXEL_FORMAT_MONO16 or _RAW16
  int rowPadding;       // bytes after each raw row's pixels (SIMCAM_ROW_PADDING)
};

// The raw frame's row increment: width x images pixel bytes, then the padding.
inline int rawRowBytes(const FrameFormat& format) {
  return format.width * format.images + format.rowPadding;
}

// What a raw row's padding byte `index` (from 0) holds: alternately full and
// empty, so that padding read as pixels shows as a hard pattern.
inline uint8_t paddingByte(int index) {
  return (index & 1) == 0 ? 0xFF : 0x00;
}

// Renders what each sensor sees through its lens into `out` (height rows of
// rawRowBytes(format): images interleaved pixel by pixel, then the padding).  Without `right`,
// `scene` is camera 0's ideal view of a flat scene 2.4 m away, and every
// sensor sees it moved by its own disparity.  With `right` (a rectified
// pair of the same size), sensor 0 sees `scene` and the others `right`,
// as it is: a pair gives two viewpoints, and a third sensor's view is not
// invented.  RAW16 gives an RGGB mosaic per sensor, MONO16 gives luma.
// RAW16 needs even sizes.
void renderFrame(const RgbImage& scene, const RgbImage* right, const LensModel* lenses, const FrameFormat& format,
                 uint8_t* out);

// Writes a raw frame whose rows are `rowInc` bytes apart as rows of 4-byte pixels (blue, green, red, 255), each
// output row holding that row of image 0, then of image 1, ...  RAW16 is
// demosaiced bilinearly; MONO16 gives blue = green = red = grey.
void prepareFrame(const uint8_t* raw, int rowInc, const FrameFormat& format, uint8_t* out);

}  // namespace simcam

#endif
