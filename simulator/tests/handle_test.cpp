// A handle that is not a live context (destroyed, made up, or the other
// library's) is refused with an error code and recorded, in every build:
// nothing behind it is ever touched.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flycapture_errors.h"
#include "support.h"
#include "triclops_errors.h"

namespace {

namespace fc = simcam::fc;
namespace tc = simcam::tc;
using simtest::SimcamTest;

// Pairs the operation name the record should show with a lambda that calls that operation on a
// given handle, filling every other argument with a plausible value so that only the handle can be
// the reason for a refusal.
struct CameraCall {
  const char* operation;
  std::function<FlyCaptureError(FlyCaptureContext)> call;
};

// Built once, as a function-local static. It holds the flycapture operations each bad handle is
// passed to, so a new camera entry point must be added here to be covered.
const std::vector<CameraCall>& cameraCalls() {
  static const std::vector<CameraCall> calls = {
      {"flycaptureInitialize", [](FlyCaptureContext c) { return flycaptureInitialize(c, 0); }},
      {"flycaptureGetCalibrationFileFromCamera",
       [](FlyCaptureContext c) {
         char* path = nullptr;
         return flycaptureGetCalibrationFileFromCamera(c, &path);
       }},
      {"flycaptureGetCameraInfo",
       [](FlyCaptureContext c) {
         FlyCaptureInfo info{};
         return flycaptureGetCameraInfo(c, &info);
       }},
      {"flycaptureGetCameraRegister",
       [](FlyCaptureContext c) {
         uint32_t value = 0;
         return flycaptureGetCameraRegister(c, 0x1F28, &value);
       }},
      {"flycaptureStartCustomImage",
       [](FlyCaptureContext c) { return flycaptureStartCustomImage(c, 3, 0, 0, 640, 480, 100.0f, 1024); }},
      {"flycaptureSetGrabTimeout", [](FlyCaptureContext c) { return flycaptureSetGrabTimeout(c, 10); }},
      {"flycaptureGrabImage2",
       [](FlyCaptureContext c) {
         FlyCaptureImage image{};
         return flycaptureGrabImage2(c, &image);
       }},
      {"flycaptureCancelGrab", [](FlyCaptureContext c) { return flycaptureCancelGrab(c); }},
      {"flycapturePrepareStereoImage",
       [](FlyCaptureContext c) {
         // Static so that the frame and the output image point at real, long-lived storage; a
         // refusal then cannot come from a bad pixel pointer, only from the handle.
         static unsigned char pixels[640 * 480 * 2 * 4];
         FlyCaptureImage frame{480, 640, 1280, 2, 1024, pixels, {}};
         FlyCaptureImage out{};
         out.pData = pixels;
         return flycapturePrepareStereoImage(c, frame, nullptr, &out);
       }},
      {"flycaptureStop", [](FlyCaptureContext c) { return flycaptureStop(c); }},
      {"flycaptureDestroyContext", [](FlyCaptureContext c) { return flycaptureDestroyContext(c); }},
  };
  return calls;
}

// The stereo counterpart of CameraCall: a recorded operation name and a lambda taking a
// TriclopsContext.
struct StereoCall {
  const char* operation;
  std::function<TriclopsError(TriclopsContext)> call;
};

// Like cameraCalls, built once; every triclops operation listed here is checked against each bad
// stereo handle.
const std::vector<StereoCall>& stereoCalls() {
  static const std::vector<StereoCall> calls = {
      {"triclopsSetResolution", [](TriclopsContext c) { return triclopsSetResolution(c, 240, 320); }},
      {"triclopsGetRectifiedGeometry",
       [](TriclopsContext c) {
         float focal = 0, baseline = 0;
         return triclopsGetRectifiedGeometry(c, &focal, &baseline);
       }},
      {"triclopsGetRectifiedPrincipalPoint",
       [](TriclopsContext c) {
         float row = 0, col = 0;
         return triclopsGetRectifiedPrincipalPoint(c, &row, &col);
       }},
      {"triclopsRectifyPackedColorImage",
       [](TriclopsContext c) {
         // Sized to match the input below: a row increment of 64 * 2 * 4 = 512 bytes over 48 rows
         // is 24576 bytes, exactly this buffer.
         static unsigned char pixels[64 * 48 * 2 * 4];
         TriclopsInput input{48, 64, 64 * 2 * 4, 0, 0, pixels};
         TriclopsPackedColorImage out{};
         return triclopsRectifyPackedColorImage(c, 0, &input, &out);
       }},
      {"triclopsDestroyContext", [](TriclopsContext c) { return triclopsDestroyContext(c); }},
  };
  return calls;
}

// A live camera (initialized) and a live stereo context, and handles that are not.
class Handles : public SimcamTest {
 protected:
  // The camera must be initialized before its calibration file is downloaded, and that file's path
  // builds both stereo contexts. The two "destroyed" handles are made live first and then
  // destroyed, so they are real former contexts rather than invented values.
  void SetUp() override {
    ASSERT_EQ(flycaptureCreateContext(&camera_), 0);
    ASSERT_EQ(flycaptureInitialize(camera_, 0), 0);
    char* path = nullptr;
    ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera_, &path), 0);
    ASSERT_EQ(triclopsGetDefaultContextFromFile(&stereo_, path), TriclopsErrorOk);
    ASSERT_EQ(flycaptureCreateContext(&destroyedCamera_), 0);
    ASSERT_EQ(flycaptureInitialize(destroyedCamera_, 0), 0);
    ASSERT_EQ(triclopsGetDefaultContextFromFile(&destroyedStereo_, path), TriclopsErrorOk);
    ASSERT_EQ(flycaptureDestroyContext(destroyedCamera_), 0);
    ASSERT_EQ(triclopsDestroyContext(destroyedStereo_), TriclopsErrorOk);
  }
  void TearDown() override {
    EXPECT_EQ(triclopsDestroyContext(stereo_), TriclopsErrorOk);
    EXPECT_EQ(flycaptureDestroyContext(camera_), 0);
  }

  // The last call recorded, as "operation(arguments) = result".
  static std::string lastCall() {
    SimcamCall call{};
    if (simcamRecordedCallAt(simcamRecordedCallCount() - 1, &call) != 0) return "?";
    return std::string(call.operation) + "(" + call.arguments + ") = " + std::to_string(call.result);
  }

  FlyCaptureContext camera_ = nullptr;
  TriclopsContext stereo_ = nullptr;
  FlyCaptureContext destroyedCamera_ = nullptr;
  TriclopsContext destroyedStereo_ = nullptr;
  // Only its address is used: a pointer into real memory that is no context of either library.
  int local_ = 0;
};

TEST_F(Handles, EveryCameraCallRefusesAHandleThatIsNoLiveCamera) {
  // Four kinds of non-live handle: a former context, an arbitrary integer, the address of ordinary
  // memory, and a live context of the other library.
  const std::pair<const char*, FlyCaptureContext> handles[] = {
      {"destroyed", destroyedCamera_},
      {"made up", reinterpret_cast<FlyCaptureContext>(uintptr_t{0x1234})},
      {"an address", reinterpret_cast<FlyCaptureContext>(&local_)},
      {"a stereo context", reinterpret_cast<FlyCaptureContext>(stereo_)},
  };
  for (const auto& [what, handle] : handles) {
    for (const CameraCall& c : cameraCalls()) {
      SCOPED_TRACE(std::string(what) + ": " + c.operation);
      simcamResetRecord();
      EXPECT_EQ(c.call(handle), fc::kUnknownContext);
      // The record is reset just before each call, so the handle in that call is the first one the
      // record names and shows as camera#1, whatever it is. rfind at position 0 returns 0 only
      // when the line begins with this prefix.
      EXPECT_EQ(lastCall().rfind(std::string(c.operation) + "(camera#1", 0), 0u) << lastCall();
      // Compares the line's last five characters with " = " plus the code. This holds only while
      // the code's decimal form is two characters long.
      EXPECT_EQ(lastCall().substr(lastCall().size() - 5), " = " + std::to_string(fc::kUnknownContext));
    }
  }
  // The live camera was never disturbed.
  FlyCaptureInfo info{};
  // Checked after every bad handle has been tried: the live camera must still answer.
  EXPECT_EQ(flycaptureGetCameraInfo(camera_, &info), 0);
}

TEST_F(Handles, EveryStereoCallRefusesAHandleThatIsNoLiveStereoContext) {
  const std::pair<const char*, TriclopsContext> handles[] = {
      {"destroyed", destroyedStereo_},
      {"made up", reinterpret_cast<TriclopsContext>(uintptr_t{0x1234})},
      {"an address", reinterpret_cast<TriclopsContext>(&local_)},
      {"a camera context", reinterpret_cast<TriclopsContext>(camera_)},
  };
  for (const auto& [what, handle] : handles) {
    for (const StereoCall& c : stereoCalls()) {
      SCOPED_TRACE(std::string(what) + ": " + c.operation);
      simcamResetRecord();
      EXPECT_EQ(c.call(handle), tc::kUnknownContext);
      // Mirrors the camera check: each refused stereo handle is recorded as stereo#1, because the
      // record was reset just before the call.
      EXPECT_EQ(lastCall().rfind(std::string(c.operation) + "(stereo#1", 0), 0u) << lastCall();
      EXPECT_EQ(lastCall().substr(lastCall().size() - 5), " = " + std::to_string(tc::kUnknownContext));
    }
  }
  EXPECT_EQ(triclopsSetResolution(stereo_, 240, 320), TriclopsErrorOk);
}

TEST_F(Handles, TheRecordNamesAUseAfterDestroyByTheHandlesOwnName) {
  simcamResetRecord();
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  ASSERT_EQ(flycaptureDestroyContext(camera), 0);
  // A second destroy of the same handle is refused and recorded under the name that handle already
  // had, camera#1.
  EXPECT_EQ(flycaptureDestroyContext(camera), fc::kUnknownContext);
  EXPECT_EQ(lastCall(), "flycaptureDestroyContext(camera#1) = " + std::to_string(fc::kUnknownContext));
  // A new context is a new name, never the old one come back.
  FlyCaptureContext next = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&next), 0);
  EXPECT_NE(next, camera);
  // No reset happened since camera#1, so the new context takes the next ordinal, camera#2.
  EXPECT_EQ(lastCall(), "flycaptureCreateContext(camera#2) = 0");
  EXPECT_EQ(flycaptureDestroyContext(next), 0);
  EXPECT_NE(std::string(flycaptureErrorToString(fc::kUnknownContext)).find("not a live camera context"),
            std::string::npos);
  EXPECT_NE(std::string(triclopsErrorToString(tc::kUnknownContext)).find("not a live stereo context"),
            std::string::npos);
}

}  // namespace
