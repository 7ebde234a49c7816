#include "jni/grab_call.h"

#include <cstdint>
#include <cstdio>

#include "capture/capture_session.h"
#include "channels/planar_channels.h"
#include "jni/build_variant.h"
#include "jni/java_exceptions.h"
#include "jni/one_shot_capture.h"
#include "jni/planes_fill.h"
#if BRIMLET_SNAPSHOT
#include "snapshot/rectified_snapshot.h"
#endif

namespace brimlet {
namespace {

// The first two elements are read and then play no part in the call; a null
// or short array is read as far as it goes rather than crashing the JVM.
void readResolution(JNIEnv* env, jintArray jResolutionArray, jint (&jResolution)[2]) noexcept {
  if (jResolutionArray == nullptr) {
    return;
  }
  const jsize length = env->GetArrayLength(jResolutionArray);
  const jsize count = length < 2 ? length : 2;
  if (count > 0) {
    env->GetIntArrayRegion(jResolutionArray, 0, count, jResolution);
  }
}

}  // namespace

jintArray grabImage(JNIEnv* env, jintArray jResolutionArray, jboolean jSnapshot, jint jMode) noexcept {
  jint jResolution[2] = {0, 0};
  readResolution(env, jResolutionArray, jResolution);

  // One-shot calls take turns with the camera, so they can share one row
  // buffer; one per call would leave a frame-sized block in the malloc
  // arena of every thread that ever called.  Never destroyed: a failing call
  // ends the process with exit(), which must not free it under a call
  // running on another thread.
  static RowBuffer& sharedRowBuffer = *new RowBuffer;
  // A failing step ends the process inside captureRectifiedFrame or
  // releaseRectifier, with the session still holding everything.
  CaptureSession session(sharedRowBuffer);
  const RectifiedView frame = captureRectifiedFrame(session, rectRows, rectCols);

#if BRIMLET_SNAPSHOT
  saveRectifiedSnapshot(jSnapshot != JNI_FALSE, session);
#else
  (void)jSnapshot;  // accepted and ignored in this variant
#endif

  const int64_t count = planarElementCount(frame.rows, frame.cols);
  if (count < 0) {
    char message[96];
    std::snprintf(message, sizeof message, "stereo_brimlet: a rectified frame of %d x %d pixels cannot be returned",
                  frame.rows, frame.cols);
    releaseRectifier(session);
    throwIllegalStateException(env, message);
    return nullptr;
  }

  const jintArray result = env->NewIntArray(static_cast<jsize>(count));
  if (result == nullptr) {
    // The JVM's OutOfMemoryError is pending; the caller sees it.
    releaseRectifier(session);
    return nullptr;
  }
  // Filled where it lies: no buffer of our own, no second copy.
  const bool filled = fillPlanesInPlace(env, result, frame, jMode);
  releaseRectifier(session);
  if (!filled) {
    throwOutOfMemoryError(env, "stereo_brimlet: the result array could not be accessed");
    return nullptr;
  }
  return result;
}

}  // namespace brimlet
