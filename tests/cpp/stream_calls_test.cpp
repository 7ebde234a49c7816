// An open camera through the JNI boundary, with a fake JNIEnv over the
// simulated camera: frames equal a one-shot capture's, the caller's array is
// filled in place with nothing else done while it is pinned, and wrong
// arguments leave an exception pending without touching the camera.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "expected_planes.h"
#include "fake_jni_env.h"
#include "jni/build_variant.h"
#include "jni/stream_calls.h"
#include "scoped_environment.h"

namespace {

constexpr jint rgb = 1;
constexpr jint hsvMode = 0;

class StreamCallsTest : public ::testing::Test {
 protected:
  ScopedEnvironment simulatedCamera{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_TYPE", nullptr},
                                    {"SIMCAM_SCENE", nullptr}, {"SIMCAM_IMAGES", nullptr},
                                    {"SIMCAM_FAIL", nullptr},  {"SIMCAM_FRAME_RATE", nullptr},
                                    {"SIMCAM_REGISTER_1F28", nullptr}};
  FakeJniEnv jni;
  const std::size_t planarSize = std::size_t{3} * brimlet::rectRows * brimlet::rectCols;
};

TEST_F(StreamCallsTest, GrabsFillTheCallersArrayInPlaceWithTheOneShotFrame) {
  const std::vector<jint> rgbPlanes = expectedPlanes(true);
  const std::vector<jint> hsvPlanes = expectedPlanes(false);
  const jlong handle = brimlet::openStream(jni.env(), brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(handle, 0) << jni.pendingException;
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  jlong previousStamp = 0;
  for (int frame = 0; frame < 4; frame++) {
    const jint mode = frame % 2 == 0 ? rgb : hsvMode;
    const jlong stamp = brimlet::grabStreamInto(jni.env(), handle, planes, mode);
    ASSERT_TRUE(jni.pendingException.empty()) << jni.pendingException;
    EXPECT_EQ(jni.contents(planes), mode == rgb ? rgbPlanes : hsvPlanes) << "frame " << frame;
    if (frame > 0) {
      EXPECT_NEAR(static_cast<double>(stamp - previousStamp), 1e6 / 15, 1.0) << "frame " << frame;
    }
    previousStamp = stamp;
  }
  brimlet::closeStream(jni.env(), handle);
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  EXPECT_EQ(jni.newIntArrayCalls, 0) << "nothing allocated on the Java side";
  EXPECT_TRUE(jni.criticalSectionsWereClean(4));
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

TEST_F(StreamCallsTest, AWrongArrayIsRefusedUntouchedAndTheCameraGoesOn) {
  const jlong handle = brimlet::openStream(jni.env(), brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(handle, 0);
  for (std::size_t length : {std::size_t{0}, planarSize - 1, planarSize + 1}) {
    jintArray wrong = jni.newArray(std::vector<jint>(length, 5));
    EXPECT_EQ(brimlet::grabStreamInto(jni.env(), handle, wrong, rgb), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException") << "length " << length;
    EXPECT_EQ(jni.contents(wrong), std::vector<jint>(length, 5));
    jni.pendingException.clear();
  }
  EXPECT_EQ(brimlet::grabStreamInto(jni.env(), handle, nullptr, rgb), 0);
  EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
  jni.pendingException.clear();
  EXPECT_EQ(jni.criticalReleases, 0) << "nothing pinned for a wrong array";
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  EXPECT_NE(brimlet::grabStreamInto(jni.env(), handle, planes, rgb), 0);
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  brimlet::closeStream(jni.env(), handle);
}

TEST_F(StreamCallsTest, ASizeOutOfRangeAndASecondOpenAreRefused) {
  struct Size {
    jint rows;
    jint cols;
  };
  for (Size size : {Size{0, 1}, Size{1, 0}, Size{-1, -1}, Size{961, 1}, Size{1, 1281}}) {
    EXPECT_EQ(brimlet::openStream(jni.env(), size.rows, size.cols), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException") << size.rows << " x " << size.cols;
    jni.pendingException.clear();
  }
  {
    // Model 11 strapped to half resolution streams 640 x 480.
    ScopedEnvironment halfResolution{{"SIMCAM_MODEL", "11"}, {"SIMCAM_REGISTER_1F28", "2"}};
    EXPECT_EQ(brimlet::openStream(jni.env(), 481, 640), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
    jni.pendingException.clear();
    const jlong largest = brimlet::openStream(jni.env(), 480, 640);
    ASSERT_NE(largest, 0) << jni.pendingException;
    brimlet::closeStream(jni.env(), largest);
  }
  const jlong handle = brimlet::openStream(jni.env(), 1, 1);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(brimlet::openStream(jni.env(), 1, 1), 0);
  EXPECT_EQ(jni.pendingException, "java/lang/IllegalStateException");
  jni.pendingException.clear();
  brimlet::closeStream(jni.env(), handle);
  const jlong again = brimlet::openStream(jni.env(), 1, 1);
  ASSERT_NE(again, 0) << "closing gave the camera back";
  brimlet::closeStream(jni.env(), again);
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

}  // namespace
