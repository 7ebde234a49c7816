// An open camera through the JNI boundary, with a fake JNIEnv over the
// simulated camera: frames equal a one-shot capture's, the caller's array is
// filled in place with nothing else done while it is pinned, wrong arguments
// leave an exception pending without touching the camera, and a failing grab
// is a StereoCameraException after which the camera can only be closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expected_planes.h"
#include "fake_jni_env.h"
#include "jni/build_variant.h"
#include "jni/stream_calls.h"
#include "scoped_environment.h"

namespace {

// The format code every grab in this file passes; results are compared with expectedPlanes(true).
constexpr jint rgb = 1;

// Closes an open stream when the test leaves its scope, also when an ASSERT
// returns early, so that no later test finds the camera held.
class OpenStream {
 public:
  // Members initialise in declaration order, so the description array exists before openStream
  // writes into it; a refused open leaves the handle 0.
  OpenStream(FakeJniEnv& jni, jint rows, jint cols)
      : jni_(jni),
        description_(jni.newDoubleArray(brimlet::streamDescriptionLength)),
        handle_(brimlet::openStream(jni.env(), rows, cols, description_)) {}
  // A zero handle means the open failed or close() already ran, so nothing is closed twice.
  ~OpenStream() {
    if (handle_ != 0) {
      brimlet::closeStream(jni_.env(), handle_);
    }
  }
  // A copy would close the same handle a second time.
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  jlong handle() const { return handle_; }
  // {focal length in pixels, baseline in metres, disparity range}.
  const std::vector<double>& description() const { return jni_.contents(description_); }
  // Closes it now; the close's own exception, if any, is left pending.
  void close() {
    // Zeroing the handle keeps the destructor from closing it again.
    brimlet::closeStream(jni_.env(), handle_);
    handle_ = 0;
  }

 private:
  FakeJniEnv& jni_;
  // streamDescriptionLength doubles, filled by openStream.
  jdoubleArray description_;
  jlong handle_;
};

class StreamCallsTest : public ::testing::Test {
 protected:
  // Each SIMCAM_ variable the tests touch is given nullptr for the test's lifetime, so every test
  // starts from the simulated camera's defaults whatever the process environment holds; tests
  // layer their own ScopedEnvironment on top.
  ScopedEnvironment simulatedCamera{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_TYPE", nullptr},
                                    {"SIMCAM_SCENE", nullptr}, {"SIMCAM_IMAGES", nullptr},
                                    {"SIMCAM_FAIL", nullptr},  {"SIMCAM_FRAME_RATE", nullptr},
                                    {"SIMCAM_REGISTER_1F28", nullptr}};
  // A fresh fake per test, so counters such as newIntArrayCalls and criticalReleases count only
  // that test's calls.
  FakeJniEnv jni;
  // Three planes of the rectified size, one jint per element, e.g. 3 x 240 x 320 = 230400 for a
  // 240 x 320 frame.
  const std::size_t planarSize = std::size_t{3} * brimlet::rectRows * brimlet::rectCols;

  // One grab in RGB, waiting long enough for any frame of the simulated camera.
  jlong grab(jlong handle, jintArray planes, jfloatArray disparity = nullptr, jbyteArray confidence = nullptr) {
    // 5000 is the wait slice in milliseconds; in these tests a refused or failed grab returns 0
    // with an exception pending.
    return brimlet::grabStreamInto(jni.env(), handle, planes, rgb, disparity, confidence, 5000);
  }
};

TEST_F(StreamCallsTest, GrabsFillTheCallersArrayInPlaceWithTheOneShotFrame) {
  const std::vector<jint> rgbPlanes = expectedPlanes(true);
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0) << jni.pendingException;
  // -1 in every element makes any element the grab leaves unwritten show in the comparison.
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  jlong previousStamp = 0;
  for (int frame = 0; frame < 3; frame++) {
    // The same array each time: frames are written into it rather than into new arrays.
    const jlong stamp = grab(stream.handle(), planes);
    ASSERT_TRUE(jni.pendingException.empty()) << jni.pendingException;
    EXPECT_EQ(jni.contents(planes), rgbPlanes) << "frame " << frame;
    if (frame > 0) {
      // Consecutive stamps must lie 1e6 / 15, about 66666.7, apart to within 1.
      EXPECT_NEAR(static_cast<double>(stamp - previousStamp), 1e6 / 15, 1.0) << "frame " << frame;
    }
    previousStamp = stamp;
  }
  // Closed explicitly so the close's own exception can be checked here.
  stream.close();
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  EXPECT_EQ(jni.newIntArrayCalls, 0) << "nothing allocated on the Java side";
  // The argument is the number of grabs made, each pinning the planes once.
  EXPECT_TRUE(jni.criticalSectionsWereClean(3));
  // No JNI call may have been made while an exception was pending.
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

TEST_F(StreamCallsTest, AWrongArrayIsRefusedUntouchedAndTheCameraGoesOn) {
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0);
  // Empty, one short and one long: only the exact planar size is accepted.
  for (std::size_t length : {std::size_t{0}, planarSize - 1, planarSize + 1}) {
    jintArray wrong = jni.newArray(std::vector<jint>(length, 5));
    EXPECT_EQ(grab(stream.handle(), wrong), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException") << "length " << length;
    // A refused array keeps its contents.
    EXPECT_EQ(jni.contents(wrong), std::vector<jint>(length, 5));
    // Cleared before the next call, since a call made with an exception pending would be recorded.
    jni.pendingException.clear();
  }
  // A null planes array is refused the same way.
  EXPECT_EQ(grab(stream.handle(), nullptr), 0);
  EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
  jni.pendingException.clear();
  EXPECT_EQ(jni.criticalReleases, 0) << "nothing pinned for a wrong array";
  // After all the refusals the same stream still grabs.
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  EXPECT_NE(grab(stream.handle(), planes), 0);
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
}

TEST_F(StreamCallsTest, ASizeOutOfRangeAndASecondOpenAreRefused) {
  struct Size {
    jint rows;
    jint cols;
  };
  // Zero or negative sides, and one past 960 rows or 1280 columns, are refused with an argument
  // error.
  for (Size size : {Size{0, 1}, Size{1, 0}, Size{-1, -1}, Size{961, 1}, Size{1, 1281}}) {
    jdoubleArray unwritten = jni.newDoubleArray(brimlet::streamDescriptionLength);
    EXPECT_EQ(brimlet::openStream(jni.env(), size.rows, size.cols, unwritten), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException") << size.rows << " x " << size.cols;
    jni.pendingException.clear();
  }
  {
    // Model 11 strapped to half resolution streams 640 x 480.
    ScopedEnvironment halfResolution{{"SIMCAM_MODEL", "11"}, {"SIMCAM_REGISTER_1F28", "2"}};
    // Under half resolution the limit follows the camera's 480 x 640: 481 rows is refused and
    // exactly 480 x 640 opens.
    EXPECT_EQ(brimlet::openStream(jni.env(), 481, 640, jni.newDoubleArray(brimlet::streamDescriptionLength)), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
    jni.pendingException.clear();
    OpenStream largest(jni, 480, 640);
    ASSERT_NE(largest.handle(), 0) << jni.pendingException;
  }
  {
    OpenStream stream(jni, 1, 1);
    ASSERT_NE(stream.handle(), 0);
    // A second open while one is held is a state error, not an argument error; leaving the block
    // closes the first.
    EXPECT_EQ(brimlet::openStream(jni.env(), 1, 1, jni.newDoubleArray(brimlet::streamDescriptionLength)), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalStateException");
    jni.pendingException.clear();
  }
  // Opening again after the scoped streams closed shows each close released the camera.
  OpenStream again(jni, 1, 1);
  EXPECT_NE(again.handle(), 0) << "closing gave the camera back";
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

TEST_F(StreamCallsTest, AFailingGrabIsAStereoCameraExceptionAndTheCameraCanOnlyBeClosed) {
  ScopedEnvironment failingGrab{{"SIMCAM_FAIL", "flycaptureGrabImage2"}};
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0) << jni.pendingException;
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));

  ::testing::internal::CaptureStdout();
  const jlong stamp = grab(stream.handle(), planes);
  // Unlike the one-shot call, the stream prints nothing and does not end the process.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing printed, the process goes on";
  EXPECT_EQ(stamp, 0);
  EXPECT_EQ(jni.pendingException, "stereo/StereoCameraException");
  // The label is the step's name as the one-shot line prints it, with parentheses.
  EXPECT_EQ(jni.exceptionLabel, "flycaptureGrabImage()");
  EXPECT_EQ(jni.exceptionMessage, "flycaptureGrabImage() reported failure injected through SIMCAM_FAIL.");
  jni.pendingException.clear();

  // The camera is not grabbed from again: only a close helps.
  EXPECT_EQ(grab(stream.handle(), planes), 0);
  // Once failed, the stream refuses further grabs with a state error naming the failed step.
  EXPECT_EQ(jni.pendingException, "java/lang/IllegalStateException");
  EXPECT_NE(jni.exceptionMessage.find("failed at flycaptureGrabImage()"), std::string::npos) << jni.exceptionMessage;
  jni.pendingException.clear();
  stream.close();
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  // Neither grab wrote into the planes.
  EXPECT_EQ(jni.contents(planes), std::vector<jint>(planarSize, -1)) << "nothing written";
  // Zero: the failing grab never pinned the planes.
  EXPECT_TRUE(jni.criticalSectionsWereClean(0));
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());

  // The failed stream's close released the camera for a new open.
  OpenStream again(jni, 1, 1);
  EXPECT_NE(again.handle(), 0) << "the failed camera was given back";
}

TEST_F(StreamCallsTest, AFailingCloseStillGivesTheCameraBack) {
  {
    // Stop fails during close; the close reports it but must still release the camera, as the open
    // below checks.
    ScopedEnvironment failingStop{{"SIMCAM_FAIL", "flycaptureStop"}};
    OpenStream stream(jni, 1, 1);
    ASSERT_NE(stream.handle(), 0) << jni.pendingException;
    stream.close();
    EXPECT_EQ(jni.pendingException, "stereo/StereoCameraException");
    EXPECT_EQ(jni.exceptionLabel, "flycaptureStop()");
    jni.pendingException.clear();
  }
  OpenStream again(jni, 1, 1);
  EXPECT_NE(again.handle(), 0) << "the camera was given back: " << jni.pendingException;
}

TEST_F(StreamCallsTest, AFailingGeometryReadFailsTheOpenWithItsLabel) {
  // The steps only an open camera runs at open; each releases what was acquired.
  for (const char* operation : {"triclopsGetRectifiedGeometry", "triclopsGetRectifiedPrincipalPoint"}) {
    {
      ScopedEnvironment failing{{"SIMCAM_FAIL", operation}};
      EXPECT_EQ(brimlet::openStream(jni.env(), 1, 1, jni.newDoubleArray(brimlet::streamDescriptionLength)), 0);
      EXPECT_EQ(jni.pendingException, "stereo/StereoCameraException") << operation;
      EXPECT_EQ(jni.exceptionLabel, std::string(operation) + "()");
      jni.pendingException.clear();
    }
    // Opening after each failure shows nothing stayed held.
    OpenStream again(jni, 1, 1);
    EXPECT_NE(again.handle(), 0) << "the camera was given back: " << jni.pendingException;
  }
}

TEST_F(StreamCallsTest, DepthOfTheDefaultSceneIsItsDistance) {
  // The built-in scene stands flat 2.4 m in front of the camera.
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0) << jni.pendingException;
  const std::vector<double> description = stream.description();
  // Focal length is half the rectified width, e.g. 160 for 320 columns.
  EXPECT_DOUBLE_EQ(description[0], brimlet::rectCols / 2.0) << "focal length: half the width";
  EXPECT_NEAR(description[1], 0.12, 1e-6) << "baseline";
  // The disparity range as streamDisparities gives it: 64 for 320 columns, 32 for 160.
  EXPECT_EQ(description[2], brimlet::rectCols == 320 ? 64 : 32) << "search range";
  // The stand-in's axis sits a little below and left of the centre.
  EXPECT_NEAR(description[3], 0.5125 * brimlet::rectRows - 0.5, 1e-3) << "principal point row";
  EXPECT_NEAR(description[4], 0.4875 * brimlet::rectCols - 0.5, 1e-3) << "principal point column";
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  const std::size_t pixels = planarSize / 3;
  // -1 marks any element the grab leaves unwritten.
  jfloatArray disparity = jni.newFloatArray(pixels, -1.0f);
  ASSERT_GT(grab(stream.handle(), planes, disparity), 0) << jni.pendingException;
  EXPECT_EQ(jni.contents(planes), expectedPlanes(true)) << "the planes as without disparity";
  std::vector<double> metres;
  for (float d : jni.contents(disparity)) {
    ASSERT_NE(d, -1.0f) << "every element written";
    if (!std::isnan(d) && d > 0) {
      // Depth = focal length x baseline / disparity, e.g. 160 x 0.12 / 8 = 2.4 m, so at 320
      // columns a disparity of 8 pixels reads the scene's distance.
      metres.push_back(description[0] * description[1] / d);
    }
  }
  // At least half the pixels must yield a positive, non-NaN disparity.
  ASSERT_GE(metres.size(), pixels / 2);
  // A partial sort puts the median at the middle index without sorting everything.
  std::nth_element(metres.begin(), metres.begin() + metres.size() / 2, metres.end());
  EXPECT_NEAR(metres[metres.size() / 2], 2.4, 0.05) << "the median depth";
  // The scene's patches are plain colours: only their edges can be matched,
  // and a patch whose left edge is out of the second camera's view is
  // ambiguous; most of the frame still reads the scene's distance.
  const auto near = std::count_if(metres.begin(), metres.end(), [](double m) { return std::abs(m - 2.4) < 0.1; });
  // At least 70 percent of all pixels must read within 0.1 m of 2.4 m.
  EXPECT_GE(static_cast<std::size_t>(near), pixels * 7 / 10);
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

TEST_F(StreamCallsTest, AWrongDisparityArrayIsRefusedBeforeTheCameraIsTouched) {
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0);
  jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
  for (std::size_t length : {std::size_t{0}, planarSize / 3 - 1, planarSize / 3 + 1}) {
    jfloatArray wrong = jni.newFloatArray(length, 5.0f);
    EXPECT_EQ(grab(stream.handle(), planes, wrong), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException") << "length " << length;
    EXPECT_EQ(jni.contents(wrong), std::vector<float>(length, 5.0f));
    jni.pendingException.clear();
  }
  EXPECT_EQ(jni.contents(planes), std::vector<jint>(planarSize, -1));
}

TEST_F(StreamCallsTest, TheConfidenceIsZeroWhereNothingWasMeasuredAndTheDisparityIsAsWithoutIt) {
  struct Size {
    jint rows;
    jint cols;
  };
  int grabs = 0;
  // A single pixel has no surroundings to be matched by: NaN.
  for (Size size : {Size{brimlet::rectRows, brimlet::rectCols}, Size{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << size.rows << " x " << size.cols);
    const std::size_t pixels = static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(size.cols);
    OpenStream stream(jni, size.rows, size.cols);
    ASSERT_NE(stream.handle(), 0) << jni.pendingException;
    jintArray planes = jni.newArray(std::vector<jint>(3 * pixels, -1));
    jfloatArray alone = jni.newFloatArray(pixels, -1.0f);
    ASSERT_GT(brimlet::grabStreamInto(jni.env(), stream.handle(), planes, rgb, alone, nullptr, 5000), 0)
        << jni.pendingException;
    // The planes of the grab without confidence, kept for comparison.
    const std::vector<jint> planesAlone = jni.contents(planes);
    // The built-in scene stands still: the next frame is the same.
    jfloatArray disparity = jni.newFloatArray(pixels, -1.0f);
    // -1 reads as 255, which no confidence is: every byte must be written.
    jbyteArray confidence = jni.newByteArray(pixels, -1);
    ASSERT_GT(brimlet::grabStreamInto(jni.env(), stream.handle(), planes, rgb, disparity, confidence, 5000), 0)
        << jni.pendingException;

    EXPECT_EQ(jni.contents(planes), planesAlone) << "the planes as without confidence";
    // Compared as bytes, so NaN elements count as equal when their bits match.
    EXPECT_EQ(0, std::memcmp(jni.contents(alone).data(), jni.contents(disparity).data(), pixels * sizeof(float)))
        << "the disparity bit for bit as without confidence";
    std::size_t nan = 0;
    std::size_t measured = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      // Read as unsigned, every confidence must lie in 0..100.
      const int value = static_cast<uint8_t>(jni.contents(confidence)[i]);
      ASSERT_LE(value, 100) << "pixel " << i;
      if (std::isnan(jni.contents(disparity)[i])) {
        // Where the disparity is NaN the confidence must be 0.
        ASSERT_EQ(value, 0) << "pixel " << i << " has no disparity";
        ++nan;
      }
      measured += value > 0 ? 1 : 0;
    }
    // At 1 x 1 every pixel must be NaN, which exercises the zero-confidence rule; the full frame
    // must have some measured pixel.
    if (pixels == 1) {
      EXPECT_EQ(nan, pixels) << "the case meant to check the confidence of NaN";
    } else {
      EXPECT_GT(measured, 0u) << "the patches' edges are measured";
    }
    EXPECT_EQ(jni.newIntArrayCalls, 0) << "nothing allocated on the Java side";
    // A running total over both sizes, since the fixture's fake lives through the whole test.
    grabs += 2;
    EXPECT_TRUE(jni.criticalSectionsWereClean(grabs)) << "only the planes pinned, once a grab";
    EXPECT_TRUE(jni.callsWithExceptionPending.empty());
  }
}

TEST_F(StreamCallsTest, AWrongConfidenceArrayIsRefusedBeforeTheCameraIsTouched) {
  OpenStream stream(jni, brimlet::rectRows, brimlet::rectCols);
  ASSERT_NE(stream.handle(), 0);
  const std::size_t pixels = planarSize / 3;
  struct Case {
    std::size_t confidenceLength;
    bool withDisparity;
  };
  // Three wrong lengths with a disparity array, and a right length without one: confidence is
  // refused unless a disparity array comes with it.
  for (Case c : {Case{0, true}, Case{pixels - 1, true}, Case{pixels + 1, true}, Case{pixels, false}}) {
    SCOPED_TRACE(::testing::Message() << "confidence of " << c.confidenceLength
                                      << (c.withDisparity ? " with" : " without") << " disparity");
    jintArray planes = jni.newArray(std::vector<jint>(planarSize, -1));
    jfloatArray disparity = c.withDisparity ? jni.newFloatArray(pixels, 5.0f) : nullptr;
    jbyteArray confidence = jni.newByteArray(c.confidenceLength, 42);
    EXPECT_EQ(grab(stream.handle(), planes, disparity, confidence), 0);
    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
    EXPECT_NE(jni.exceptionMessage.find("confidence"), std::string::npos) << jni.exceptionMessage;
    jni.pendingException.clear();
    // Nothing was written into any of the arrays.
    EXPECT_EQ(jni.contents(planes), std::vector<jint>(planarSize, -1));
    if (disparity != nullptr) {
      EXPECT_EQ(jni.contents(disparity), std::vector<float>(pixels, 5.0f));
    }
    EXPECT_EQ(jni.contents(confidence), std::vector<jbyte>(c.confidenceLength, 42));
  }
  // None of the refusals pinned anything.
  EXPECT_EQ(jni.criticalReleases, 0) << "nothing pinned for a wrong array";
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
}

TEST_F(StreamCallsTest, NoFrameInTheWaitLeavesTheCameraUsableAndACancelEndsTheWait) {
  // The stalled camera delivers one frame and then none.
  ScopedEnvironment stalled{{"SIMCAM_STALL", "1"}};
  OpenStream stream(jni, 1, 1);
  ASSERT_NE(stream.handle(), 0) << jni.pendingException;
  jintArray planes = jni.newArray(std::vector<jint>(3, -1));
  const auto grabWaiting = [&](jint sliceMillis) {
    return brimlet::grabStreamInto(jni.env(), stream.handle(), planes, rgb, nullptr, nullptr, sliceMillis);
  };
  EXPECT_GT(grabWaiting(50), 0) << "the one frame";
  // A slice with no frame returns noFrameInSlice without an exception.
  EXPECT_EQ(grabWaiting(50), brimlet::noFrameInSlice);
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  EXPECT_EQ(grabWaiting(50), brimlet::noFrameInSlice) << "still usable: waits again";
  brimlet::cancelStreamGrab(stream.handle());
  // After cancelStreamGrab even a 60000 ms slice returns grabCancelled instead of waiting it out.
  EXPECT_EQ(grabWaiting(60000), brimlet::grabCancelled) << "after a cancel no grab waits";
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  stream.close();
  EXPECT_TRUE(jni.pendingException.empty()) << "a cancelled camera closes cleanly: " << jni.pendingException;
}

TEST(StreamDisparitiesTest, AFifthOfTheWidthInSixteens) {
  // A fifth of the width rounded up to a multiple of 16, at least 16: 320 / 5 = 64, 1280 / 5 =
  // 256, 321 / 5 = 64.2 gives 80, and 1 / 5 gives 16.
  EXPECT_EQ(brimlet::streamDisparities(320), 64);
  EXPECT_EQ(brimlet::streamDisparities(160), 32);
  EXPECT_EQ(brimlet::streamDisparities(1280), 256);
  EXPECT_EQ(brimlet::streamDisparities(321), 80);
  EXPECT_EQ(brimlet::streamDisparities(1), 16);
}

}  // namespace
