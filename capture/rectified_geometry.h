#ifndef BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H
#define BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H

#include <triclops.h>

#include "capture/step_failure.h"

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

// Asks the stereo library for the geometry at the resolution last set on
// `triclops` (rows x cols).  The one function to change for another stereo
// library.
[[nodiscard]] StepResult readRectifiedGeometry(TriclopsContext triclops, int rows, int cols,
                                               RectifiedGeometry& geometry) noexcept;

}  // namespace brimlet

#endif
