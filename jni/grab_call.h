#ifndef BRIMLET_JNI_GRAB_CALL_H
#define BRIMLET_JNI_GRAB_CALL_H

#include <jni.h>

namespace brimlet {

// One whole cppGrabImage call, in its fixed phase order: read the resolution
// argument, capture and rectify a frame (a failing step prints its line and
// ends the process; see one_shot_capture.h), optionally snapshot it, create
// the Java int[] and fill its three planes in place (RGB for mode 1, HSV
// otherwise), release the stereo context.
// Returns null with a Java exception pending when the result cannot be
// created: OutOfMemoryError when the JVM has no room for it,
// IllegalStateException when the rectified size cannot be a Java array.
// Callers take turns with the camera (CameraTurn): calls share one row buffer.
jintArray grabImage(JNIEnv* env, jintArray jResolutionArray, jboolean jSnapshot, jint jMode) noexcept;

}  // namespace brimlet

#endif
