#ifndef BRIMLET_JNI_JNI_REFS_H
#define BRIMLET_JNI_JNI_REFS_H

#include <jni.h>

namespace brimlet {

// The elements of a Java int[] pinned with GetPrimitiveArrayCritical and
// handed back, written, when this goes.  While it lives the thread may make
// no JNI call and must not block: keep its scope to the copy itself.
class CriticalIntArray {
 public:
  CriticalIntArray(JNIEnv* env, jintArray array) noexcept
      : env_(env), array_(array), elements_(static_cast<jint*>(env->GetPrimitiveArrayCritical(array, nullptr))) {}
  ~CriticalIntArray() {
    if (elements_ != nullptr) {
      env_->ReleasePrimitiveArrayCritical(array_, elements_, 0);
    }
  }
  CriticalIntArray(const CriticalIntArray&) = delete;
  CriticalIntArray& operator=(const CriticalIntArray&) = delete;

  // Null when the JVM could not provide the elements.
  jint* elements() const noexcept { return elements_; }

 private:
  JNIEnv* env_;
  jintArray array_;
  jint* elements_;
};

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
