// The library's JNI_OnLoad: the JDK exception classes every native method
// may throw are found once, when the JVM loads the library.  Nothing of the
// jar is required here: cppGrabImage serves a caller whose own
// stereo.brimlet class is all it has.
#include <jni.h>

#include "jni/java_exceptions.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) {
    return JNI_ERR;
  }
  return brimlet::loadJavaExceptions(env) ? JNI_VERSION_1_8 : JNI_ERR;
}
