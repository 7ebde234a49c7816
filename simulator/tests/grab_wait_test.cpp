// How long a grab waits: the grab timeout, a wait that another thread can
// end, and a camera that stops delivering (SIMCAM_STALL).  Only lower bounds
// on times are checked, which a loaded machine cannot break; a wait that
// should end by a cancel is given a long timeout, so a cancel that does not
// work shows as FLYCAPTURE_TIMEOUT instead of a hang.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "flycapture_errors.h"
#include "support.h"

namespace {

namespace fc = simcam::fc;
using simtest::SimcamTest;

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A colour camera streaming 640 x 480 Bayer.
FlyCaptureError startCamera(FlyCaptureContext& camera) {
  FlyCaptureError code = flycaptureCreateContext(&camera);
  if (code == 0) code = flycaptureInitialize(camera, 0);
  if (code == 0) code = flycaptureStartCustomImage(camera, 3, 0, 0, 640, 480, 100.0f, FLYCAPTURE_PIXEL_FORMAT_RAW16);
  return code;
}

// Cancels `camera`'s grab until the grab returns: a cancel that comes
// before the other thread is inside flycaptureGrabImage2 cancels nothing.
FlyCaptureError cancelUntilReturned(FlyCaptureContext camera, std::future<FlyCaptureError>& grab) {
  while (grab.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    EXPECT_EQ(flycaptureCancelGrab(camera), 0);
  }
  return grab.get();
}

// A wait for ever that nothing ends kills the test process instead of hanging it.
struct HangGuard {
  HangGuard() { ::alarm(120); }
  ~HangGuard() { ::alarm(0); }
};

class GrabWait : public SimcamTest {};

TEST_F(GrabWait, AStalledCameraTimesOutAfterItsFramesAndEachStreamStartsAfresh) {
  env_.set("SIMCAM_STALL", "2");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startCamera(camera), 0);
  ASSERT_EQ(flycaptureSetGrabTimeout(camera, 100), 0);
  FlyCaptureImage image{};
  for (int stream = 0; stream < 2; ++stream) {
    EXPECT_EQ(flycaptureGrabImage2(camera, &image), 0);
    EXPECT_EQ(flycaptureGrabImage2(camera, &image), 0);
    const double start = monotonicSeconds();
    EXPECT_EQ(flycaptureGrabImage2(camera, &image), FLYCAPTURE_TIMEOUT);
    EXPECT_GE(monotonicSeconds() - start, 0.099);
    EXPECT_EQ(flycaptureGrabImage2(camera, &image), FLYCAPTURE_TIMEOUT);  // stalled for good
    ASSERT_EQ(flycaptureStop(camera), 0);
    ASSERT_EQ(flycaptureStartCustomImage(camera, 3, 0, 0, 640, 480, 100.0f, FLYCAPTURE_PIXEL_FORMAT_RAW16), 0);
  }
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  EXPECT_STREQ(flycaptureErrorToString(FLYCAPTURE_TIMEOUT), "timed out waiting for a frame");
  EXPECT_STREQ(flycaptureErrorToString(FLYCAPTURE_GRAB_CANCELLED), "the grab was cancelled");
}

TEST_F(GrabWait, TheDefaultTimeoutIsFiveSeconds) {
  env_.set("SIMCAM_STALL", "0");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startCamera(camera), 0);
  FlyCaptureImage image{};
  const double start = monotonicSeconds();
  EXPECT_EQ(flycaptureGrabImage2(camera, &image), FLYCAPTURE_TIMEOUT);
  EXPECT_GE(monotonicSeconds() - start, 4.999);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

TEST_F(GrabWait, ACancelFromAnotherThreadEndsAWaitingGrab) {
  env_.set("SIMCAM_STALL", "1");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startCamera(camera), 0);
  FlyCaptureImage first{};
  ASSERT_EQ(flycaptureGrabImage2(camera, &first), 0);
  HangGuard guard;
  for (uint32_t timeout : {FLYCAPTURE_INFINITE_TIMEOUT, 30000u}) {
    SCOPED_TRACE(timeout);
    ASSERT_EQ(flycaptureSetGrabTimeout(camera, timeout), 0);
    FlyCaptureImage image = first;
    std::future<FlyCaptureError> grab =
        std::async(std::launch::async, [&] { return flycaptureGrabImage2(camera, &image); });
    EXPECT_EQ(cancelUntilReturned(camera, grab), FLYCAPTURE_GRAB_CANCELLED);
    EXPECT_EQ(image.pData, first.pData);  // a cancelled grab hands nothing back
  }
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

TEST_F(GrabWait, ACancelWithNoGrabWaitingCancelsNothingLater) {
  env_.set("SIMCAM_STALL", "1");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startCamera(camera), 0);
  ASSERT_EQ(flycaptureSetGrabTimeout(camera, 20), 0);
  FlyCaptureImage image{};
  EXPECT_EQ(flycaptureCancelGrab(camera), 0);
  EXPECT_EQ(flycaptureGrabImage2(camera, &image), 0);
  EXPECT_EQ(flycaptureCancelGrab(camera), 0);
  EXPECT_EQ(flycaptureGrabImage2(camera, &image), FLYCAPTURE_TIMEOUT);  // stalled, and not cancelled
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

TEST_F(GrabWait, DestroyingTheContextEndsAWaitingGrab) {
  env_.set("SIMCAM_STALL", "0");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startCamera(camera), 0);
  ASSERT_EQ(flycaptureSetGrabTimeout(camera, 30000), 0);
  FlyCaptureImage image{};
  std::future<FlyCaptureError> grab =
      std::async(std::launch::async, [&] { return flycaptureGrabImage2(camera, &image); });
  // Give the grab time to start waiting; if it has not, it finds no context.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  const FlyCaptureError code = grab.get();
  EXPECT_TRUE(code == FLYCAPTURE_GRAB_CANCELLED || code == fc::kUnknownContext) << code;
}

TEST_F(GrabWait, TimeoutAndCancelNeedALiveInitializedCamera) {
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  EXPECT_EQ(flycaptureSetGrabTimeout(camera, 10), fc::kNotInitialized);
  EXPECT_EQ(flycaptureCancelGrab(camera), fc::kNotInitialized);
  EXPECT_EQ(flycaptureSetGrabTimeout(nullptr, 10), fc::kNullContext);
  EXPECT_EQ(flycaptureCancelGrab(nullptr), fc::kNullContext);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  EXPECT_EQ(flycaptureSetGrabTimeout(camera, 10), fc::kUnknownContext);
  EXPECT_EQ(flycaptureCancelGrab(camera), fc::kUnknownContext);
}

// A grab that gives up hands its frame back: the next grab, from any
// context, gets that frame and not the one after.  The unpaced camera's
// grabs come one period (1/15 s) apart on the shared clock; a camera at 0.1
// frames per second whose grab times out in between must not move them on
// by its own 10 s period.
TEST_F(GrabWait, AGrabThatTimesOutHandsItsFrameBack) {
  FlyCaptureContext fast = nullptr;
  ASSERT_EQ(startCamera(fast), 0);
  env_.set("SIMCAM_FRAME_RATE", "0.1");
  FlyCaptureContext slow = nullptr;
  ASSERT_EQ(startCamera(slow), 0);
  ASSERT_EQ(flycaptureSetGrabTimeout(slow, 0), 0);
  FlyCaptureImage before{}, slowImage{}, after{};
  // The slow camera's frame can only be due at the very moment of its grab
  // by a coincidence of microseconds; then it is taken, and the round is
  // tried again.
  FlyCaptureError slowCode = 0;
  for (int round = 0; round < 3 && slowCode == 0; ++round) {
    ASSERT_EQ(flycaptureGrabImage2(fast, &before), 0);
    slowCode = flycaptureGrabImage2(slow, &slowImage);
  }
  ASSERT_EQ(slowCode, FLYCAPTURE_TIMEOUT);
  ASSERT_EQ(flycaptureGrabImage2(fast, &after), 0);
  const auto micros = [](const FlyCaptureTimestamp& t) { return uint64_t{t.ulSeconds} * 1000000 + t.ulMicroSeconds; };
  EXPECT_NEAR(static_cast<double>(micros(after.timeStamp) - micros(before.timeStamp)), 66667.0, 1.0);
  EXPECT_EQ(flycaptureDestroyContext(slow), 0);
  EXPECT_EQ(flycaptureDestroyContext(fast), 0);
}

}  // namespace
