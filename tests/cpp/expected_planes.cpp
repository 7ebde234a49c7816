#include "expected_planes.h"

#include <cstddef>

#include "capture/stereo_capture.h"
#include "channels/channel_fills.h"
#include "jni/build_variant.h"

std::vector<jint> expectedPlanes(bool rgbPlanes) {
  brimlet::RectifiedFrame frame =
      brimlet::captureRectifiedFrame(brimlet::rectRows, brimlet::rectCols, brimlet::FailurePolicy::exitProcess).frame;
  const std::size_t pixelCount = frame.pixelCount();
  std::vector<jint> planes(3 * pixelCount);
  (rgbPlanes ? brimlet::fillRgbPlanesReference : brimlet::fillHsvPlanesReference)(
      frame.packedPixels(), pixelCount, brimlet::planesOf(planes.data(), pixelCount));
  return planes;
}
