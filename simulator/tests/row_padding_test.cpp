// SIMCAM_ROW_PADDING: a camera that pads its raw rows reports the longer row
// increment, fills the padding with a pattern, and prepares (and so
// rectifies) to exactly what the same camera without padding gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

using simtest::PipelineOptions;
using simtest::PipelineResult;
using simtest::SimcamTest;

// One table row: bytes is the SIMCAM_ROW_PADDING text, also read with atoi for the expected
// increment; type and images go to SIMCAM_TYPE and SIMCAM_IMAGES; PrintTo names each case by what.
struct Padding {
  const char* what;
  const char* bytes;
  const char* type;
  const char* images;
  int32_t pixelFormat;
  friend void PrintTo(const Padding& row, std::ostream* out) { *out << row.what; }
};

class PaddedRows : public SimcamTest, public ::testing::WithParamInterface<Padding> {};

// The same options run twice in one folder, first before and then after the padding is set, so
// only the second run pads its rows.
TEST_P(PaddedRows, LengthenTheRowIncrementAndChangeNoPreparedOrRectifiedByte) {
  const Padding& c = GetParam();
  env_.set("SIMCAM_TYPE", c.type);
  env_.set("SIMCAM_IMAGES", c.images);
  PipelineOptions options;
  options.pixelFormat = c.pixelFormat;
  const PipelineResult plain = simtest::runPipeline(options, tmp_.path());
  env_.set("SIMCAM_ROW_PADDING", c.bytes);
  const PipelineResult padded = simtest::runPipeline(options, tmp_.path());
  ASSERT_TRUE(plain.allSucceeded());
  ASSERT_TRUE(padded.allSucceeded());

  const int padding = std::atoi(c.bytes);
  // Unpadded rows hold one byte per pixel per image, so cols times images is both the plain row
  // increment and the pixel part of each padded row.
  const auto pixelBytes = static_cast<size_t>(plain.grabbed.iRowInc);
  ASSERT_EQ(pixelBytes, static_cast<size_t>(plain.grabbed.iCols) * static_cast<size_t>(plain.grabbed.iNumImages));
  ASSERT_EQ(padded.grabbed.iRowInc, plain.grabbed.iRowInc + padding);
  const auto rowInc = static_cast<size_t>(padded.grabbed.iRowInc);
  size_t wrongPixels = 0;
  size_t wrongPadding = 0;
  // Each row is read at its own stride in each frame: with one byte of padding, 1280 columns and
  // two images, row 1 starts at byte 2561 padded and 2560 plain.
  for (size_t row = 0; row < static_cast<size_t>(padded.grabbed.iRows); ++row) {
    for (size_t b = 0; b < pixelBytes; ++b) {
      wrongPixels += padded.raw[row * rowInc + b] != plain.raw[row * pixelBytes + b];
    }
    // The padding pattern restarts on every row as 255, 0, 255, 0 and so on.
    for (size_t b = 0; b < static_cast<size_t>(padding); ++b) {
      wrongPadding += padded.raw[row * rowInc + pixelBytes + b] != (b % 2 == 0 ? 255 : 0);
    }
  }
  EXPECT_EQ(wrongPixels, 0u);
  EXPECT_EQ(wrongPadding, 0u);

  // The prepared rows know nothing of the padding.
  EXPECT_EQ(padded.prepared.iRowInc, plain.prepared.iRowInc);
  // Equal prepared buffers also mean the rectified frames should match, which the next line checks
  // on its own.
  EXPECT_TRUE(padded.buffer == plain.buffer) << "the prepared frame differs";
  EXPECT_TRUE(padded.rectified.pixels == plain.rectified.pixels) << "the rectified frame differs";
}

// The table covers no padding, a single odd byte, an aligned 64, the upper bound 4096 that
// TheBoundsAreAccepted allows, and a mono camera with three images.
INSTANTIATE_TEST_SUITE_P(Table, PaddedRows,
                         ::testing::Values(Padding{"none", "0", "color", "2", FLYCAPTURE_PIXEL_FORMAT_RAW16},
                                           Padding{"one byte", "1", "color", "2", FLYCAPTURE_PIXEL_FORMAT_RAW16},
                                           Padding{"aligned", "64", "color", "3", FLYCAPTURE_PIXEL_FORMAT_RAW16},
                                           Padding{"largest", "4096", "color", "2", FLYCAPTURE_PIXEL_FORMAT_RAW16},
                                           Padding{"mono", "7", "mono", "3", FLYCAPTURE_PIXEL_FORMAT_MONO16}),
                         simtest::NameFromWhat());

// A 64 x 48 Bayer frame prepared twice: as grabbed and from a caller's copy.
struct SmallFrame {
  std::vector<uint8_t> fromGrab;
  std::vector<uint8_t> fromCopy;
};

// Each call opens its own context, streams 64 x 48 Bayer, grabs one frame and prepares it twice;
// stop and destroy run even when the grab fails, leaving both vectors empty.
SmallFrame prepareSmallFrame(bool scribbleOverPadding) {
  SmallFrame out;
  FlyCaptureContext camera = nullptr;
  EXPECT_EQ(flycaptureCreateContext(&camera), 0);
  EXPECT_EQ(flycaptureInitialize(camera, 0), 0);
  EXPECT_EQ(flycaptureStartCustomImage(camera, 3, 0, 0, 64, 48, 100.0f, FLYCAPTURE_PIXEL_FORMAT_RAW16), 0);
  FlyCaptureImage frame{};
  if (flycaptureGrabImage2(camera, &frame) == 0) {
    const auto rowInc = static_cast<size_t>(frame.iRowInc);
    // The copy spans whole row increments, padding included, so it is laid out like the grabbed
    // frame.
    std::vector<uint8_t> copy(frame.pData, frame.pData + rowInc * 48);
    if (scribbleOverPadding) {
      for (size_t row = 0; row < 48; ++row) {
        // Bytes past 128 (64 columns times two images) are padding; filling them with 0x80 makes
        // any read of them change the prepared result.
        for (size_t b = 64 * 2; b < rowInc; ++b) copy[row * rowInc + b] = 0x80;
      }
    }
    auto prepare = [&](unsigned char* raw) {
      FlyCaptureImage image = frame;
      image.pData = raw;
      // Four bytes per pixel for two 64 x 48 images.
      std::vector<uint8_t> buffer(64 * 48 * 2 * 4, 0);
      FlyCaptureImage prepared{};
      prepared.pData = buffer.data();
      EXPECT_EQ(flycapturePrepareStereoImage(camera, image, nullptr, &prepared), 0);
      return buffer;
    };
    out.fromGrab = prepare(frame.pData);
    out.fromCopy = prepare(copy.data());
  } else {
    ADD_FAILURE() << "no frame grabbed";
  }
  EXPECT_EQ(flycaptureStop(camera), 0);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  return out;
}

class PaddedCopies : public SimcamTest {};

TEST_F(PaddedCopies, AreReadAtTheirRowIncrementAndTheirPaddingIsNeverRead) {
  // The plain frame is taken before the padding is set, so it is the reference for both padded
  // results.
  const SmallFrame plain = prepareSmallFrame(false);
  env_.set("SIMCAM_ROW_PADDING", "5");
  const SmallFrame padded = prepareSmallFrame(true);
  ASSERT_FALSE(plain.fromGrab.empty());
  EXPECT_TRUE(padded.fromGrab == plain.fromGrab) << "the grabbed frame prepares differently";
  EXPECT_TRUE(padded.fromCopy == plain.fromGrab) << "a copy prepares differently";
}

class RowPaddingSetting : public SimcamTest {};

// Bad values are in environment_test's table.
TEST_F(RowPaddingSetting, TheBoundsAreAccepted) {
  // Leading zeros must still parse to the upper bound.
  for (const char* bytes : {"0", "4096", "0004096"}) {
    env_.set("SIMCAM_ROW_PADDING", bytes);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    EXPECT_EQ(flycaptureInitialize(camera, 0), 0) << bytes;
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  }
}

}  // namespace
