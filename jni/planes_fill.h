#ifndef BRIMLET_JNI_PLANES_FILL_H
#define BRIMLET_JNI_PLANES_FILL_H

#include <jni.h>

#include "capture/rectified_view.h"

namespace brimlet {

// The channel mode that selects red, green and blue planes; every other
// mode selects hue, saturation and value.
inline constexpr jint rgbMode = 1;

// Pins `planes`, which must hold exactly 3 x the frame's pixel count ints,
// and fills its three planes from the frame where it lies: RGB for rgbMode,
// HSV for any other mode.  Nothing but the fill runs while it is pinned.
// False, with nothing written and no exception pending, when the JVM could
// not provide the elements.
bool fillPlanesInPlace(JNIEnv* env, jintArray planes, const RectifiedView& frame, jint mode) noexcept;

}  // namespace brimlet

#endif
