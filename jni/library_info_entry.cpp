// The JNI implementation of stereo.BrimletLibrary.nativeDescribe(): the
// library's own account of itself (see library_info.h), as bytes, since a
// path need not be the modified UTF-8 NewStringUTF insists on.
#include <jni.h>

#include <string>

#include "jni/java_exceptions.h"
#include "jni/library_info.h"

extern "C" JNIEXPORT jbyteArray JNICALL Java_stereo_BrimletLibrary_nativeDescribe(JNIEnv* env, jclass /*type*/) {
  try {
    const std::string description = brimlet::describeLibrary();
    const auto length = static_cast<jsize>(description.size());
    jbyteArray bytes = env->NewByteArray(length);
    if (bytes == nullptr) {
      return nullptr;  // OutOfMemoryError pending
    }
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(description.data()));
    return bytes;
  } catch (...) {
    brimlet::throwOutOfMemoryError(env, "stereo_brimlet: no memory to describe the library");
    return nullptr;
  }
}
