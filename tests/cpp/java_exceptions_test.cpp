// The exception classes the library throws are looked up once, when it is
// loaded: a class or constructor the JVM cannot give fails the load with a
// line naming it, and no throw looks anything up.
#include <gtest/gtest.h>

#include <string>

#include "fake_jni_env.h"
#include "jni/java_exceptions.h"

namespace {

// Every test of this binary throws through classes loaded as JNI_OnLoad
// loads them.
class LoadedExceptions : public ::testing::Environment {
 public:
  void SetUp() override {
    FakeJniEnv jni;
    ASSERT_TRUE(brimlet::loadJavaExceptions(jni.env()));
  }
};

const ::testing::Environment* const loadedExceptions =
    ::testing::AddGlobalTestEnvironment(new LoadedExceptions);

struct Missing {
  const char* what;  // FakeJniEnv::missing
  const char* line;  // on standard error
  friend void PrintTo(const Missing& m, std::ostream* out) { *out << m.what; }
};

class JavaExceptionsLoadTest : public ::testing::TestWithParam<Missing> {};

TEST_P(JavaExceptionsLoadTest, FailsNamingWhatIsMissingAndKeepsNothingOfIt) {
  FakeJniEnv jni;
  jni.missing = GetParam().what;
  ::testing::internal::CaptureStderr();
  const bool loaded = brimlet::loadJavaExceptions(jni.env());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(err, std::string("stereo_brimlet: cannot load: ") + GetParam().line + "\n");
  EXPECT_FALSE(jni.pendingException.empty()) << "the JVM's own error stays pending for the load to report";
  EXPECT_EQ(jni.globalRefs, 0) << "every global reference made before the failure is deleted";
  EXPECT_EQ(jni.localRefs, 0);

  // What the library's load found still serves.
  jni.pendingException.clear();
  brimlet::throwIllegalStateException(jni.env(), "still thrown");
  EXPECT_EQ(jni.pendingException, "java/lang/IllegalStateException");
  EXPECT_EQ(jni.exceptionMessage, "still thrown");
}

INSTANTIATE_TEST_SUITE_P(
    EachClassAndTheConstructor, JavaExceptionsLoadTest,
    ::testing::Values(
        Missing{"java/lang/OutOfMemoryError", "the JVM has no class java/lang/OutOfMemoryError"},
        Missing{"java/lang/IllegalStateException", "the JVM has no class java/lang/IllegalStateException"},
        Missing{"java/lang/IllegalArgumentException", "the JVM has no class java/lang/IllegalArgumentException"},
        Missing{"java/lang/NullPointerException", "the JVM has no class java/lang/NullPointerException"},
        Missing{"stereo/StereoCameraException", "the JVM has no class stereo/StereoCameraException"},
        Missing{"stereo/StereoCameraException.<init>(Ljava/lang/String;Ljava/lang/String;)V",
                "stereo/StereoCameraException has no constructor <init>(Ljava/lang/String;Ljava/lang/String;)V"}));

TEST(JavaExceptionsTest, EachHelperThrowsItsClassWithoutLookingItUp) {
  struct Case {
    void (*thrower)(JNIEnv*, const char*) noexcept;
    const char* className;
  };
  const Case cases[] = {
      {brimlet::throwOutOfMemoryError, "java/lang/OutOfMemoryError"},
      {brimlet::throwIllegalStateException, "java/lang/IllegalStateException"},
      {brimlet::throwIllegalArgumentException, "java/lang/IllegalArgumentException"},
      {brimlet::throwNullPointerException, "java/lang/NullPointerException"},
  };
  for (const Case& c : cases) {
    FakeJniEnv jni;
    c.thrower(jni.env(), "the message");
    EXPECT_EQ(jni.pendingException, c.className);
    EXPECT_EQ(jni.exceptionMessage, "the message") << c.className;
    EXPECT_EQ(jni.findClassCalls, 0) << c.className;
  }
  FakeJniEnv jni;
  brimlet::throwStereoCameraException(jni.env(), brimlet::StepFailure{"flycaptureStop()", "a failure"});
  EXPECT_EQ(jni.pendingException, "stereo/StereoCameraException");
  EXPECT_EQ(jni.exceptionLabel, "flycaptureStop()");
  EXPECT_EQ(jni.exceptionMessage, "flycaptureStop() reported a failure.");
  EXPECT_EQ(jni.findClassCalls, 0);
  EXPECT_EQ(jni.localRefs, 0);
}

TEST(JavaExceptionsTest, APendingExceptionIsLeftAsItIs) {
  FakeJniEnv jni;
  jni.pendingException = "java/lang/OutOfMemoryError";
  brimlet::throwIllegalStateException(jni.env(), "ours");
  brimlet::throwStereoCameraException(jni.env(), brimlet::StepFailure{"flycaptureStop()", "a failure"});
  EXPECT_EQ(jni.pendingException, "java/lang/OutOfMemoryError");
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

}  // namespace
