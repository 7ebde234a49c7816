#include "capture/rectified_geometry.h"

#include <cmath>

#include "capture/step_labels.h"

namespace brimlet {

StepResult readRectifiedGeometry(TriclopsContext triclops, int rows, int cols,
                                 RectifiedGeometry& geometry) noexcept {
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
  float principalRow = 0;
  float principalCol = 0;
  const TriclopsError pointError = triclopsGetRectifiedPrincipalPoint(triclops, &principalRow, &principalCol);
  if (pointError != TriclopsErrorOk) {
    return StepFailure{stepLabel::readPrincipalPoint, triclopsErrorToString(pointError)};
  }
  // An axis outside the image (beyond the outer edges of its pixels) is no
  // rectified camera's; points from it would be quietly skewed.
  if (!(std::isfinite(principalRow) && std::isfinite(principalCol) && principalRow >= -0.5f &&
        principalRow <= rows - 0.5f && principalCol >= -0.5f && principalCol <= cols - 0.5f)) {
    return StepFailure{stepLabel::readPrincipalPoint, "a principal point outside the rectified image"};
  }
  geometry.focalLengthPixels = focalLengthPixels;
  geometry.baselineMetres = baselineMetres;
  geometry.principalRow = principalRow;
  geometry.principalCol = principalCol;
  return std::nullopt;
}

}  // namespace brimlet
