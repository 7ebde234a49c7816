#include "capture/rectified_geometry.h"

#include <cmath>

#include "capture/step_labels.h"

namespace brimlet {

StepResult readRectifiedGeometry(TriclopsContext triclops, RectifiedGeometry& geometry) noexcept {
  float focalLengthPixels = 0;
  float baselineMetres = 0;
  const TriclopsError error = triclopsGetRectifiedGeometry(triclops, &focalLengthPixels, &baselineMetres);
  if (error != TriclopsErrorOk) {
    return StepFailure{stepLabel::readRectifiedGeometry, triclopsErrorToString(error)};
  }
  // A depth from a geometry that is not positive and finite would be
  // meaningless; refuse it as the library's own check.
  if (!(std::isfinite(focalLengthPixels) && focalLengthPixels > 0 && std::isfinite(baselineMetres) &&
        baselineMetres > 0)) {
    return StepFailure{stepLabel::readRectifiedGeometry, "a rectified geometry that is not positive"};
  }
  geometry.focalLengthPixels = focalLengthPixels;
  geometry.baselineMetres = baselineMetres;
  return std::nullopt;
}

}  // namespace brimlet
