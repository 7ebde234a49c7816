// A camera that pads its raw rows (SIMCAM_ROW_PADDING), through the JNI
// calls with a fake JNIEnv: the one-shot call and a stream grabbing with
// depth give, bit for bit, what the same camera gives without padding.  The
// rectifier must walk the prepared rows, not the padded raw ones: in a
// checked build a read past the row buffer is reported, in any build the
// pixels differ.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_jni_env.h"
#include "jni/build_variant.h"
#include "jni/grab_call.h"
#include "jni/stream_calls.h"
#include "scoped_environment.h"

namespace {

constexpr jint rgb = 1;

struct Camera {
  const char* what;
  const char* type;
  const char* images;
  const char* padding;  // bytes
  friend void PrintTo(const Camera& row, std::ostream* out) { *out << row.what; }
};

// What one camera gives: a one-shot frame, and a streamed frame with its depth.
struct Frames {
  std::vector<jint> oneShot;
  std::vector<jint> streamed;
  std::vector<float> disparity;
};

Frames captureEverything(FakeJniEnv& jni) {
  Frames frames;
  jintArray oneShot = brimlet::grabImage(jni.env(), jni.newArray({0, 0}), JNI_FALSE, rgb);
  if (oneShot == nullptr) {
    ADD_FAILURE() << "one-shot call: " << jni.pendingException;
    return frames;
  }
  frames.oneShot = jni.contents(oneShot);

  const std::size_t pixels = std::size_t{brimlet::rectRows} * brimlet::rectCols;
  const jlong handle = brimlet::openStream(jni.env(), brimlet::rectRows, brimlet::rectCols,
                                          jni.newDoubleArray(brimlet::streamDescriptionLength));
  if (handle == 0) {
    ADD_FAILURE() << "openStream: " << jni.pendingException;
    return frames;
  }
  jintArray planes = jni.newArray(std::vector<jint>(3 * pixels, -1));
  jfloatArray disparity = jni.newFloatArray(pixels, -1.0f);
  if (brimlet::grabStreamInto(jni.env(), handle, planes, rgb, disparity, nullptr, 5000) > 0) {
    frames.streamed = jni.contents(planes);
    frames.disparity = jni.contents(disparity);
  } else {
    ADD_FAILURE() << "grabStreamInto: " << jni.pendingException;
  }
  brimlet::closeStream(jni.env(), handle);
  EXPECT_TRUE(jni.pendingException.empty()) << jni.pendingException;
  return frames;
}

// Bit for bit: a disparity without a match is NaN, which == never equals.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class PaddedCameraTest : public ::testing::TestWithParam<Camera> {
 protected:
  ScopedEnvironment simulatedCamera{{"SIMCAM_MODEL", nullptr},       {"SIMCAM_TYPE", nullptr},
                                    {"SIMCAM_SCENE", nullptr},       {"SIMCAM_SCENE_RIGHT", nullptr},
                                    {"SIMCAM_IMAGES", nullptr},      {"SIMCAM_FAIL", nullptr},
                                    {"SIMCAM_FRAME_RATE", nullptr},  {"SIMCAM_REGISTER_1F28", nullptr},
                                    {"SIMCAM_STALL", nullptr},       {"SIMCAM_ROW_PADDING", nullptr}};
  FakeJniEnv jni;
};

TEST_P(PaddedCameraTest, GivesTheUnpaddedCamerasFramesBitForBit) {
  const Camera& c = GetParam();
  ScopedEnvironment camera{{"SIMCAM_TYPE", c.type}, {"SIMCAM_IMAGES", c.images}};
  const Frames plain = captureEverything(jni);
  ScopedEnvironment padded{{"SIMCAM_ROW_PADDING", c.padding}};
  const Frames withPadding = captureEverything(jni);
  ASSERT_FALSE(plain.oneShot.empty());
  ASSERT_FALSE(plain.streamed.empty());
  // Whole-array comparisons: a failure prints a verdict, not a million ints.
  EXPECT_TRUE(withPadding.oneShot == plain.oneShot) << "one-shot frame";
  EXPECT_TRUE(withPadding.streamed == plain.streamed) << "streamed frame";
  EXPECT_TRUE(sameBits(withPadding.disparity, plain.disparity)) << "streamed disparity";
}

INSTANTIATE_TEST_SUITE_P(Table, PaddedCameraTest,
                         ::testing::Values(Camera{"colour_two_bytes", "color", "2", "2"},
                                           Camera{"colour_three_images_aligned", "color", "3", "64"},
                                           Camera{"mono_largest", "mono", "2", "4096"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
