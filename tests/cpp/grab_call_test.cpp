// A whole call through the JNI boundary, with a fake JNIEnv over the
// simulated camera: argument handling, modes, the in-place fill and the
// failures of the result array.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_planes.h"
#include "fake_jni_env.h"
#include "jni/build_variant.h"
#include "jni/grab_call.h"
#include "scoped_environment.h"

namespace {

using brimlet::grabImage;

constexpr jint rgb = 1;
constexpr jint hsvMode = 0;

class GrabCallTest : public ::testing::Test {
 protected:
  ScopedEnvironment simulatedCamera{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_TYPE", nullptr},
                                    {"SIMCAM_SCENE", nullptr}, {"SIMCAM_IMAGES", nullptr},
                                    {"SIMCAM_FAIL", nullptr}};
  FakeJniEnv jni;
};

TEST_F(GrabCallTest, FillsOneNewArrayOfTheVariantsSizeInPlace) {
  jintArray result = grabImage(jni.env(), jni.newArray({0, 0}), JNI_FALSE, rgb);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(jni.contents(result).size(), std::size_t{3} * brimlet::rectRows * brimlet::rectCols);
  EXPECT_EQ(jni.newIntArrayCalls, 1);
  EXPECT_TRUE(jni.criticalSectionsWereClean(1));
  EXPECT_TRUE(jni.pendingException.empty());
}

// The one fill helper of both call paths (planes_fill.h): its modes are
// tested here once.
TEST_F(GrabCallTest, ModeOneGivesRgbAndEveryOtherModeHsv) {
  const std::vector<jint> rgbPlanes = expectedPlanes(true);
  const std::vector<jint> hsvPlanes = expectedPlanes(false);
  ASSERT_NE(rgbPlanes, hsvPlanes);
  for (jint mode : {rgb, hsvMode, 2, -1, INT_MIN, INT_MAX}) {
    jintArray result = grabImage(jni.env(), jni.newArray({0, 0}), JNI_FALSE, mode);
    ASSERT_NE(result, nullptr) << "mode " << mode;
    EXPECT_EQ(jni.contents(result), mode == rgb ? rgbPlanes : hsvPlanes) << "mode " << mode;
  }
}

TEST_F(GrabCallTest, TheResolutionArgumentIsReadAsFarAsItGoesAndChangesNothing) {
  const std::vector<jint> reference = expectedPlanes(true);
  struct Case {
    bool isNull;
    std::vector<jint> contents;
    jsize expectedRead;  // elements read, 0 for none
  };
  const Case cases[] = {
      {true, {}, 0}, {false, {}, 0}, {false, {7}, 1}, {false, {0, 0}, 2}, {false, {480, 640}, 2},
      {false, {1, 2, 3, 4, 5}, 2},
  };
  for (const Case& c : cases) {
    jni.regionReadLengths.clear();
    jintArray argument = c.isNull ? nullptr : jni.newArray(c.contents);
    jintArray result = grabImage(jni.env(), argument, JNI_FALSE, rgb);
    ASSERT_NE(result, nullptr) << c.contents.size();
    EXPECT_EQ(jni.contents(result), reference) << c.contents.size();
    if (c.expectedRead == 0) {
      EXPECT_TRUE(jni.regionReadLengths.empty());
    } else {
      EXPECT_EQ(jni.regionReadLengths, std::vector<jsize>{c.expectedRead});
    }
    EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  }
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

// A result array the JVM cannot make leaves the JVM's own OutOfMemoryError;
// elements it cannot pin throw ours.  Either way nothing is pinned or written.
TEST_F(GrabCallTest, AResultArrayTheJvmCannotGiveThrowsOutOfMemoryError) {
  struct Case {
    const char* what;
    bool failNewIntArray;
    bool failCritical;
    jint mode;
  };
  for (const Case& c :
       {Case{"NewIntArray null", true, false, rgb}, Case{"elements not pinned", false, true, hsvMode}}) {
    FakeJniEnv fresh;
    fresh.failNewIntArray = c.failNewIntArray;
    fresh.failCritical = c.failCritical;
    jintArray result = grabImage(fresh.env(), fresh.newArray({0, 0}), JNI_FALSE, c.mode);
    EXPECT_EQ(result, nullptr) << c.what;
    EXPECT_EQ(fresh.pendingException, "java/lang/OutOfMemoryError") << c.what;
    EXPECT_EQ(fresh.criticalReleases, 0) << c.what;
    EXPECT_TRUE(fresh.callsWithExceptionPending.empty()) << c.what;
  }
}

TEST_F(GrabCallTest, TheStereoContextIsReleasedCheckedWhenTheResultCannotBeMade) {
  // The release fails on purpose: its line proves the context was released,
  // and released with its failure checked, on the way back to Java.
  struct Case {
    const char* what;
    bool failNewIntArray;
    bool failCritical;
  };
  for (const Case c : {Case{"result filled", false, false}, Case{"NewIntArray null", true, false},
                       Case{"elements not pinned", false, true}}) {
    ScopedEnvironment failRelease{{"SIMCAM_FAIL", "triclopsDestroyContext"}};
    const ChildOutcome outcome = runInChild([&] {
      jni.failNewIntArray = c.failNewIntArray;
      jni.failCritical = c.failCritical;
      (void)grabImage(jni.env(), jni.newArray({0, 0}), JNI_FALSE, rgb);
    });
    EXPECT_TRUE(outcome.exited) << c.what;
    EXPECT_EQ(outcome.exitStatus, 1) << c.what;
    EXPECT_EQ(outcome.out, "ERROR: triclopsDestroyContext() reported failure injected through SIMCAM_FAIL.\n")
        << c.what;
  }
}

}  // namespace
