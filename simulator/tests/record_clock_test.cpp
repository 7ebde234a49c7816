// The call record's interface, the camera's clock and pacing, and failures
// injected on the n-th call.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support.h"

namespace {

using simtest::PipelineResult;
using simtest::SimcamTest;

class Record : public SimcamTest {};

TEST_F(Record, HoldsEveryCallSinceTheResetWithOrdinalsForHandles) {
  simcamResetRecord();
  FlyCaptureContext first = nullptr;
  FlyCaptureContext second = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&first), 0);
  ASSERT_EQ(flycaptureCreateContext(&second), 0);
  EXPECT_EQ(flycaptureInitialize(second, 0), 0);
  EXPECT_EQ(flycaptureInitialize(first, 7), 5);  // no camera at bus 7
  EXPECT_EQ(flycaptureDestroyContext(first), 0);
  EXPECT_EQ(flycaptureDestroyContext(second), 0);
  EXPECT_STREQ(triclopsErrorToString(4), "invalid camera: not a stereo camera or image this library supports");

  const char* expected[][2] = {{"flycaptureCreateContext", "camera#1"}, {"flycaptureCreateContext", "camera#2"},
                               {"flycaptureInitialize", "camera#2, 0"}, {"flycaptureInitialize", "camera#1, 7"},
                               {"flycaptureDestroyContext", "camera#1"}, {"flycaptureDestroyContext", "camera#2"},
                               {"triclopsErrorToString", "4"}};
  const int32_t results[] = {0, 0, 0, 5, 0, 0, 0};
  ASSERT_EQ(simcamRecordedCallCount(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SimcamCall call{};
    ASSERT_EQ(simcamRecordedCallAt(i, &call), 0);
    EXPECT_STREQ(call.operation, expected[i][0]) << i;
    EXPECT_STREQ(call.arguments, expected[i][1]) << i;
    EXPECT_EQ(call.result, results[i]) << i;
  }
  SimcamCall past{};
  EXPECT_EQ(simcamRecordedCallAt(std::size(expected), &past), -1);
  EXPECT_EQ(simcamRecordedCallAt(0, nullptr), -1);

  // Streamed as one line per call.
  const std::string path = tmp_.file("record.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(simcamStreamRecord(fd), 0);
  ::close(fd);
  const std::string text = simtest::readFile(path);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "flycaptureCreateContext(camera#1) = 0\nflycaptureCreateContext(camera#2) = 0\n");
  EXPECT_NE(text.find("flycaptureInitialize(camera#1, 7) = 5\n"), std::string::npos);

  // After a reset the next context is camera#1 again.
  simcamResetRecord();
  EXPECT_EQ(simcamRecordedCallCount(), 0u);
  FlyCaptureContext third = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&third), 0);
  EXPECT_EQ(flycaptureDestroyContext(third), 0);
  SimcamCall call{};
  ASSERT_EQ(simcamRecordedCallAt(0, &call), 0);
  EXPECT_STREQ(call.arguments, "camera#1");
}

TEST_F(Record, StaysBoundedOverManyCalls) {
  simcamResetRecord();
  for (int i = 0; i < 5000; ++i) flycaptureErrorToString(0);
  EXPECT_EQ(simcamRecordedCallCount(), 5000u);
  SimcamCall call{};
  EXPECT_EQ(simcamRecordedCallAt(4095, &call), 0);
  EXPECT_EQ(simcamRecordedCallAt(4096, &call), -1);
  simcamResetRecord();
}

class CameraClock : public SimcamTest {};

// A camera on bus 0 streaming 640 x 480 raw frames; the first failing
// operation's code, or 0.
int startStreamingCamera(FlyCaptureContext& camera) {
  int code = flycaptureCreateContext(&camera);
  if (code == 0) code = flycaptureInitialize(camera, 0);
  if (code == 0) code = flycaptureStartCustomImage(camera, 3, 0, 0, 640, 480, 100.0f, FLYCAPTURE_PIXEL_FORMAT_RAW16);
  return code;
}

uint64_t micros(const FlyCaptureTimestamp& stamp) {
  return uint64_t{stamp.ulSeconds} * 1000000 + stamp.ulMicroSeconds;
}

double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// In a fresh process the camera's clock starts at 1283.417519 s with the
// first context, and without a frame rate every grab is the next frame of a
// 15 fps camera, one period (66667 microseconds, rounded) after the last.
TEST_F(CameraClock, StartsAtItsUptimeAndAdvancesOneFramePerGrab) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process: a clock not yet started
  EXPECT_EXIT(
      {
        FlyCaptureContext camera = nullptr;
        startStreamingCamera(camera);
        std::string stamps;
        for (int i = 0; i < 3; ++i) {
          FlyCaptureImage image{};
          flycaptureGrabImage2(camera, &image);
          stamps += std::to_string(image.timeStamp.ulSeconds) + "." + std::to_string(image.timeStamp.ulMicroSeconds) +
                    " ";
        }
        std::fprintf(stderr, "stamps %s\n", stamps.c_str());
        std::exit(stamps == "1283.484186 1283.550852 1283.617519 " ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "stamps 1283.484186 1283.550852 1283.617519 ");
}

// With a frame rate a grab waits for the next frame: the stamps are one
// period apart and the grabs cannot come faster than the frames.  (Only a
// lower bound on the time taken, which a loaded machine cannot break.)
TEST_F(CameraClock, FrameRatePacesTheGrabs) {
  env_.set("SIMCAM_FRAME_RATE", "50");
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(startStreamingCamera(camera), 0);
  FlyCaptureImage image{};
  const double start = monotonicSeconds();
  ASSERT_EQ(flycaptureGrabImage2(camera, &image), 0);
  const uint64_t first = micros(image.timeStamp);
  uint64_t last = first;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(flycaptureGrabImage2(camera, &image), 0);
    const uint64_t stamp = micros(image.timeStamp);
    // At least one period on; more when a grab came late and frames passed.
    EXPECT_GE(stamp, last + 20000);
    EXPECT_EQ((stamp - first) % 20000, 0u) << stamp - first;
    last = stamp;
  }
  // The first frame was not due before `start`, and the last one came
  // (last - first) after it: no grab returned before its frame.
  EXPECT_GE(monotonicSeconds() - start, static_cast<double>(last - first) / 1e6 - 0.001);
  EXPECT_GE(last - first, 5u * 20000u);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

TEST_F(CameraClock, OpeningTakesTheOpenTime) {
  env_.set("SIMCAM_OPEN_MS", "200");
  const double start = monotonicSeconds();
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
  const double initialised = monotonicSeconds();
  char* path = nullptr;
  ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &path), 0);
  const double downloaded = monotonicSeconds();
  EXPECT_GE(initialised - start, 0.099);
  EXPECT_GE(downloaded - initialised, 0.099);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

class FailOnCall : public SimcamTest {};

// SIMCAM_FAIL=<operation>@<n> fails the n-th call of that operation in the
// process, and no other; calls are counted from the process start, so this
// runs in a fresh one.
TEST_F(FailOnCall, FailsOnlyTheNthCallInTheProcess) {
  env_.set("SIMCAM_FAIL", "flycaptureGrabImage2@3");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FlyCaptureContext camera = nullptr;
        startStreamingCamera(camera);
        std::string codes;
        for (int i = 0; i < 5; ++i) {
          FlyCaptureImage image{};
          codes += std::to_string(flycaptureGrabImage2(camera, &image)) + " ";
        }
        std::fprintf(stderr, "codes %s\n", codes.c_str());
        std::exit(codes == "0 0 19 0 0 " ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "codes 0 0 19 0 0 ");
}

}  // namespace
