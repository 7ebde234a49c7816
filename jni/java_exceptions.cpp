#include "jni/java_exceptions.h"

#include <cstdio>

#include "jni/jni_refs.h"

namespace brimlet {
namespace {

void throwNew(JNIEnv* env, const char* className, const char* message) noexcept {
  // An exception already pending (e.g. from a failed allocation in the JVM)
  // says more than ours would, and no JNI call may be made on top of it.
  if (env->ExceptionCheck()) {
    return;
  }
  const LocalRef<jclass> exceptionClass(env, env->FindClass(className));
  if (exceptionClass.get() == nullptr) {
    return;  // FindClass left its own error pending.
  }
  env->ThrowNew(exceptionClass.get(), message);
}

}  // namespace

void throwOutOfMemoryError(JNIEnv* env, const char* message) noexcept {
  throwNew(env, "java/lang/OutOfMemoryError", message);
}

void throwIllegalStateException(JNIEnv* env, const char* message) noexcept {
  throwNew(env, "java/lang/IllegalStateException", message);
}

void throwIllegalArgumentException(JNIEnv* env, const char* message) noexcept {
  throwNew(env, "java/lang/IllegalArgumentException", message);
}

void throwStereoCameraException(JNIEnv* env, const StepFailure& failure) noexcept {
  if (env->ExceptionCheck()) {
    return;
  }
  // The failure line's text without its "ERROR: " and its newline.
  char message[512];
  std::snprintf(message, sizeof message, "%s reported %s.", failure.label, failure.errorText);
  // Each JNI call below may fail with its own exception pending, which then
  // reaches the caller instead.
  const LocalRef<jclass> exceptionClass(env, env->FindClass("stereo/StereoCameraException"));
  if (exceptionClass.get() == nullptr) {
    return;
  }
  const jmethodID constructor =
      env->GetMethodID(exceptionClass.get(), "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (constructor == nullptr) {
    return;
  }
  const LocalRef<jstring> label(env, env->NewStringUTF(failure.label));
  if (label.get() == nullptr) {
    return;
  }
  const LocalRef<jstring> text(env, env->NewStringUTF(message));
  if (text.get() == nullptr) {
    return;
  }
  const LocalRef<jthrowable> exception(
      env, static_cast<jthrowable>(env->NewObject(exceptionClass.get(), constructor, label.get(), text.get())));
  if (exception.get() != nullptr) {
    env->Throw(exception.get());
  }
}

}  // namespace brimlet
