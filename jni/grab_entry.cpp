// The JNI implementation of stereo.brimlet.cppGrabImage(int[], boolean, int).
#include <jni.h>

#include "jni/camera_hold.h"
#include "jni/grab_call.h"
#include "jni/java_exceptions.h"

extern "C" JNIEXPORT jintArray JNICALL Java_stereo_brimlet_cppGrabImage(JNIEnv* env, jobject /*receiver*/,
                                                                       jintArray jResolution, jboolean jSnapshot,
                                                                       jint jMode) {
  // No C++ exception may unwind into the JVM; locking is the only thing here
  // that can throw.
  try {
    // Every call opens camera 0 on the bus; two at once would fight over it
    // and end the process.  Calls take turns, each with the camera to itself,
    // and are refused while a StereoCamera keeps it open.
    const brimlet::CameraTurn turn;
    if (turn.heldByStream()) {
      brimlet::throwIllegalStateException(
          env, "stereo_brimlet: the camera is held by an open StereoCamera; close it before calling cppGrabImage");
      return nullptr;
    }
    return brimlet::grabImage(env, jResolution, jSnapshot, jMode);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "stereo_brimlet: the camera lock could not be taken");
    return nullptr;
  }
}
