#ifndef BRIMLET_TESTS_FAKE_JNI_ENV_H
#define BRIMLET_TESTS_FAKE_JNI_ENV_H

#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

// A JNIEnv with only the functions the library uses, backed by plain vectors.
// It behaves as the JVM does where that matters (bounds checks leave an
// exception pending) and records every call made with an exception pending
// or while an array is pinned critically, which a real JVM under -Xcheck:jni
// reports.  Every other slot of the function table is a stub that fails the
// test with the function's name and returns zero, so a JNI call the fake
// does not know is a named failure, never a jump through a null pointer.
class FakeJniEnv {
 public:
  FakeJniEnv();
  ~FakeJniEnv();
  FakeJniEnv(const FakeJniEnv&) = delete;
  FakeJniEnv& operator=(const FakeJniEnv&) = delete;

  JNIEnv* env() { return &env_; }

  jintArray newArray(std::vector<jint> contents);
  const std::vector<jint>& contents(jintArray array) const;
  jfloatArray newFloatArray(std::size_t length, float fill);
  const std::vector<float>& contents(jfloatArray array) const;
  jdoubleArray newDoubleArray(std::size_t length);
  const std::vector<double>& contents(jdoubleArray array) const;
  jbyteArray newByteArray(std::size_t length, jbyte fill);
  const std::vector<jbyte>& contents(jbyteArray array) const;

  // Every array pinned critically was released, `releases` times in all, as
  // pinned (same elements, mode 0, or JNI_ABORT for the `readOnly` of them
  // that were only read), with no JNI call while pinned.
  ::testing::AssertionResult criticalSectionsWereClean(int releases, int readOnly = 0) const;

  // The name of table slot `slot`, or "reserved" for an unnamed one.
  static std::string functionName(std::size_t slot);

  // Makes NewIntArray fail as the JVM does when the heap is full.
  bool failNewIntArray = false;
  // Makes GetPrimitiveArrayCritical return null without an exception.
  bool failCritical = false;

  // A class ("java/lang/Foo") or method ("java/lang/Foo.<init>(...)V") the
  // JVM cannot find: FindClass or GetMethodID fails for it as the JVM does.
  std::string missing;

  std::string pendingException;  // class name, empty when none
  // What the pending StereoCameraException was constructed with.
  std::string exceptionLabel;
  std::string exceptionMessage;
  std::vector<std::string> callsWithExceptionPending;
  std::vector<std::string> callsWhileCritical;
  int criticalHeld = 0;  // pinned and not yet released
  int mostCriticalHeld = 0;  // pinned at once
  int criticalReleases = 0;
  int readOnlyReleases = 0;  // JNI_ABORT: the elements dropped
  int badCriticalReleases = 0;  // other elements or a mode other than 0 or JNI_ABORT
  int localRefs = 0;            // made and not yet deleted
  int globalRefs = 0;           // made through this env and not yet deleted
  int findClassCalls = 0;
  int newIntArrayCalls = 0;
  std::vector<jsize> regionReadLengths;

 private:
  static FakeJniEnv& of(JNIEnv* env);
  void noteCall(const char* name);
  jobject newRef(std::string text);

  static jsize JNICALL getArrayLength(JNIEnv* env, jarray array);
  static void JNICALL setFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start, jsize len, const jfloat* buf);
  static void JNICALL setDoubleArrayRegion(JNIEnv* env, jdoubleArray array, jsize start, jsize len,
                                           const jdouble* buf);
  static void JNICALL setByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len, const jbyte* buf);
  static void JNICALL getIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize len, jint* buf);
  static jintArray JNICALL newIntArray(JNIEnv* env, jsize len);
  static void* JNICALL getPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy);
  static void JNICALL releasePrimitiveArrayCritical(JNIEnv* env, jarray array, void* elements, jint mode);
  static jboolean JNICALL exceptionCheck(JNIEnv* env);
  static void JNICALL exceptionClear(JNIEnv* env);
  static jclass JNICALL findClass(JNIEnv* env, const char* name);
  static jint JNICALL throwNew(JNIEnv* env, jclass clazz, const char* message);
  static jint JNICALL throwObject(JNIEnv* env, jthrowable exception);
  static jmethodID JNICALL getMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature);
  static jstring JNICALL newStringUTF(JNIEnv* env, const char* text);
  static jobject JNICALL newObjectV(JNIEnv* env, jclass clazz, jmethodID constructor, va_list arguments);
  static void JNICALL deleteLocalRef(JNIEnv* env, jobject ref);
  static jobject JNICALL newGlobalRef(JNIEnv* env, jobject ref);
  static void JNICALL deleteGlobalRef(JNIEnv* env, jobject ref);

  JNINativeInterface_ table_{};
  JNIEnv env_{};
  std::vector<std::unique_ptr<std::vector<jint>>> arrays_;
  std::vector<std::unique_ptr<std::vector<float>>> floatArrays_;
  std::vector<std::unique_ptr<std::vector<double>>> doubleArrays_;
  std::vector<std::unique_ptr<std::vector<jbyte>>> byteArrays_;
  // Classes, strings, method ids and objects, each a text: "class:<name>",
  // "string:<text>", "method:<class>.<name><signature>",
  // "object:<class>|<label>|<message>".  Global references and method ids
  // outlive the env, as they outlive a JVM thread, and are kept apart.
  std::vector<std::unique_ptr<std::string>> refs_;
};

#endif
