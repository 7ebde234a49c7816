// The JNI implementations of stereo.StereoCamera's native methods.  No C++
// exception may unwind into the JVM: the few that can arise (a lock that
// cannot be taken, no memory for a session or a matcher) become Java
// exceptions here.
#include <jni.h>

#include <new>

#include "jni/java_exceptions.h"
#include "jni/stream_calls.h"

// Every entry point here returns 0, or nothing, after a catch, with the Java exception already
// pending; the JVM raises it when the native method returns.
extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativeOpen(JNIEnv* env, jclass /*type*/, jint rows,
                                                                      jint cols, jdoubleArray description) {
  // std::bad_alloc is caught before the catch-all; otherwise running out of memory would be
  // reported as a lock that could not be taken.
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
    // The stamp, noFrameInSlice or grabCancelled passes through unchanged; after a C++ exception
    // the result is 0 with a Java exception pending.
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
    // Only a catch-all, so every C++ exception, memory exhaustion included, becomes
    // IllegalStateException.
    brimlet::rightViewStreamInto(env, handle, planes, mode);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the right view could not be given");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeCancel(JNIEnv* /*env*/, jclass /*type*/,
                                                                       jlong handle) {
  // No try block and no env: cancelStreamGrab is noexcept, and it may run while another thread is
  // inside nativeGrabInto on the same handle.
  brimlet::cancelStreamGrab(handle);
}

extern "C" JNIEXPORT jstring JNICALL Java_stereo_StereoCamera_nativeGrabStepLabel(JNIEnv* env, jclass /*type*/) {
  // No try block is needed, because javaGrabStepLabel and javaNoFrameText are both declared
  // noexcept.
  return brimlet::javaGrabStepLabel(env);
}

extern "C" JNIEXPORT jstring JNICALL Java_stereo_StereoCamera_nativeNoFrameText(JNIEnv* env, jclass /*type*/,
                                                                               jboolean cancelled) {
  return brimlet::javaNoFrameText(env, cancelled);
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeClose(JNIEnv* env, jclass /*type*/,
                                                                      jlong handle) {
  try {
    // Any C++ exception from closing becomes IllegalStateException; closeStream has already taken
    // the session back by then.
    brimlet::closeStream(env, handle);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the camera could not be closed");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeStartRecording(JNIEnv* env, jclass /*type*/,
                                                                               jlong handle, jstring path,
                                                                               jboolean replace,
                                                                               jdoubleArray description,
                                                                               jstring variant, jstring version) {
  try {
    // std::bad_alloc while opening the file or building the setup becomes OutOfMemoryError;
    // anything else becomes IllegalStateException.
    brimlet::startStreamRecording(env, handle, path, replace, description, variant, version);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera.startRecording: no memory for the recording");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera.startRecording: the recording could not be started");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeRecordingCounts(JNIEnv* env, jclass /*type*/,
                                                                                jlong handle, jlongArray counts) {
  try {
    // A catch-all only: even std::bad_alloc while reading the counts becomes
    // IllegalStateException.
    brimlet::streamRecordingCounts(env, handle, counts);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoRecording: the counts could not be read");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeStopRecording(JNIEnv* env, jclass /*type*/,
                                                                              jlong handle, jlongArray counts) {
  try {
    // The recorder has already been moved out of the session before finishing, so if an exception
    // unwinds, the recording still ends with it.
    brimlet::stopStreamRecording(env, handle, counts);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoRecording.close: no memory to report the recording's end");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoRecording.close: the recording could not be finished");
  }
}
