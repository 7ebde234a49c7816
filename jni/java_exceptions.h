#ifndef BRIMLET_JNI_JAVA_EXCEPTIONS_H
#define BRIMLET_JNI_JAVA_EXCEPTIONS_H

#include <jni.h>

#include "capture/step_failure.h"

namespace brimlet {

// Looks up every exception class the helpers below throw, and
// StereoCameraException's constructor, and keeps global references to
// them: a class the JVM cannot give fails the library's load (JNI_OnLoad)
// instead of the first error.  False, with a line naming what is missing
// on standard error and the JVM's own error pending, when one cannot be
// found; what an earlier call found is then kept.  Called once, before any
// helper; the references are never given back, as the library is never
// unloaded while its classes live.
[[nodiscard]] bool loadJavaExceptions(JNIEnv* env) noexcept;

// One helper per Java exception the library raises.  Each leaves the
// exception pending; the caller returns to Java right after.  An exception
// already pending says more than ours would, and no JNI call may be made on
// top of it: it is left as it is.
void throwOutOfMemoryError(JNIEnv* env, const char* message) noexcept;
void throwIllegalStateException(JNIEnv* env, const char* message) noexcept;
void throwIllegalArgumentException(JNIEnv* env, const char* message) noexcept;
void throwNullPointerException(JNIEnv* env, const char* message) noexcept;

// stereo.StereoCameraException(label, "<label> reported <errorText>.").
void throwStereoCameraException(JNIEnv* env, const StepFailure& failure) noexcept;

}  // namespace brimlet

#endif
