// The JNI implementations of stereo.StereoMatcher's native methods.  No C++
// exception may unwind into the JVM: the few that can arise (no memory for
// the matcher's buffers, no helper thread) become Java exceptions here.
#include <jni.h>

#include <new>

#include "jni/java_exceptions.h"
#include "jni/matcher_calls.h"

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoMatcher_nativeOpen(JNIEnv* env, jclass /*type*/, jint rows,
                                                                       jint cols, jint disparities) {
  try {
    return brimlet::openMatcher(env, rows, cols, disparities);
  } catch (const std::bad_alloc&) {
    brimlet::throwOutOfMemoryError(env, "StereoMatcher: no memory for the matcher's buffers");
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoMatcher: the matcher could not be made inside the library");
  }
  return 0;
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoMatcher_nativeMatch(JNIEnv* env, jclass /*type*/, jlong handle,
                                                                       jintArray leftRgb, jintArray rightRgb,
                                                                       jfloatArray disparity,
                                                                       jbyteArray confidence) {
  try {
    brimlet::matchInto(env, handle, leftRgb, rightRgb, disparity, confidence);
  } catch (...) {
    brimlet::throwIllegalStateException(env, "StereoMatcher: the match failed inside the library");
  }
}

extern "C" JNIEXPORT void JNICALL Java_stereo_StereoMatcher_nativeClose(JNIEnv* /*env*/, jclass /*type*/,
                                                                       jlong handle) {
  brimlet::closeMatcher(handle);
}

extern "C" JNIEXPORT jlong JNICALL Java_stereo_StereoMatcher_nativeBytes(JNIEnv* /*env*/, jclass /*type*/,
                                                                        jlong handle) {
  return brimlet::matcherBytes(handle);
}
