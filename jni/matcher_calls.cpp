#include "jni/matcher_calls.h"

#include <cstdint>
#include <cstdio>

#include "jni/java_exceptions.h"
#include "jni/jni_refs.h"
#include "matcher/disparity_matcher.h"

namespace brimlet {

namespace {

DisparityMatcher* matcherOf(jlong handle) noexcept {
  return reinterpret_cast<DisparityMatcher*>(static_cast<intptr_t>(handle));
}

void throwNullPointerException(JNIEnv* env, const char* message) noexcept {
  jclass type = env->FindClass("java/lang/NullPointerException");
  if (type != nullptr) {
    env->ThrowNew(type, message);
    env->DeleteLocalRef(type);
  }
}

// True when array is there and has `expected` elements; else leaves the
// exception pending.
bool checkArray(JNIEnv* env, jarray array, const char* name, jsize expected, const char* shape) noexcept {
  char message[160];
  if (array == nullptr) {
    std::snprintf(message, sizeof message, "StereoMatcher: %s is null", name);
    throwNullPointerException(env, message);
    return false;
  }
  const jsize length = env->GetArrayLength(array);
  if (length != expected) {
    std::snprintf(message, sizeof message, "StereoMatcher: %s has %d elements, not %s = %d", name,
                  static_cast<int>(length), shape, static_cast<int>(expected));
    throwIllegalArgumentException(env, message);
    return false;
  }
  return true;
}

}  // namespace

jlong openMatcher(JNIEnv* env, jint rows, jint cols, jint disparities) {
  if (const char* why = unsupportedMatcherSize(rows, cols, disparities)) {
    char message[200];
    std::snprintf(message, sizeof message, "StereoMatcher: %d x %d with %d disparities is not supported: %s",
                  static_cast<int>(rows), static_cast<int>(cols), static_cast<int>(disparities), why);
    throwIllegalArgumentException(env, message);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(new DisparityMatcher(rows, cols, disparities)));
}

void matchInto(JNIEnv* env, jlong handle, jintArray leftRgb, jintArray rightRgb, jfloatArray disparity) {
  DisparityMatcher& matcher = *matcherOf(handle);
  const jsize pixels = static_cast<jsize>(matcher.rows() * matcher.cols());
  if (!checkArray(env, leftRgb, "leftRgb", 3 * pixels, "3 x rows x cols") ||
      !checkArray(env, rightRgb, "rightRgb", 3 * pixels, "3 x rows x cols") ||
      !checkArray(env, disparity, "disparity", pixels, "rows x cols")) {
    return;
  }
  bool pinned = false;
  {
    // No JNI call from here until the three are released.
    CriticalIntArray left(env, leftRgb, JNI_ABORT);
    CriticalIntArray right(env, rightRgb, JNI_ABORT);
    CriticalFloatArray out(env, disparity);
    if (left.elements() != nullptr && right.elements() != nullptr && out.elements() != nullptr) {
      matcher.matchPlanar(left.elements(), right.elements(), out.elements());
      pinned = true;
    }
  }
  if (!pinned && !env->ExceptionCheck()) {
    throwOutOfMemoryError(env, "StereoMatcher: the JVM could not provide the arrays' elements");
  }
}

void closeMatcher(jlong handle) noexcept { delete matcherOf(handle); }

}  // namespace brimlet
