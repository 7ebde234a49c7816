// The camera and rectifier sequence against the simulated camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <string>
#include <utility>

#include <simcam_query.h>
#include <triclops.h>

#include "capture/capture_session.h"
#include "capture/step_labels.h"
#include "capture/streaming_geometry.h"
#include "scoped_environment.h"

namespace {

// The one-shot sequence with every failure handed back: bring up, grab,
// close the camera, then copy the frame and destroy the stereo context.
struct CapturedFrame {
  // Empty when every step succeeded; otherwise it holds the first failing step, and every later
  // step is skipped.
  brimlet::StepResult failure;
  int rows = 0;
  int cols = 0;
  // Four bytes per rectified pixel, copied out of the session's frame so they outlive the session.
  std::vector<unsigned char> pixels;
};

// Each step runs only when all earlier ones succeeded. The camera is closed before the pixels are
// copied, so the copy shows that the rectified frame survives closing the camera. The stereo
// context is destroyed only after the copy.
CapturedFrame captureFrame(int rows, int cols) {
  brimlet::CaptureSession session;
  CapturedFrame captured;
  captured.failure = session.bringUp(rows, cols);
  // Value-initialised so the frame fields read as zero when the grab is skipped.
  brimlet::GrabResult grabbed{};
  if (!captured.failure) {
    grabbed = session.grab();
    captured.failure = grabbed.failure;
  }
  if (!captured.failure) {
    captured.failure = session.closeCamera();
  }
  if (!captured.failure) {
    captured.rows = grabbed.frame.rows;
    captured.cols = grabbed.frame.cols;
    // The rectified frame holds 4 * pixelCount bytes: 240 x 320 rows and cols give 307200 bytes.
    captured.pixels.assign(grabbed.frame.packedPixels, grabbed.frame.packedPixels + 4 * grabbed.frame.pixelCount());
    captured.failure = session.destroyStereoContext();
  }
  return captured;
}

// One camera setup (model, type, register 0x1F28 value) and the streaming width, height and pixel
// format the capture must start with.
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

  EXPECT_FALSE(captureFrame(240, 320).failure);
  SimcamStreaming streaming{};
  // Reads what the simulated camera recorded about the last streaming start.
  simcamLastStreaming(&streaming);

  ASSERT_TRUE(streaming.started);
  // Mode 3 at offset 0,0 with bandwidth 100 is the same for every model; only size and pixel
  // format vary.
  EXPECT_EQ(streaming.mode, 3u);
  EXPECT_EQ(streaming.left, 0u);
  EXPECT_EQ(streaming.top, 0u);
  EXPECT_EQ(streaming.width, c.width);
  EXPECT_EQ(streaming.height, c.height);
  EXPECT_EQ(streaming.bandwidth, 100.0f);
  EXPECT_EQ(streaming.pixelFormat, c.pixelFormat);
}

// Model 11 streams 640x480 only when bit 1 (value 2) of the register is set. So 0, 1 and
// 0xFFFFFFFD, which is every bit but bit 1, give 1024x768, while 2 and 0x3 give 640x480. Colour
// streams format 1024 and mono streams format 32.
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

// The size is given rows first: 240 rows by 320 cols, not the other way round.
TEST(CaptureSequenceTest, RectifiesToTheRequestedSizeRowsFirst) {
  ScopedEnvironment env{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_FAIL", nullptr}, {"SIMCAM_SCENE", nullptr}};
  for (const auto& [rows, cols] : {std::pair{240, 320}, std::pair{120, 160}}) {
    const CapturedFrame frame = captureFrame(rows, cols);
    ASSERT_FALSE(frame.failure);
    EXPECT_EQ(frame.rows, rows);
    EXPECT_EQ(frame.cols, cols);
    // Four bytes per pixel: 240 * 320 * 4 = 307200.
    EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(4 * rows * cols));
  }
}

// The prepared buffer covers the full streamed frame, not the rectified size. With 2 images that
// is 1280 * 960 * 2 * 4 = 9830400 bytes, even for a 120x160 capture.
TEST(CaptureSequenceTest, PreparesEveryImageOfTheFrameIntoTheRowBuffer) {
  for (const auto& [images, count] : {std::pair{"2", 2}, std::pair{"3", 3}}) {
    ScopedEnvironment env{{"SIMCAM_MODEL", "12"}, {"SIMCAM_IMAGES", images}, {"SIMCAM_FAIL", nullptr}};
    ASSERT_FALSE(captureFrame(120, 160).failure);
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
  ASSERT_FALSE(captureFrame(240, 320).failure);
  SimcamStreaming streaming{};
  simcamLastStreaming(&streaming);
  // A failed register read leaves its value 0, so bit 1 counts as clear.
  EXPECT_EQ(streaming.width, 1024u);
  EXPECT_EQ(streaming.height, 768u);
}

// The session grabs repeatedly between one bringUp and one closeCamera. Every grab must give the
// same pixels as a one-shot capture, with strictly increasing time stamps.
TEST(CaptureSessionTest, KeepsTheCameraOpenAcrossGrabs) {
  ScopedEnvironment env{{"SIMCAM_MODEL", nullptr}, {"SIMCAM_FAIL", nullptr}, {"SIMCAM_SCENE", nullptr}};
  const CapturedFrame single = captureFrame(120, 160);
  ASSERT_FALSE(single.failure);

  brimlet::CaptureSession session;
  ASSERT_FALSE(session.bringUp(120, 160));
  // The streaming size is the camera's full frame, independent of the 120x160 rectified size.
  EXPECT_EQ(session.streamingRows(), 960);
  EXPECT_EQ(session.streamingCols(), 1280);
  uint64_t previousStamp = 0;
  for (int grab = 0; grab < 3; ++grab) {
    const brimlet::GrabResult grabbed = session.grab();
    ASSERT_FALSE(grabbed.failure) << grab;
    ASSERT_EQ(grabbed.frame.rows, 120);
    ASSERT_EQ(grabbed.frame.cols, 160);
    // Compares the 4 * 120 * 160 bytes the one-shot capture copied.
    EXPECT_TRUE(std::equal(single.pixels.begin(), single.pixels.end(), grabbed.frame.packedPixels)) << "grab " << grab;
    EXPECT_GT(grabbed.frame.timestampMicros, previousStamp) << "grab " << grab;
    previousStamp = grabbed.frame.timestampMicros;
  }
  ASSERT_FALSE(session.closeCamera());
  EXPECT_FALSE(session.destroyStereoContext());
  // A second destroy must still report no failure.
  EXPECT_FALSE(session.destroyStereoContext()) << "destroyed once; nothing left to destroy";
}

TEST(CaptureSessionTest, EveryFailureIsHandedBackWithItsLabelAndTheLibrarysText) {
  // Every step a library operation can fail: nothing is printed, the process
  // goes on, and the session's end releases what the capture had opened
  // (LeakSanitizer and valgrind watch that).
  for (const brimlet::StepRow& step : brimlet::stepRows) {
    // A row with an empty operation names no library call that SIMCAM_FAIL could make fail.
    if (*step.operation == '\0') {
      continue;
    }
    ScopedEnvironment env{{"SIMCAM_FAIL", step.operation}, {"SIMCAM_MODEL", "12"}, {"SIMCAM_SCENE", nullptr}};
    // Model 12 passes the model check, so every step can be reached.
    const brimlet::StepResult failure = captureFrame(120, 160).failure;
    ASSERT_TRUE(failure) << step.operation;
    EXPECT_STREQ(failure->label, step.label);
    EXPECT_STREQ(failure->errorText, "failure injected through SIMCAM_FAIL") << step.operation;
  }
}

// Model 13 has no streaming geometry. bringUp therefore fails at the model check with the stereo
// library's invalid-camera text, and the streaming size stays 0.
TEST(CaptureSessionTest, AnUnknownModelIsHandedBackBeforeStreaming) {
  ScopedEnvironment env{{"SIMCAM_MODEL", "13"}, {"SIMCAM_FAIL", nullptr}};
  brimlet::CaptureSession session;
  const brimlet::StepResult failure = session.bringUp(240, 320);
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->label, brimlet::stepLabel::checkCameraModel);
  EXPECT_STREQ(failure->errorText, triclopsErrorToString(TriclopsErrorInvalidCamera));
  EXPECT_EQ(session.streamingRows(), 0);
}

TEST(StreamingGeometryTest, TheLargestSizeIsTheLargestModels) {
  // The stream's early size check relies on these bounding every model.
  for (int model : {11, 12}) {
    for (uint32_t reg : {0u, brimlet::halfResolutionStrap}) {
      const auto geometry = brimlet::streamingGeometry(model, FLYCAPTURE_CAMERA_TYPE_COLOR, reg);
      ASSERT_TRUE(geometry) << model;
      EXPECT_LE(geometry->height, brimlet::largestStreamingHeight());
      EXPECT_LE(geometry->width, brimlet::largestStreamingWidth());
    }
  }
  EXPECT_EQ(brimlet::largestStreamingHeight(), 960);
  EXPECT_EQ(brimlet::largestStreamingWidth(), 1280);
  // Model 13 has no geometry, and of the two models only 11 reads the register.
  EXPECT_FALSE(brimlet::streamingGeometry(13, FLYCAPTURE_CAMERA_TYPE_COLOR, 0));
  EXPECT_FALSE(brimlet::readsStereoModeRegister(12));
  EXPECT_TRUE(brimlet::readsStereoModeRegister(11));
}

// Any zero or negative dimension gives 0 bytes; otherwise cols * rows * images * 4, for example
// 640 * 480 * 2 * 4 = 2457600.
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
    EXPECT_EQ(brimlet::rowBufferBytes(c.cols, c.rows, c.images), c.bytes)
        << c.cols << " x " << c.rows << " x " << c.images;
  }
}

}  // namespace
