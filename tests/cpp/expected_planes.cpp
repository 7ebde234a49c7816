/*
 * Captures one rectified frame through a fresh session, fills three planes with the RGB or HSV
 * reference loop as the flag picks, releases the rectifier and returns the planes.
 */
#include "expected_planes.h"

#include <cstddef>

#include "jni/one_shot_capture.h"
#include "channels/channel_fills.h"
#include "jni/build_variant.h"

std::vector<jint> expectedPlanes(bool rgbPlanes) {
  brimlet::CaptureSession session;
  const brimlet::RectifiedView frame = brimlet::captureRectifiedFrame(session, brimlet::rectRows, brimlet::rectCols);
  const std::size_t pixelCount = frame.pixelCount();
  std::vector<jint> planes(3 * pixelCount);
  (rgbPlanes ? brimlet::fillRgbPlanesReference : brimlet::fillHsvPlanesReference)(
      frame.packedPixels, pixelCount, brimlet::planesOf(planes.data(), pixelCount));
  brimlet::releaseRectifier(session);
  return planes;
}
