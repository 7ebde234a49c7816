#ifndef BRIMLET_JNI_MATCHER_CALLS_H
#define BRIMLET_JNI_MATCHER_CALLS_H

#include <jni.h>

namespace brimlet {

// The native side of stereo.StereoMatcher.  A handle is the address of a
// DisparityMatcher and its output, all allocated in openMatcher.  The Java
// class serialises the calls on one handle and never passes a closed one.
// Each function leaves a Java exception pending when it fails (and then
// returns 0); only openMatcher can throw a C++ exception (std::bad_alloc),
// which the entry points turn into Java exceptions.

// IllegalArgumentException for a size or range the matcher does not support.
jlong openMatcher(JNIEnv* env, jint rows, jint cols, jint disparities);

// Matches two planar RGB images (3 x rows x cols ints each) into disparity
// (rows x cols floats) and, unless confidence is null, the confidence of
// each disparity (rows x cols bytes: 0 where it was filled in or is NaN,
// 1..100 where it was measured).  NullPointerException for a null image or
// disparity, IllegalArgumentException for a wrongly sized array; nothing is
// written then.  Each image is pinned only while it is copied into the
// matcher, the match runs with no array pinned, and the results are copied
// out.  Allocates nothing (but a helper thread the first time the process
// needs it).
void matchInto(JNIEnv* env, jlong handle, jintArray leftRgb, jintArray rightRgb, jfloatArray disparity,
               jbyteArray confidence);

// Bytes the open matcher holds, for the Java side's account of the native
// memory of matchers not closed yet.
jlong matcherBytes(jlong handle) noexcept;

void closeMatcher(jlong handle) noexcept;

}  // namespace brimlet

#endif
