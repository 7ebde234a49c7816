#include "jni/java_exceptions.h"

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

}  // namespace brimlet
