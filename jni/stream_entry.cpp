// The JNI implementations of stereo.StereoCamera's native methods.  No C++
// exception may unwind into the JVM: the few that can arise (a lock that
// cannot be taken, no memory for a session or a matcher) become Java
// exceptions here.
#include <jni.h>

#include <new>

#include "jni/java_exceptions.h"
#include "jni/stream_calls.h"

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativeOpen(JNIEnv* env, jclass /*type*/, jint rows,
                                                                      jint cols, jdoubleArray description) {
  try {
    return brimlet::openStream(env, rows, cols, description);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera: no memory for the camera's session");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the camera lock could not be taken");
  }
  return 0;
}

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativeGrabInto(JNIEnv* env, jclass /*type*/,
                                                                          jlong handle, jintArray planes,
                                                                          jint mode, jfloatArray disparity,
                                                                          jbyteArray confidence, jint sliceMillis) {
  try {
    return brimlet::grabStreamInto(env, handle, planes, mode, disparity, confidence, sliceMillis);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera: no memory for the disparity matcher");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the grab failed inside the library");
  }
  return 0;
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeRightViewInto(JNIEnv* env, jclass /*type*/,
                                                                               jlong handle, jintArray planes,
                                                                               jint mode) {
  try {
    brimlet::rightViewStreamInto(env, handle, planes, mode);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the right view could not be given");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeCancel(JNIEnv* /*env*/, jclass /*type*/,
                                                                       jlong handle) {
  brimlet::cancelStreamGrab(handle);
}

extern "C" JNIEXPORT jstring JNICALL Java_stereo_StereoCamera_nativeGrabStepLabel(JNIEnv* env, jclass /*type*/) {
  return brimlet::javaGrabStepLabel(env);
}

extern "C" JNIEXPORT jstring JNICALL Java_stereo_StereoCamera_nativeNoFrameText(JNIEnv* env, jclass /*type*/,
                                                                               jboolean cancelled) {
  return brimlet::javaNoFrameText(env, cancelled);
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeClose(JNIEnv* env, jclass /*type*/,
                                                                      jlong handle) {
  try {
    brimlet::closeStream(env, handle);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the camera could not be closed");
  }
}
