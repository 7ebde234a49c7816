#ifndef BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H
#define BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H

namespace brimlet {

// What depth and 3-D points need of the rectified pair at its current size:
// depth in metres z = focalLengthPixels x baselineMetres / disparity in
// pixels; the pixel (row, col) lies (col - principalCol) x z /
// focalLengthPixels right of the optical axis and (row - principalRow) x z /
// focalLengthPixels below it.  The principal point is in pixels, 0 being the
// centre of the first pixel.
struct RectifiedGeometry {
  double focalLengthPixels = 0;
  double baselineMetres = 0;
  double principalRow = 0;
  double principalCol = 0;
};

}  // namespace brimlet

#endif
