/*
 * Builds a JNI function table whose slots first all point at per-slot failing stubs, then
 * overwrites the ones the fake serves with static callbacks. Each callback finds the live fake
 * through the file-wide current pointer, checked by of(), and works on plain vectors and strings
 * that the fake owns. A handle such as jintArray, jclass or jobject is simply the address of one
 * of those owned objects. Classes, strings, method ids and thrown objects are encoded as prefixed
 * texts that later callbacks parse back. Pending exceptions, pinned arrays and reference counts
 * live in public fields, which tests read directly or through criticalSectionsWereClean.
 */
#include "fake_jni_env.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace {

// Set by each constructor and reset to null by the destructor; of() answers only for the env of
// the instance held here.
FakeJniEnv* current = nullptr;

// Treats the function table as an array of pointer-sized slots, so a slot's index is its byte
// offset divided by the pointer size.
constexpr std::size_t slotCount = sizeof(JNINativeInterface_) / sizeof(void*);

// Pairs a slot index with the JNI function name, for failure messages.
struct NamedSlot {
  std::size_t slot;
  const char* name;
};

// Filled by expanding each JNI_FUNCTION entry of the .def file into its slot index and its name as
// a string.
constexpr NamedSlot namedSlots[] = {
#define JNI_FUNCTION(name) {offsetof(JNINativeInterface_, name) / sizeof(void*), #name},
#include "jni_functions.def"
#undef JNI_FUNCTION
};

// One stub per slot, so that each knows its own.  Called through a pointer
// of another type: it takes nothing and returns zero in the integer result
// register, which reads as null, 0 or false to every caller, and the test
// fails with the function's name.
template <std::size_t slot>
std::intptr_t unexpectedCall() {
  // The slot comes from the template argument rather than from any call argument, so the message
  // names the function whatever signature it was called through.
  ADD_FAILURE() << "the library called JNI function " << FakeJniEnv::functionName(slot)
                << ", which the fake JNIEnv does not provide";
  return 0;
}

// The fold expression stores unexpectedCall<k> into table[k] for each k from 0 to slotCount - 1.
template <std::size_t... slots>
void fillWithStubs(void** table, std::index_sequence<slots...>) {
  ((table[slots] = reinterpret_cast<void*>(&unexpectedCall<slots>)), ...);
}

// Global references and method ids, valid for the whole test process as in
// a JVM, whichever env made them.
const void* lasting(std::string text) {
  // Function-local static, so it lives until the process exits; each string sits behind a
  // unique_ptr, which keeps its address stable as the vector grows, so the returned pointer stays
  // usable as a handle.
  static std::vector<std::unique_ptr<std::string>> texts;
  texts.push_back(std::make_unique<std::string>(std::move(text)));
  return texts.back().get();
}

// A null handle reads as the empty text, so prefix tests on it yield an empty result.
std::string textOf(const void* ref) { return ref == nullptr ? "" : *static_cast<const std::string*>(ref); }

// rfind from position 0 acts as a starts-with test; for example "class:java/lang/Foo" with the
// prefix "class:" gives "java/lang/Foo", and a text without the prefix gives "".
std::string afterPrefix(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "";
}

}  // namespace

// Linear search of the named slots; a slot k that is not listed gives "reserved" followed by k.
std::string FakeJniEnv::functionName(std::size_t slot) {
  for (const NamedSlot& named : namedSlots) {
    if (named.slot == slot) {
      return named.name;
    }
  }
  return "reserved" + std::to_string(slot);
}

FakeJniEnv::FakeJniEnv() {
  // Stubs go in first so the assignments below replace them; any slot not assigned keeps its named
  // stub.
  fillWithStubs(reinterpret_cast<void**>(&table_), std::make_index_sequence<slotCount>{});
  table_.GetArrayLength = &getArrayLength;
  table_.SetFloatArrayRegion = &setFloatArrayRegion;
  table_.SetDoubleArrayRegion = &setDoubleArrayRegion;
  table_.SetByteArrayRegion = &setByteArrayRegion;
  table_.GetIntArrayRegion = &getIntArrayRegion;
  table_.NewIntArray = &newIntArray;
  table_.GetPrimitiveArrayCritical = &getPrimitiveArrayCritical;
  table_.ReleasePrimitiveArrayCritical = &releasePrimitiveArrayCritical;
  table_.ExceptionCheck = &exceptionCheck;
  table_.ExceptionClear = &exceptionClear;
  table_.FindClass = &findClass;
  table_.ThrowNew = &throwNew;
  table_.Throw = &throwObject;
  table_.GetMethodID = &getMethodID;
  table_.NewStringUTF = &newStringUTF;
  table_.NewObjectV = &newObjectV;  // what JNIEnv::NewObject calls
  table_.DeleteLocalRef = &deleteLocalRef;
  table_.NewGlobalRef = &newGlobalRef;
  table_.DeleteGlobalRef = &deleteGlobalRef;
  // env_ points at table_ inside this object, so the fake must stay where it was built, which is
  // why copying is deleted.
  env_.functions = &table_;
  current = this;
}

FakeJniEnv::~FakeJniEnv() { current = nullptr; }

// Throws for any env other than the live fake's, including an env whose fake has already been
// destroyed.
FakeJniEnv& FakeJniEnv::of(JNIEnv* env) {
  if (current == nullptr || env != &current->env_) {
    throw std::logic_error("unknown JNIEnv");
  }
  return *current;
}

// The fake owns the vector; the handle is its address and stays valid until the fake is destroyed.
jintArray FakeJniEnv::newArray(std::vector<jint> contents) {
  arrays_.push_back(std::make_unique<std::vector<jint>>(std::move(contents)));
  return reinterpret_cast<jintArray>(arrays_.back().get());
}

// No check is made that the handle is an int array; it must come from newArray or from the
// NewIntArray callback.
const std::vector<jint>& FakeJniEnv::contents(jintArray array) const {
  return *reinterpret_cast<const std::vector<jint>*>(array);
}

// Float, double and byte arrays are kept in separate lists so that getArrayLength can tell them
// apart by address.
jfloatArray FakeJniEnv::newFloatArray(std::size_t length, float fill) {
  floatArrays_.push_back(std::make_unique<std::vector<float>>(length, fill));
  return reinterpret_cast<jfloatArray>(floatArrays_.back().get());
}

const std::vector<float>& FakeJniEnv::contents(jfloatArray array) const {
  return *reinterpret_cast<const std::vector<float>*>(array);
}

jdoubleArray FakeJniEnv::newDoubleArray(std::size_t length) {
  doubleArrays_.push_back(std::make_unique<std::vector<double>>(length));
  return reinterpret_cast<jdoubleArray>(doubleArrays_.back().get());
}

const std::vector<double>& FakeJniEnv::contents(jdoubleArray array) const {
  return *reinterpret_cast<const std::vector<double>*>(array);
}

jbyteArray FakeJniEnv::newByteArray(std::size_t length, jbyte fill) {
  byteArrays_.push_back(std::make_unique<std::vector<jbyte>>(length, fill));
  return reinterpret_cast<jbyteArray>(byteArrays_.back().get());
}

const std::vector<jbyte>& FakeJniEnv::contents(jbyteArray array) const {
  return *reinterpret_cast<const std::vector<jbyte>*>(array);
}

namespace {

// Copies a region into one of the fake's arrays as the JVM does: out of
// bounds leaves ArrayIndexOutOfBoundsException pending and writes nothing.
template <typename Element>
bool copyRegion(std::vector<Element>& data, jsize start, jsize len, const Element* buf) {
  // The sum is taken in size_t so it cannot overflow jsize; for example size 10, start 8, len 3
  // gives 11 > 10, which fails and writes nothing.
  if (start < 0 || len < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > data.size()) {
    return false;
  }
  for (jsize i = 0; i < len; ++i) {
    data[static_cast<std::size_t>(start + i)] = buf[i];
  }
  return true;
}

}  // namespace

// The call is noted before copying, so a call made with an exception already pending is recorded
// even when the copy then fails.
void JNICALL FakeJniEnv::setFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start, jsize len,
                                             const jfloat* buf) {
  FakeJniEnv& self = of(env);
  self.noteCall("SetFloatArrayRegion");
  if (!copyRegion(*reinterpret_cast<std::vector<float>*>(array), start, len, buf)) {
    self.pendingException = "java/lang/ArrayIndexOutOfBoundsException";
  }
}

void JNICALL FakeJniEnv::setDoubleArrayRegion(JNIEnv* env, jdoubleArray array, jsize start, jsize len,
                                              const jdouble* buf) {
  FakeJniEnv& self = of(env);
  self.noteCall("SetDoubleArrayRegion");
  if (!copyRegion(*reinterpret_cast<std::vector<double>*>(array), start, len, buf)) {
    self.pendingException = "java/lang/ArrayIndexOutOfBoundsException";
  }
}

void JNICALL FakeJniEnv::setByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len, const jbyte* buf) {
  FakeJniEnv& self = of(env);
  self.noteCall("SetByteArrayRegion");
  if (!copyRegion(*reinterpret_cast<std::vector<jbyte>*>(array), start, len, buf)) {
    self.pendingException = "java/lang/ArrayIndexOutOfBoundsException";
  }
}

// Only the counter goes down on deleteLocalRef; the text stays owned here until the fake is
// destroyed.
jobject FakeJniEnv::newRef(std::string text) {
  refs_.push_back(std::make_unique<std::string>(std::move(text)));
  ++localRefs;
  return reinterpret_cast<jobject>(refs_.back().get());
}

// One call can land in both lists when an exception is pending and an array is pinned.
void FakeJniEnv::noteCall(const char* name) {
  if (!pendingException.empty()) {
    callsWithExceptionPending.emplace_back(name);
  }
  if (criticalHeld > 0) {
    callsWhileCritical.emplace_back(name);
  }
}

// The call is noted before criticalHeld rises, so this Get counts as a call while pinned only when
// another array is already pinned.
void* JNICALL FakeJniEnv::getPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy) {
  FakeJniEnv& self = of(env);
  self.noteCall("GetPrimitiveArrayCritical");
  if (isCopy != nullptr) {
    *isCopy = JNI_FALSE;
  }
  // Returns before pinning, so a failed Get needs no release and leaves criticalHeld unchanged.
  if (self.failCritical) {
    return nullptr;
  }
  ++self.criticalHeld;
  self.mostCriticalHeld = std::max(self.mostCriticalHeld, self.criticalHeld);
  return reinterpret_cast<std::vector<jint>*>(array)->data();
}

// Deliberately not noted, so releasing while pinned is not itself recorded as a call while
// critical.
void JNICALL FakeJniEnv::releasePrimitiveArrayCritical(JNIEnv* env, jarray array, void* elements, jint mode) {
  FakeJniEnv& self = of(env);
  --self.criticalHeld;
  ++self.criticalReleases;
  if (mode == JNI_ABORT) {
    ++self.readOnlyReleases;
  }
  // A release is bad if its pointer is not the array's data or its mode is neither 0 nor
  // JNI_ABORT, for example JNI_COMMIT.
  if (elements != reinterpret_cast<std::vector<jint>*>(array)->data() || (mode != 0 && mode != JNI_ABORT)) {
    self.badCriticalReleases++;
  }
}

// Float, double and byte arrays are found by address; any other handle is read as an int array.
jsize JNICALL FakeJniEnv::getArrayLength(JNIEnv* env, jarray array) {
  FakeJniEnv& self = of(env);
  self.noteCall("GetArrayLength");
  for (const auto& floats : self.floatArrays_) {
    if (reinterpret_cast<jarray>(floats.get()) == array) return static_cast<jsize>(floats->size());
  }
  for (const auto& doubles : self.doubleArrays_) {
    if (reinterpret_cast<jarray>(doubles.get()) == array) return static_cast<jsize>(doubles->size());
  }
  for (const auto& bytes : self.byteArrays_) {
    if (reinterpret_cast<jarray>(bytes.get()) == array) return static_cast<jsize>(bytes->size());
  }
  return static_cast<jsize>(reinterpret_cast<std::vector<jint>*>(array)->size());
}

// The length is recorded before the bounds check, so failed reads appear in regionReadLengths too.
void JNICALL FakeJniEnv::getIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize len, jint* buf) {
  FakeJniEnv& self = of(env);
  self.noteCall("GetIntArrayRegion");
  self.regionReadLengths.push_back(len);
  const auto& data = *reinterpret_cast<std::vector<jint>*>(array);
  if (start < 0 || len < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > data.size()) {
    self.pendingException = "java/lang/ArrayIndexOutOfBoundsException";
    return;
  }
  for (jsize i = 0; i < len; ++i) {
    buf[i] = data[static_cast<std::size_t>(start + i)];
  }
}

// Counted before the failure check, so refused attempts count as calls as well; a negative length
// is refused the same way.
jintArray JNICALL FakeJniEnv::newIntArray(JNIEnv* env, jsize len) {
  FakeJniEnv& self = of(env);
  self.noteCall("NewIntArray");
  ++self.newIntArrayCalls;
  if (self.failNewIntArray || len < 0) {
    self.pendingException = "java/lang/OutOfMemoryError";
    return nullptr;
  }
  return self.newArray(std::vector<jint>(static_cast<std::size_t>(len)));
}

// Not noted as a call with an exception pending, but still recorded if made while an array is
// pinned.
jboolean JNICALL FakeJniEnv::exceptionCheck(JNIEnv* env) {
  FakeJniEnv& self = of(env);  // allowed with an exception pending
  if (self.criticalHeld > 0) {
    self.callsWhileCritical.emplace_back("ExceptionCheck");
  }
  return self.pendingException.empty() ? JNI_FALSE : JNI_TRUE;
}

// Clears the label and message along with the class, so a later ThrowNew or Throw starts from
// empty state.
void JNICALL FakeJniEnv::exceptionClear(JNIEnv* env) {
  FakeJniEnv& self = of(env);  // allowed with an exception pending
  self.pendingException.clear();
  self.exceptionLabel.clear();
  self.exceptionMessage.clear();
}

// missing is compared with the bare class name; a found class is a new local reference and counts
// in localRefs.
jclass JNICALL FakeJniEnv::findClass(JNIEnv* env, const char* name) {
  FakeJniEnv& self = of(env);
  self.noteCall("FindClass");
  ++self.findClassCalls;
  if (self.missing == name) {
    self.pendingException = "java/lang/NoClassDefFoundError";
    return nullptr;
  }
  return static_cast<jclass>(self.newRef(std::string("class:") + name));
}

// ThrowNew carries only a message, so the label from an earlier Throw is cleared; a null message
// becomes empty.
jint JNICALL FakeJniEnv::throwNew(JNIEnv* env, jclass clazz, const char* message) {
  FakeJniEnv& self = of(env);
  self.noteCall("ThrowNew");
  self.pendingException = afterPrefix(textOf(clazz), "class:");
  self.exceptionLabel.clear();
  self.exceptionMessage = message == nullptr ? "" : message;
  return 0;
}

// For example "object:a/B|lbl|msg" leaves a/B pending with label "lbl" and message "msg"; anything
// after the second bar, bars included, is the message.
jint JNICALL FakeJniEnv::throwObject(JNIEnv* env, jthrowable exception) {
  FakeJniEnv& self = of(env);
  self.noteCall("Throw");
  // "object:<class>|<label>|<message>"
  const std::string object = afterPrefix(textOf(exception), "object:");
  const std::size_t first = object.find('|');
  const std::size_t second = object.find('|', first + 1);
  // Fewer than two bars fails the test and returns -1 with the exception state unchanged.
  if (first == std::string::npos || second == std::string::npos) {
    ADD_FAILURE() << "Throw of something that is no constructed exception: " << textOf(exception);
    return -1;
  }
  self.pendingException = object.substr(0, first);
  self.exceptionLabel = object.substr(first + 1, second - first - 1);
  self.exceptionMessage = object.substr(second + 1);
  return 0;
}

// missing is compared with class, dot, name and signature, such as
// "java/lang/Foo.<init>(Ljava/lang/String;)V".
jmethodID JNICALL FakeJniEnv::getMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
  FakeJniEnv& self = of(env);
  self.noteCall("GetMethodID");
  if (self.missing == afterPrefix(textOf(clazz), "class:") + "." + name + signature) {
    self.pendingException = "java/lang/NoSuchMethodError";
    return nullptr;
  }
  // Method ids go to lasting storage rather than refs_, so they outlive this fake and are not
  // counted as local references.
  return reinterpret_cast<jmethodID>(
      const_cast<void*>(lasting("method:" + afterPrefix(textOf(clazz), "class:") + "." + name + signature)));
}

jstring JNICALL FakeJniEnv::newStringUTF(JNIEnv* env, const char* text) {
  FakeJniEnv& self = of(env);
  self.noteCall("NewStringUTF");
  return static_cast<jstring>(self.newRef(std::string("string:") + text));
}

// Reads exactly two jobject arguments, label and then message, and builds the "object:" text that
// throwObject parses back.
jobject JNICALL FakeJniEnv::newObjectV(JNIEnv* env, jclass clazz, jmethodID constructor, va_list arguments) {
  FakeJniEnv& self = of(env);
  self.noteCall("NewObjectV");
  const std::string className = afterPrefix(textOf(clazz), "class:");
  // Only exceptions made from two strings, the one constructor the library
  // calls.
  const std::string expected = "method:" + className + ".<init>(Ljava/lang/String;Ljava/lang/String;)V";
  if (textOf(constructor) != expected) {
    ADD_FAILURE() << "NewObject with an unexpected constructor: " << textOf(constructor);
    return nullptr;
  }
  const auto label = static_cast<jstring>(va_arg(arguments, jobject));
  const auto message = static_cast<jstring>(va_arg(arguments, jobject));
  return self.newRef("object:" + className + "|" + afterPrefix(textOf(label), "string:") + "|" +
                     afterPrefix(textOf(message), "string:"));
}

// Counter only, and a null reference leaves it unchanged; not noted as a call with an exception
// pending.
void JNICALL FakeJniEnv::deleteLocalRef(JNIEnv* env, jobject ref) {
  FakeJniEnv& self = of(env);  // allowed with an exception pending
  if (ref != nullptr) {
    --self.localRefs;
  }
  if (self.criticalHeld > 0) {
    self.callsWhileCritical.emplace_back("DeleteLocalRef");
  }
}

// The text is copied into lasting storage, so the global reference stays readable after the fake
// that owned the original is destroyed.
jobject JNICALL FakeJniEnv::newGlobalRef(JNIEnv* env, jobject ref) {
  FakeJniEnv& self = of(env);
  self.noteCall("NewGlobalRef");
  ++self.globalRefs;
  return reinterpret_cast<jobject>(const_cast<void*>(lasting(textOf(ref))));
}

// Counter only; a null reference leaves it unchanged.
void JNICALL FakeJniEnv::deleteGlobalRef(JNIEnv* env, jobject ref) {
  FakeJniEnv& self = of(env);  // allowed with an exception pending
  if (ref != nullptr) {
    --self.globalRefs;
  }
}

::testing::AssertionResult FakeJniEnv::criticalSectionsWereClean(int releases, int readOnly) const {
  // Checks run in a fixed order, and only the first mismatch is reported.
  if (criticalReleases != releases) {
    return ::testing::AssertionFailure() << criticalReleases << " critical releases, expected " << releases;
  }
  if (readOnlyReleases != readOnly) {
    return ::testing::AssertionFailure() << readOnlyReleases << " releases with JNI_ABORT, expected " << readOnly;
  }
  if (criticalHeld != 0) return ::testing::AssertionFailure() << criticalHeld << " arrays still pinned";
  if (badCriticalReleases != 0) {
    return ::testing::AssertionFailure() << badCriticalReleases << " releases of other elements or with a copy mode";
  }
  // Only the first call made while pinned is named.
  if (!callsWhileCritical.empty()) {
    return ::testing::AssertionFailure() << callsWhileCritical.front() << " called while an array was pinned";
  }
  return ::testing::AssertionSuccess();
}
