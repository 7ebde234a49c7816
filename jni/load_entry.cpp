// The library's JNI_OnLoad: what every native method relies on is found
// once, when the JVM loads the library, so that a class missing from the
// jar fails the load (UnsatisfiedLinkError or the JVM's own error, with a
// line on standard error) and not the first error a call reports.
#include <jni.h>

#include "jni/java_exceptions.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) {
    return JNI_ERR;
  }
  return brimlet::loadJavaExceptions(env) ? JNI_VERSION_1_8 : JNI_ERR;
}
