#include "jni/matcher_calls.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "jni/java_exceptions.h"
#include "jni/jni_refs.h"
#include "matcher/disparity_matcher.h"

namespace brimlet {

namespace {

// The matcher and the disparities and confidences of its last match, copied
// out to Java.
struct OpenMatcher {
  OpenMatcher(int rows, int cols, int disparities)
      : matcher(rows, cols, disparities),
        disparity(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)),
        confidence(disparity.size()) {}

  DisparityMatcher matcher;
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
};

OpenMatcher* matcherOf(jlong handle) noexcept {
  return reinterpret_cast<OpenMatcher*>(static_cast<intptr_t>(handle));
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

// Pins one image only to convert it into the matcher's buffer: a few
// milliseconds at the largest size.  False when the JVM could not provide it.
bool loadView(JNIEnv* env, DisparityMatcher& matcher, DisparityMatcher::View view, jintArray rgb) noexcept {
  // No JNI call until it is released.
  CriticalIntArray pinned(env, rgb, JNI_ABORT);
  if (pinned.elements() == nullptr) {
    return false;
  }
  matcher.loadPlanar(view, pinned.elements());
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
  return static_cast<jlong>(reinterpret_cast<intptr_t>(new OpenMatcher(rows, cols, disparities)));
}

void matchInto(JNIEnv* env, jlong handle, jintArray leftRgb, jintArray rightRgb, jfloatArray disparity,
               jbyteArray confidence) {
  OpenMatcher& open = *matcherOf(handle);
  DisparityMatcher& matcher = open.matcher;
  const jsize pixels = static_cast<jsize>(matcher.rows() * matcher.cols());
  if (!checkArray(env, leftRgb, "leftRgb", 3 * pixels, "3 x rows x cols") ||
      !checkArray(env, rightRgb, "rightRgb", 3 * pixels, "3 x rows x cols") ||
      !checkArray(env, disparity, "disparity", pixels, "rows x cols") ||
      (confidence != nullptr && !checkArray(env, confidence, "confidence", pixels, "rows x cols"))) {
    return;
  }
  if (!loadView(env, matcher, DisparityMatcher::View::left, leftRgb) ||
      !loadView(env, matcher, DisparityMatcher::View::right, rightRgb)) {
    if (!env->ExceptionCheck()) {
      throwOutOfMemoryError(env, "StereoMatcher: the JVM could not provide the arrays' elements");
    }
    return;
  }
  // With no array pinned: the match takes up to hundreds of milliseconds,
  // far too long to hold the garbage collector off.
  matcher.matchLoaded(open.disparity.data(), confidence != nullptr ? open.confidence.data() : nullptr);
  env->SetFloatArrayRegion(disparity, 0, pixels, open.disparity.data());
  if (confidence != nullptr) {
    env->SetByteArrayRegion(confidence, 0, pixels, reinterpret_cast<const jbyte*>(open.confidence.data()));
  }
}

jlong matcherBytes(jlong handle) noexcept {
  const OpenMatcher& open = *matcherOf(handle);
  return static_cast<jlong>(sizeof(OpenMatcher) + open.matcher.bufferBytes() + sizeof(float) * open.disparity.size() +
                            open.confidence.size());
}

void closeMatcher(jlong handle) noexcept { delete matcherOf(handle); }

}  // namespace brimlet
