// The JNI implementations of the native methods of a stereo.StereoCamera
// that plays a recording.  No C++ exception may unwind into the JVM: the few
// that can arise (no memory for the session, its buffers or a matcher)
// become Java exceptions here.
#include <jni.h>

#include <new>

#include "jni/java_exceptions.h"
#include "jni/playback_calls.h"

// After either catch this returns 0 with the Java exception already pending; the JVM raises it
// when the native method returns, so the 0 never reaches Java as a handle.
extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativeOpenRecording(JNIEnv* env, jclass /*type*/,
                                                                               jstring path, jstring leftTopic,
                                                                               jstring rightTopic,
                                                                               jdoubleArray description) {
  // std::bad_alloc is caught before the catch-all, so running out of memory surfaces as
  // OutOfMemoryError and not as IllegalStateException.
  try {
    return brimlet::openPlayback(env, path, leftTopic, rightTopic, description);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera.openRecording: no memory to open the recording");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera.openRecording: the recording could not be opened");
  }
  return 0;
}

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativePlaybackStamp(JNIEnv* /*env*/, jclass /*type*/,
                                                                               jlong handle, jlong index) {
  // Passed straight through with no try block and no env: the stamp comes from the handle and
  // index alone.
  return brimlet::playbackStampMicros(handle, index);
}

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoCamera_nativePlaybackGrabInto(
    JNIEnv* env, jclass /*type*/, jlong handle, jlong index, jintArray planes, jint mode, jfloatArray disparity,
    jbyteArray confidence) {
  try {
    // Same pattern as opening: the grab's result is returned unchanged, and any C++ exception
    // becomes a Java exception with 0 returned.
    return brimlet::grabPlaybackInto(env, handle, index, planes, mode, disparity, confidence);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera: no memory to play the frame");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the frame could not be played");
  }
  return 0;
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativePlaybackRightViewInto(JNIEnv* env, jclass /*type*/,
                                                                                      jlong handle, jintArray planes,
                                                                                      jint mode) {
  try {
    // Only a catch-all here, so every C++ exception, memory exhaustion included, becomes
    // IllegalStateException.
    brimlet::rightViewPlaybackInto(env, handle, planes, mode);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoCamera: the right view could not be given");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoCamera_nativeClosePlayback(JNIEnv* /*env*/, jclass /*type*/,
                                                                              jlong handle) {
  // No try block and no env, so nothing raised in this call is turned into a Java exception here.
  brimlet::closePlayback(handle);
}

extern "C" JNIEXPORT jstring JNICALL Java_stereo_StereoCamera_nativePlaybackChannels(JNIEnv* env, jclass /*type*/,
                                                                                    jlong handle) {
  try {
    // Only std::bad_alloc is caught; after it the result is null with OutOfMemoryError pending.
    return brimlet::playbackChannels(env, handle);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoCamera: no memory to list the recording's channels");
  }
  return nullptr;
}
