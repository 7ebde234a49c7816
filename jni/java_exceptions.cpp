#include "jni/java_exceptions.h"

#include <atomic>
#include <cstddef>
#include <cstdio>

#include "jni/jni_refs.h"

namespace brimlet {
namespace {

// The JDK's own exceptions: every JVM has them, so they are found at load.
enum Thrown : std::size_t {
  outOfMemoryError,
  illegalStateException,
  illegalArgumentException,
  nullPointerException,
  thrownCount
};

constexpr const char* classNames[thrownCount] = {
    "java/lang/OutOfMemoryError",
    "java/lang/IllegalStateException",
    "java/lang/IllegalArgumentException",
    "java/lang/NullPointerException",
};

// The jar's own exception.  A caller with nothing but its own stereo.brimlet
// class has no such class, and must still load the library: it is looked up
// at load when there, else by the first throw, from the native method of a
// jar class that needs it.
constexpr const char* cameraExceptionName = "stereo/StereoCameraException";
constexpr const char* cameraExceptionConstructor = "(Ljava/lang/String;Ljava/lang/String;)V";

struct Loaded {
  jclass classes[thrownCount] = {};
};

// Written by loadJavaExceptions before any native method runs, only read
// after.  Trivially destructible: nothing runs at exit.
Loaded loaded;

// Set at most once, by whichever thread finds the class first; the
// constructor is stored before the class is published.
std::atomic<jclass> cameraException{nullptr};
std::atomic<jmethodID> cameraExceptionInit{nullptr};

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

// Finds StereoCameraException and its constructor and keeps them.  False
// with the JVM's NoClassDefFoundError or NoSuchMethodError pending when the
// class loader of the calling code has no such class.
bool findCameraException(JNIEnv* env) noexcept {
  const LocalRef<jclass> type(env, env->FindClass(cameraExceptionName));
  if (type.get() == nullptr) {
    return false;
  }
  const jmethodID constructor = env->GetMethodID(type.get(), "<init>", cameraExceptionConstructor);
  if (constructor == nullptr) {
    return false;
  }
  const auto global = static_cast<jclass>(env->NewGlobalRef(type.get()));
  if (global == nullptr) {
    return false;  // OutOfMemoryError pending
  }
  cameraExceptionInit.store(constructor, std::memory_order_relaxed);
  jclass expected = nullptr;
  if (!cameraException.compare_exchange_strong(expected, global, std::memory_order_release,
                                                std::memory_order_acquire)) {
    env->DeleteGlobalRef(global);  // another thread was first; its reference serves
  }
  return true;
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
  loaded = found;
  // The jar's exception when the loading class can see it; without it (a
  // caller of cppGrabImage alone) the load goes on and nothing stays pending.
  if (cameraException.load(std::memory_order_acquire) == nullptr && !findCameraException(env)) {
    env->ExceptionClear();
  }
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

void throwUncheckedIOException(JNIEnv* env, const char* message) noexcept {
  if (env->ExceptionCheck()) {
    return;
  }
  // Each JNI call below may fail with its own exception pending, which then
  // reaches the caller instead.
  const LocalRef<jclass> ioType(env, env->FindClass("java/io/IOException"));
  if (ioType.get() == nullptr) {
    return;
  }
  const LocalRef<jclass> uncheckedType(env, env->FindClass("java/io/UncheckedIOException"));
  if (uncheckedType.get() == nullptr) {
    return;
  }
  const jmethodID ioInit = env->GetMethodID(ioType.get(), "<init>", "(Ljava/lang/String;)V");
  const jmethodID uncheckedInit =
      ioInit == nullptr ? nullptr
                        : env->GetMethodID(uncheckedType.get(), "<init>", "(Ljava/lang/String;Ljava/io/IOException;)V");
  if (uncheckedInit == nullptr) {
    return;
  }
  const LocalRef<jstring> text(env, env->NewStringUTF(message));
  if (text.get() == nullptr) {
    return;
  }
  const LocalRef<jobject> cause(env, env->NewObject(ioType.get(), ioInit, text.get()));
  if (cause.get() == nullptr) {
    return;
  }
  const LocalRef<jthrowable> exception(
      env, static_cast<jthrowable>(env->NewObject(uncheckedType.get(), uncheckedInit, text.get(), cause.get())));
  if (exception.get() != nullptr) {
    env->Throw(exception.get());
  }
}

void throwStereoCameraException(JNIEnv* env, const StepFailure& failure) noexcept {
  if (env->ExceptionCheck()) {
    return;
  }
  // Called from a method of a jar class, whose class loader has the
  // exception; should it not, the JVM's own error says so instead.
  if (cameraException.load(std::memory_order_acquire) == nullptr && !findCameraException(env)) {
    return;
  }
  const jclass type = cameraException.load(std::memory_order_acquire);
  const jmethodID constructor = cameraExceptionInit.load(std::memory_order_relaxed);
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
      env, static_cast<jthrowable>(env->NewObject(type, constructor, label.get(), text.get())));
  if (exception.get() != nullptr) {
    env->Throw(exception.get());
  }
}

}  // namespace brimlet
