#ifndef BRIMLET_JNI_JAVA_EXCEPTIONS_H
#define BRIMLET_JNI_JAVA_EXCEPTIONS_H

#include <jni.h>

#include "capture/step_failure.h"

namespace brimlet {

// Looks up the JDK's exception classes the helpers below throw and keeps
// global references to them: one the JVM cannot give fails the library's
// load (JNI_OnLoad) with a line naming it on standard error and the JVM's
// own error pending; what an earlier call found is then kept.  The jar's
// StereoCameraException is kept too when the loading class can see it;
// without it the load goes on (a caller with only its own stereo.brimlet
// class has none) and its first throw looks it up.  Called once, before any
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

// java.io.UncheckedIOException(message, java.io.IOException(message)): a
// recording's file could not be written or read.  Its classes are looked up
// when thrown (they are the JDK's own, found from any caller).
void throwUncheckedIOException(JNIEnv* env, const char* message) noexcept;

// stereo.StereoCameraException(label, "<label> reported <errorText>."), or
// the JVM's NoClassDefFoundError when the calling code's class loader has
// no such class.
void throwStereoCameraException(JNIEnv* env, const StepFailure& failure) noexcept;

}  // namespace brimlet

#endif
