#ifndef BRIMLET_JNI_JNI_REFS_H
#define BRIMLET_JNI_JNI_REFS_H

#include <jni.h>

namespace brimlet {

// The elements of a Java primitive array pinned with
// GetPrimitiveArrayCritical and handed back when this goes: written back
// (mode 0) by default, or dropped (JNI_ABORT) for an array only read.  While
// it lives the thread may make no JNI call and must not block: keep its
// scope to the work on the elements itself.
template <typename Element, typename Array>
class CriticalArray {
 public:
  CriticalArray(JNIEnv* env, Array array, jint releaseMode = 0) noexcept
      : env_(env),
        array_(array),
        releaseMode_(releaseMode),
        elements_(static_cast<Element*>(env->GetPrimitiveArrayCritical(array, nullptr))) {}
  ~CriticalArray() {
    if (elements_ != nullptr) {
      env_->ReleasePrimitiveArrayCritical(array_, elements_, releaseMode_);
    }
  }
  CriticalArray(const CriticalArray&) = delete;
  CriticalArray& operator=(const CriticalArray&) = delete;

  // Null when the JVM could not provide the elements.
  Element* elements() const noexcept { return elements_; }

 private:
  JNIEnv* env_;
  Array array_;
  jint releaseMode_;
  Element* elements_;
};

using CriticalIntArray = CriticalArray<jint, jintArray>;
using CriticalFloatArray = CriticalArray<jfloat, jfloatArray>;

// A local reference deleted when this goes; for references made in a loop
// or kept across further JNI calls.
template <typename Ref>
class LocalRef {
 public:
  LocalRef(JNIEnv* env, Ref ref) noexcept : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) {
      env_->DeleteLocalRef(ref_);
    }
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  Ref get() const noexcept { return ref_; }

 private:
  JNIEnv* env_;
  Ref ref_;
};

}  // namespace brimlet

#endif
