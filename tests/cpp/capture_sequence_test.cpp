// The camera and rectifier sequence against the simulated camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <string>
#include <utility>

#include <simcam_query.h>

#include "capture/capture_session.h"
#include "capture/step_labels.h"
#include "capture/stereo_capture.h"
#include "scoped_environment.h"

namespace {

using brimlet::FailurePolicy;

brimlet::RectifiedFrame captureRectifiedFrame(int rows, int cols) {
  return brimlet::captureRectifiedFrame(rows, cols, FailurePolicy::exitProcess).frame;
}

struct StreamingCase {
  const char* model;
  const char* type;
  const char* register1F28;
  uint32_t width;
  uint32_t height;
  int32_t pixelFormat;
};

class StreamingSetupTest : public ::testing::TestWithParam<StreamingCase> {};

TEST_P(StreamingSetupTest, StreamsTheModelsGeometryInTheTypesPixelFormat) {
  const StreamingCase& c = GetParam();
  ScopedEnvironment env{{"SIMCAM_MODEL", c.model}, {"SIMCAM_TYPE", c.type}, {"SIMCAM_REGISTER_1F28", c.register1F28},
                        {"SIMCAM_IMAGES", nullptr}, {"SIMCAM_SCENE", nullptr}, {"SIMCAM_FAIL", nullptr}};

  brimlet::RectifiedFrame frame = captureRectifiedFrame(240, 320);
  SimcamStreaming streaming{};
  simcamLastStreaming(&streaming);
  EXPECT_FALSE(frame.release());

  ASSERT_TRUE(streaming.started);
  EXPECT_EQ(streaming.mode, 3u);
  EXPECT_EQ(streaming.left, 0u);
  EXPECT_EQ(streaming.top, 0u);
  EXPECT_EQ(streaming.width, c.width);
  EXPECT_EQ(streaming.height, c.height);
  EXPECT_EQ(streaming.bandwidth, 100.0f);
  EXPECT_EQ(streaming.pixelFormat, c.pixelFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Models, StreamingSetupTest,
    ::testing::Values(StreamingCase{"12", "color", nullptr, 1280, 960, 1024},
                      StreamingCase{"12", "mono", nullptr, 1280, 960, 32},
                      // Model 12 has no strap: the register must not matter.
                      StreamingCase{"12", "color", "2", 1280, 960, 1024},
                      StreamingCase{"11", "color", "0", 1024, 768, 1024},
                      StreamingCase{"11", "color", "1", 1024, 768, 1024},
                      StreamingCase{"11", "color", "0xFFFFFFFD", 1024, 768, 1024},
                      StreamingCase{"11", "color", "2", 640, 480, 1024},
                      StreamingCase{"11", "mono", "0x3", 640, 480, 32},
                      StreamingCase{"11", "mono", "0", 1024, 768, 32}));

TEST(CaptureSequenceTest, RectifiesToTheRequestedSizeRowsFirst) {
  ScopedEnvironment env{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_FAIL", nullptr}, {"SIMCAM_SCENE", nullptr}};
  for (const auto& [rows, cols] : {std::pair{240, 320}, std::pair{120, 160}}) {
    brimlet::RectifiedFrame frame = captureRectifiedFrame(rows, cols);
    EXPECT_EQ(frame.rows(), rows);
    EXPECT_EQ(frame.cols(), cols);
    EXPECT_EQ(frame.pixelCount(), static_cast<std::size_t>(rows * cols));
    EXPECT_EQ(frame.colorImage()->rowinc, cols * 4);
    EXPECT_NE(frame.packedPixels(), nullptr);
    EXPECT_FALSE(frame.release());
    EXPECT_FALSE(frame.holdsPixels());
  }
}

TEST(CaptureSequenceTest, PreparesEveryImageOfTheFrameIntoTheRowBuffer) {
  for (const auto& [images, count] : {std::pair{"2", 2}, std::pair{"3", 3}}) {
    ScopedEnvironment env{{"SIMCAM_MODEL", "12"}, {"SIMCAM_IMAGES", images}, {"SIMCAM_FAIL", nullptr}};
    const brimlet::RectifiedFrame frame = captureRectifiedFrame(120, 160);
    SimcamPreparation preparation{};
    simcamLastPreparation(&preparation);
    EXPECT_EQ(preparation.numImages, count);
    EXPECT_EQ(preparation.bytesWritten, std::size_t{1280} * 960 * static_cast<std::size_t>(count) * 4);
  }
}

TEST(CaptureSequenceTest, IgnoresAFailingRegisterRead) {
  // The register read is the one unchecked step: model 11 then streams its
  // full resolution instead of ending the process.
  ScopedEnvironment env{{"SIMCAM_MODEL", "11"}, {"SIMCAM_REGISTER_1F28", "2"},
                        {"SIMCAM_FAIL", "flycaptureGetCameraRegister"}};
  const brimlet::RectifiedFrame frame = captureRectifiedFrame(240, 320);
  SimcamStreaming streaming{};
  simcamLastStreaming(&streaming);
  EXPECT_EQ(streaming.width, 1024u);
  EXPECT_EQ(streaming.height, 768u);
}

TEST(CaptureSessionTest, KeepsTheCameraOpenAcrossGrabs) {
  ScopedEnvironment env{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_FAIL", nullptr}, {"SIMCAM_SCENE", nullptr}};
  const brimlet::RectifiedFrame single = captureRectifiedFrame(120, 160);
  const std::vector<unsigned char> expected(single.packedPixels(), single.packedPixels() + 4 * single.pixelCount());

  brimlet::CaptureSession session(FailurePolicy::returnFailure);
  ASSERT_FALSE(session.bringUp(120, 160));
  for (int grab = 0; grab < 3; ++grab) {
    ASSERT_FALSE(session.grab()) << grab;
    const TriclopsPackedColorImage& image = session.colorImage();
    ASSERT_EQ(image.nrows, 120);
    ASSERT_EQ(image.ncols, 160);
    const auto* pixels = reinterpret_cast<const unsigned char*>(image.data);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels)) << "grab " << grab;
  }
  ASSERT_FALSE(session.closeCamera());
  brimlet::RectifiedFrame last = session.takeFrame();
  EXPECT_TRUE(last.holdsPixels());
  EXPECT_EQ(last.pixelCount(), expected.size() / 4);
  EXPECT_FALSE(last.release());
}

TEST(CaptureSessionTest, AReturnedFailureNamesTheStepAndTheLibrarysText) {
  // Every step a library operation can fail, under returnFailure: nothing is
  // printed, the process goes on, and the session's end releases what the
  // capture had opened (LeakSanitizer and valgrind watch that).
  for (const brimlet::StepRow& step : brimlet::stepRows) {
    if (*step.operation == '\0') {
      continue;
    }
    ScopedEnvironment env{{"SIMCAM_FAIL", step.operation}, {"SIMCAM_MODEL", "12"}, {"SIMCAM_SCENE", nullptr}};
    brimlet::CaptureOutcome outcome = brimlet::captureRectifiedFrame(120, 160, FailurePolicy::returnFailure);
    brimlet::StepResult failure = outcome.failure;
    if (!failure) {
      // The stereo context's release is the frame's own step.
      EXPECT_TRUE(outcome.frame.holdsPixels()) << step.operation;
      failure = outcome.frame.release();
    } else {
      EXPECT_FALSE(outcome.frame.holdsPixels()) << step.operation;
    }
    ASSERT_TRUE(failure) << step.operation;
    EXPECT_STREQ(failure->label, step.label);
    EXPECT_STREQ(failure->errorText, "failure injected through SIMCAM_FAIL") << step.operation;
  }
}

TEST(CaptureSessionTest, AnUnknownModelIsReturnedBeforeStreaming) {
  ScopedEnvironment env{{"SIMCAM_MODEL", "13"}, {"SIMCAM_FAIL", nullptr}};
  brimlet::CaptureSession session(FailurePolicy::returnFailure);
  const brimlet::StepResult failure = session.bringUp(240, 320);
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->label, brimlet::stepLabel::checkCameraModel);
  EXPECT_STREQ(failure->errorText, triclopsErrorToString(TriclopsErrorInvalidCamera));
}

TEST(RowBufferBytesTest, IsColsTimesRowsTimesImagesTimesFour) {
  struct Case {
    int32_t cols, rows, images;
    std::size_t bytes;
  };
  const Case cases[] = {
      {1280, 960, 2, std::size_t{1280} * 960 * 2 * 4},
      {1280, 960, 3, std::size_t{1280} * 960 * 3 * 4},
      {640, 480, 2, std::size_t{640} * 480 * 2 * 4},
      {0, 960, 2, 0},
      {1280, -1, 2, 0},
      {1280, 960, 0, 0},
  };
  for (const Case& c : cases) {
    FlyCaptureImage image{};
    image.iCols = c.cols;
    image.iRows = c.rows;
    image.iNumImages = c.images;
    image.iRowInc = c.cols * c.images;
    EXPECT_EQ(brimlet::rowBufferBytes(image), c.bytes) << c.cols << " x " << c.rows << " x " << c.images;
  }
}

}  // namespace
