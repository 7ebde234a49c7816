#include "jni/java_exceptions.h"

#include <cstddef>
#include <cstdio>

#include "jni/jni_refs.h"

namespace brimlet {
namespace {

enum Thrown : std::size_t {
  outOfMemoryError,
  illegalStateException,
  illegalArgumentException,
  nullPointerException,
  stereoCameraException,
  thrownCount
};

constexpr const char* classNames[thrownCount] = {
    "java/lang/OutOfMemoryError",         "java/lang/IllegalStateException", "java/lang/IllegalArgumentException",
    "java/lang/NullPointerException",     "stereo/StereoCameraException",
};

constexpr const char* stereoCameraConstructor = "(Ljava/lang/String;Ljava/lang/String;)V";

struct Loaded {
  jclass classes[thrownCount] = {};
  jmethodID stereoCameraConstructor = nullptr;
};

// Written by loadJavaExceptions before any native method runs, only read
// after.  Trivially destructible: nothing runs at exit.
Loaded loaded;

void deleteGlobals(JNIEnv* env, const Loaded& found) noexcept {
  for (jclass type : found.classes) {
    if (type != nullptr) {
      env->DeleteGlobalRef(type);
    }
  }
}

void throwNew(JNIEnv* env, Thrown which, const char* message) noexcept {
  // A class is missing only when the load failed, and then no native
  // method runs.
  if (env->ExceptionCheck() || loaded.classes[which] == nullptr) {
    return;
  }
  env->ThrowNew(loaded.classes[which], message);
}

}  // namespace

bool loadJavaExceptions(JNIEnv* env) noexcept {
  Loaded found;
  for (std::size_t i = 0; i < thrownCount; ++i) {
    const LocalRef<jclass> type(env, env->FindClass(classNames[i]));
    if (type.get() == nullptr) {
      std::fprintf(stderr, "stereo_brimlet: cannot load: the JVM has no class %s\n", classNames[i]);
      deleteGlobals(env, found);
      return false;
    }
    found.classes[i] = static_cast<jclass>(env->NewGlobalRef(type.get()));
    if (found.classes[i] == nullptr) {
      std::fprintf(stderr, "stereo_brimlet: cannot load: no memory to keep the class %s\n", classNames[i]);
      deleteGlobals(env, found);
      return false;
    }
  }
  found.stereoCameraConstructor =
      env->GetMethodID(found.classes[stereoCameraException], "<init>", stereoCameraConstructor);
  if (found.stereoCameraConstructor == nullptr) {
    std::fprintf(stderr, "stereo_brimlet: cannot load: %s has no constructor <init>%s\n",
                 classNames[stereoCameraException], stereoCameraConstructor);
    deleteGlobals(env, found);
    return false;
  }
  loaded = found;
  return true;
}

void throwOutOfMemoryError(JNIEnv* env, const char* message) noexcept { throwNew(env, outOfMemoryError, message); }

void throwIllegalStateException(JNIEnv* env, const char* message) noexcept {
  throwNew(env, illegalStateException, message);
}

void throwIllegalArgumentException(JNIEnv* env, const char* message) noexcept {
  throwNew(env, illegalArgumentException, message);
}

void throwNullPointerException(JNIEnv* env, const char* message) noexcept {
  throwNew(env, nullPointerException, message);
}

void throwStereoCameraException(JNIEnv* env, const StepFailure& failure) noexcept {
  if (env->ExceptionCheck() || loaded.classes[stereoCameraException] == nullptr) {
    return;
  }
  // The failure line's text without its "ERROR: " and its newline.
  char message[512];
  std::snprintf(message, sizeof message, "%s reported %s.", failure.label, failure.errorText);
  // Each JNI call below may fail with its own exception pending, which then
  // reaches the caller instead.
  const LocalRef<jstring> label(env, env->NewStringUTF(failure.label));
  if (label.get() == nullptr) {
    return;
  }
  const LocalRef<jstring> text(env, env->NewStringUTF(message));
  if (text.get() == nullptr) {
    return;
  }
  const LocalRef<jthrowable> exception(
      env, static_cast<jthrowable>(env->NewObject(loaded.classes[stereoCameraException],
                                                  loaded.stereoCameraConstructor, label.get(), text.get())));
  if (exception.get() != nullptr) {
    env->Throw(exception.get());
  }
}

}  // namespace brimlet
