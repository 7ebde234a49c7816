/*
 * Pins a Java int array and fills its three planes in place from a frame's packed pixels, as RGB
 * or HSV by mode.
 */
#include "jni/planes_fill.h"

#include <cstdint>

#include "channels/channel_fills.h"
#include "channels/planar_channels.h"
#include "jni/jni_refs.h"

namespace brimlet {

bool fillPlanesInPlace(JNIEnv* env, jintArray planes, const RectifiedView& frame, jint mode) noexcept {
  // Released with mode 0, so the planes written here are copied back to the Java array.
  const CriticalIntArray pinned(env, planes);
  if (pinned.elements() == nullptr) {
    return false;
  }
  const std::size_t pixelCount = frame.pixelCount();
  const ChannelPlanes channelPlanes = planesOf(reinterpret_cast<int32_t*>(pinned.elements()), pixelCount);
  if (mode == rgbMode) {
    fillRgbPlanes(frame.packedPixels, pixelCount, channelPlanes);
  } else {
    fillHsvPlanes(frame.packedPixels, pixelCount, channelPlanes);
  }
  return true;
}

}  // namespace brimlet
