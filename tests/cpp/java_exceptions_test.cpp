// The JDK's exception classes are looked up once, when the library is
// loaded: one the JVM cannot give fails the load with a line naming it.  The
// jar's StereoCameraException is not needed to load: a caller with only its
// own stereo.brimlet class has none, and its first throw finds it.
#include <gtest/gtest.h>

#include <string>

#include "fake_jni_env.h"
#include "jni/java_exceptions.h"

namespace {

constexpr const char* cameraException = "stereo/StereoCameraException";
constexpr const char* cameraExceptionInit = "stereo/StereoCameraException.<init>(Ljava/lang/String;Ljava/lang/String;)V";

// Every test of this binary runs in a library loaded as for a caller of
// cppGrabImage alone: the jar's exception class is not there at load.  (A
// failed environment skips the tests instead of failing them: whether such a
// load succeeds is GoesOnWithoutTheJarsExceptionOrItsConstructor's to say.)
class LoadedWithoutTheJar : public ::testing::Environment {
 public:
  void SetUp() override {
    FakeJniEnv jni;
    jni.missing = cameraException;
    ::testing::internal::CaptureStderr();
    (void)brimlet::loadJavaExceptions(jni.env());
    ::testing::internal::GetCapturedStderr();
  }
};

const ::testing::Environment* const loadedWithoutTheJar =
    ::testing::AddGlobalTestEnvironment(new LoadedWithoutTheJar);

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
    EachJdkClass, JavaExceptionsLoadTest,
    ::testing::Values(
        Missing{"java/lang/OutOfMemoryError", "the JVM has no class java/lang/OutOfMemoryError"},
        Missing{"java/lang/IllegalStateException", "the JVM has no class java/lang/IllegalStateException"},
        Missing{"java/lang/IllegalArgumentException", "the JVM has no class java/lang/IllegalArgumentException"},
        Missing{"java/lang/NullPointerException", "the JVM has no class java/lang/NullPointerException"}));

TEST(JavaExceptionsLoadTest, GoesOnWithoutTheJarsExceptionOrItsConstructor) {
  for (const char* missing : {cameraException, cameraExceptionInit}) {
    FakeJniEnv jni;
    jni.missing = missing;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(brimlet::loadJavaExceptions(jni.env())) << missing;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << missing;
    EXPECT_EQ(jni.pendingException, "") << missing;
    EXPECT_EQ(jni.localRefs, 0) << missing;
  }
}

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
}

TEST(JavaExceptionsTest, TheCameraExceptionIsFoundByItsFirstThrowAndKept) {
  for (int round = 0; round < 2; ++round) {
    FakeJniEnv jni;
    brimlet::throwStereoCameraException(jni.env(), brimlet::StepFailure{"flycaptureStop()", "a failure"});
    EXPECT_EQ(jni.pendingException, "stereo/StereoCameraException");
    EXPECT_EQ(jni.exceptionLabel, "flycaptureStop()");
    EXPECT_EQ(jni.exceptionMessage, "flycaptureStop() reported a failure.");
    EXPECT_EQ(jni.localRefs, 0);
    // Looked up once at the most (by an earlier test of this process, or now).
    EXPECT_LE(jni.findClassCalls, round == 0 ? 1 : 0) << "round " << round;
  }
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
