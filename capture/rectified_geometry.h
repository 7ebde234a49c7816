#ifndef BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H
#define BRIMLET_CAPTURE_RECTIFIED_GEOMETRY_H

#include <triclops.h>

#include "capture/step_failure.h"

namespace brimlet {

// What depth needs of the rectified pair at its current size: depth in
// metres = focalLengthPixels x baselineMetres / disparity in pixels.
struct RectifiedGeometry {
  double focalLengthPixels = 0;
  double baselineMetres = 0;
};

// Asks the stereo library for the geometry at the resolution last set on
// `triclops`.  The one function to change for another stereo library.
[[nodiscard]] StepResult readRectifiedGeometry(TriclopsContext triclops, RectifiedGeometry& geometry) noexcept;

}  // namespace brimlet

#endif
