// A stereo scene (SIMCAM_SCENE with SIMCAM_SCENE_RIGHT): each sensor sees
// its own view through its own lens, and rectifying camera 0 and camera 1
// gives the two views back at the rectified size; the rectified geometry;
// both rectified views valid at once; and the one-line failures of a bad
// pair.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "flycapture_errors.h"
#include "simcam/files.h"
#include "simcam/lens.h"
#include "simcam/ppm.h"
#include "simcam/sampling.h"
#include "support.h"
#include "triclops_errors.h"

namespace {

namespace fc = simcam::fc;
namespace tc = simcam::tc;
using simtest::SimcamTest;

constexpr double kPi = 3.14159265358979323846;

// Smooth colour waves with features of 10 to 40 pixels, different in every
// channel, seen `shift` pixels further right (a right view sees the scene
// moved left).
simcam::RgbImage texture(int width, int height, int shift) {
  simcam::RgbImage image;
  image.width = width;
  image.height = height;
  // Pixels are interleaved RGB, three bytes each, row after row; the sizes are widened to size_t
  // before multiplying so the byte count is not an int product.
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Sampling the pattern at x + shift is what moves the scene: with shift 24, pixel 0 of the
      // right view holds what the left view shows at pixel 24.
      const double u = x + shift;
      const double v = y;
      // Each channel is 128 plus waves whose amplitudes add up to at most 110, so every value lies
      // between 18 and 238 before rounding.
      const double channel[3] = {
          128 + 60 * std::sin(2 * kPi * u / 37) + 50 * std::sin(2 * kPi * (u + v) / 23),
          128 + 70 * std::sin(2 * kPi * v / 29 + 1) + 40 * std::cos(2 * kPi * (u - v) / 41),
          128 + 55 * std::cos(2 * kPi * u / 19) * std::sin(2 * kPi * v / 31) + 45 * std::sin(2 * kPi * u / 61),
      };
      // Byte offset of pixel (x, y) is (y * width + x) * 3; for example, (2, 1) in a 640-wide
      // image starts at byte 1926.
      uint8_t* out = image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::lround(std::clamp(channel[c], 0.0, 255.0)));
    }
  }
  return image;
}

void writePpm(const std::string& path, const simcam::RgbImage& image) {
  // The PPM header followed by the raw RGB bytes in the same row order as `pixels` is the whole
  // file a scene variable is pointed at.
  simtest::writeFile(path, simcam::ppmHeader(image.width, image.height) +
                               std::string(image.pixels.begin(), image.pixels.end()));
}

struct Difference {
  // Largest absolute difference of any single channel byte; `mean` averages the same differences
  // over all three channels of the compared pixels.
  int largest = 0;
  double mean = 0.0;
  double seen = 0.0;  // fraction of the pixels compared
};

// Whether sensor `camera` (of a width x height stream) sees the rectified
// pixel (x, y) of a rows x cols image, with room for the bilinear taps and
// the demosaicing around it.  Near the corners a barrel lens bends the
// rectified image's edge outside the sensor, where the sensor's edge pixels
// are repeated instead.
bool seenBySensor(int camera, int x, int y, int rows, int cols, int width, int height) {
  // The rectified pixel is turned into a normalised coordinate, bent through the sensor's own
  // lens, then turned back into a raw sensor pixel position.
  const simcam::Point raw =
      simcam::distort(simcam::builtinLens(12, camera),
                      {simcam::normalisedCoordinate(x, cols), simcam::normalisedCoordinate(y, rows)});
  const double rawX = simcam::pixelCoordinate(raw.x, width);
  const double rawY = simcam::pixelCoordinate(raw.y, height);
  // A margin of two pixels on each side keeps every tap inside the sensor; for a 1280-wide sensor
  // rawX must lie within 2 to 1277.
  return rawX >= 2 && rawX <= width - 3 && rawY >= 2 && rawY <= height - 3;
}

// How far a rectified image of sensor `camera` is from `view` resized
// straight to its size (bilinear, pixel centres matched), over every
// channel of every pixel the sensor sees.
Difference differenceFromView(const simtest::Rectified& rectified, int camera, const simcam::RgbImage& view,
                              bool grey) {
  Difference d;
  double sum = 0.0;
  size_t compared = 0;
  // Bytes per row of the view, which makeTap needs to step between rows.
  const size_t row = static_cast<size_t>(view.width) * 3;
  for (int y = 0; y < rectified.rows; ++y) {
    for (int x = 0; x < rectified.cols; ++x) {
      // Pixels the sensor cannot see are skipped entirely, so they count toward neither the errors
      // nor `seen`.
      if (!seenBySensor(camera, x, y, rectified.rows, rectified.cols, 1280, 960)) continue;
      ++compared;
      // Pixel centres are matched: halving 640 to 320 columns maps rectified x = 0 to 0.5 * 2 -
      // 0.5 = 0.5, halfway between view pixels 0 and 1.
      const simcam::Tap tap = simcam::makeTap((x + 0.5) * view.width / rectified.cols - 0.5,
                                              (y + 0.5) * view.height / rectified.rows - 0.5, view.width,
                                              view.height, 3, row);
      uint8_t want[3];
      for (size_t c = 0; c < 3; ++c) want[c] = simcam::sample(view.pixels.data(), tap, c);
      // A grey rectified image is compared against the luma of the resized colour, the same value
      // in all three channels.
      if (grey) want[0] = want[1] = want[2] = simcam::luma(want[0], want[1], want[2]);
      const uint8_t* got = rectified.at(x, y);  // blue, green, red
      for (size_t c = 0; c < 3; ++c) {
        // The rectified pixel holds blue, green, red, so view channel c (red first) pairs with
        // byte 2 - c.
        const int error = std::abs(static_cast<int>(got[2 - c]) - static_cast<int>(want[c]));
        d.largest = std::max(d.largest, error);
        sum += error;
      }
    }
  }
  // With no pixel compared this is 0 / 0, a NaN mean, and the test's check on `seen` then fails as
  // well.
  d.mean = sum / (3.0 * static_cast<double>(compared));
  // Fraction of the whole rectified image; at 240 x 320 the denominator is 76800 pixels.
  d.seen = static_cast<double>(compared) / (static_cast<double>(rectified.rows) * rectified.cols);
  return d;
}

class StereoPair : public SimcamTest {
 protected:
  // Must run before a camera context is created, because contexts read SIMCAM_SCENE and
  // SIMCAM_SCENE_RIGHT when they are made.
  void usePair(int width, int height, int shift) {
    left_ = texture(width, height, 0);
    // The right view samples the pattern `shift` pixels further on, so its content appears moved
    // left by that amount.
    right_ = texture(width, height, shift);
    writePpm(tmp_.file("left.ppm"), left_);
    writePpm(tmp_.file("right.ppm"), right_);
    env_.set("SIMCAM_SCENE", tmp_.file("left.ppm"));
    env_.set("SIMCAM_SCENE_RIGHT", tmp_.file("right.ppm"));
  }
  simcam::RgbImage left_;
  simcam::RgbImage right_;
};

struct Resampling {
  const char* what;
  const char* type;
  const char* images;
  // FLYCAPTURE_PIXEL_FORMAT_MONO16 makes the comparison grey; the other rows use RAW16 and compare
  // colour.
  int32_t pixelFormat;
  // Rectified size passed to the pipeline and to every further rectification.
  int32_t rows, cols;
  int largest;    // bounds a little above what was measured (see the README)
  // Upper bound on Difference::mean; a wrong view must exceed five times this.
  double mean;
  // Lets googletest print a row by its description rather than as raw bytes.
  friend void PrintTo(const Resampling& row, std::ostream* out) { *out << row.what; }
};

class PairResampling : public StereoPair, public ::testing::WithParamInterface<Resampling> {};

TEST_P(PairResampling, RectifiedCamerasGiveBackTheirViewsResized) {
  const Resampling& c = GetParam();
  // A 640 x 480 pair with the right view shifted by 24 pixels.
  usePair(640, 480, 24);
  env_.set("SIMCAM_TYPE", c.type);
  env_.set("SIMCAM_IMAGES", c.images);
  simtest::PipelineOptions options;
  options.pixelFormat = c.pixelFormat;
  options.rectRows = c.rows;
  options.rectCols = c.cols;
  const simtest::PipelineResult result = simtest::runPipeline(options, tmp_.path());
  ASSERT_TRUE(result.allSucceeded());
  const bool grey = c.pixelFormat == FLYCAPTURE_PIXEL_FORMAT_MONO16;
  std::vector<uint8_t> buffer = result.buffer;
  // The sensor count is the first character of SIMCAM_IMAGES: "3" gives '3' - '0' = 3 cameras to
  // check.
  const int images = c.images[0] - '0';
  for (int camera = 0; camera < images; ++camera) {
    // Camera 0 reuses the pipeline's own rectified image; every other camera is rectified anew
    // from the same calibration, prepared frame and rectified size.
    const simtest::Rectified rectified =
        camera == 0 ? result.rectified
                    : simtest::rectify(result.calibration, result.prepared, buffer, camera, c.rows, c.cols);
    ASSERT_EQ(rectified.code, TriclopsErrorOk);
    // A pair gives two viewpoints: sensors 1 and 2 both see the right view.
    const simcam::RgbImage& view = camera == 0 ? left_ : right_;
    const Difference own = differenceFromView(rectified, camera, view, grey);
    // The same measure against the wrong view must be large, or passing the bounds would prove
    // nothing.
    const Difference other = differenceFromView(rectified, camera, camera == 0 ? right_ : left_, grey);
    std::printf("[ measured ] %s, camera %d: largest %d, mean %.3f over %.1f %% of the pixels "
                "(the other view: mean %.3f)\n",
                c.what, camera, own.largest, own.mean, 100.0 * own.seen, other.mean);
    // More than 90 % of the rectified pixels must be inside the sensor, so the bounds cover most
    // of the image.
    EXPECT_GT(own.seen, 0.9);
    EXPECT_LE(own.largest, c.largest) << "camera " << camera;
    EXPECT_LE(own.mean, c.mean) << "camera " << camera;
    // The views differ enough that the wrong one could never pass.
    EXPECT_GT(other.mean, 5 * c.mean) << "camera " << camera;
  }
}

// Each row gives the scene kind, the sensor count, the pixel format, the rectified size and the
// error bounds; the full-size colour row allows the widest errors.
INSTANTIATE_TEST_SUITE_P(
    Table, PairResampling,
    ::testing::Values(Resampling{"colour Bayer to 240 x 320", "color", "2", FLYCAPTURE_PIXEL_FORMAT_RAW16, 240, 320,
                                 3, 0.5},
                      Resampling{"colour Bayer to 480 x 640", "color", "2", FLYCAPTURE_PIXEL_FORMAT_RAW16, 480, 640,
                                 5, 0.8},
                      Resampling{"grey to 240 x 320", "mono", "2", FLYCAPTURE_PIXEL_FORMAT_MONO16, 240, 320, 3, 0.5},
                      Resampling{"three sensors", "color", "3", FLYCAPTURE_PIXEL_FORMAT_RAW16, 240, 320, 3, 0.5}),
    simtest::NameFromWhat());

// One rectifier, camera 0 then camera 1 of the same frame: camera 0's
// pixels are untouched by camera 1's rectification.
TEST_F(StereoPair, BothRectifiedViewsAreValidAtOnce) {
  // A small 320 x 240 pair with a 16-pixel shift, rectified at 240 x 320 below.
  usePair(320, 240, 16);
  const simtest::PipelineResult result = simtest::runPipeline({}, tmp_.path());
  ASSERT_TRUE(result.allSucceeded());
  // The calibration text goes into a file in the test folder, since the stereo context is made
  // from a path.
  const auto file = simcam::PrivateFile::create(result.calibration, tmp_.path());
  ASSERT_NE(file, nullptr);
  TriclopsContext stereo = nullptr;
  ASSERT_EQ(triclopsGetDefaultContextFromFile(&stereo, file->path().c_str()), TriclopsErrorOk);
  ASSERT_EQ(triclopsSetResolution(stereo, 240, 320), TriclopsErrorOk);
  std::vector<uint8_t> buffer = result.buffer;
  TriclopsInput input{};
  ASSERT_EQ(triclopsBuildPackedTriclopsInput(result.prepared.iCols, result.prepared.iRows,
                                             result.prepared.iRowInc * 4, 0, 0, buffer.data(), &input),
            TriclopsErrorOk);
  TriclopsPackedColorImage views[2]{};
  ASSERT_EQ(triclopsRectifyPackedColorImage(stereo, 0, &input, &views[0]), TriclopsErrorOk);
  // The copy is taken before camera 1 is rectified, so any overwrite of camera 0's buffer would
  // show; each packed pixel is four bytes.
  const std::vector<uint8_t> leftCopy(reinterpret_cast<const uint8_t*>(views[0].data),
                                      reinterpret_cast<const uint8_t*>(views[0].data) + 240 * 320 * 4);
  ASSERT_EQ(triclopsRectifyPackedColorImage(stereo, 1, &input, &views[1]), TriclopsErrorOk);
  EXPECT_NE(views[0].data, views[1].data);
  EXPECT_TRUE(std::equal(leftCopy.begin(), leftCopy.end(), reinterpret_cast<const uint8_t*>(views[0].data)));
  // The first rectification by hand matches what the pipeline produced for camera 0.
  EXPECT_EQ(leftCopy, result.rectified.pixels);
  // Rectifying camera 0 again reuses its own buffer, and camera 1's stays.
  TriclopsPackedColorImage again{};
  ASSERT_EQ(triclopsRectifyPackedColorImage(stereo, 0, &input, &again), TriclopsErrorOk);
  // Camera 0 gets back the same buffer pointer it had before.
  EXPECT_EQ(again.data, views[0].data);
  // Camera 1's buffer still holds its own view, which differs from camera 0's.
  EXPECT_NE(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(views[1].data),
                                 reinterpret_cast<const uint8_t*>(views[1].data) + 240 * 320 * 4),
            leftCopy);
  EXPECT_EQ(triclopsDestroyContext(stereo), TriclopsErrorOk);
}

TEST_F(StereoPair, GeometryFollowsTheResolutionAndTheCalibration) {
  for (const char* images : {"2", "3"}) {
    env_.set("SIMCAM_IMAGES", images);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
    char* path = nullptr;
    ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &path), 0);
    TriclopsContext stereo = nullptr;
    ASSERT_EQ(triclopsGetDefaultContextFromFile(&stereo, path), TriclopsErrorOk);
    // Clears the record so that index 0 below is the first geometry call.
    simcamResetRecord();
    float focal = -1.0f, baseline = -1.0f;
    // Before a resolution is set the call fails and leaves both outputs at their -1 sentinels.
    EXPECT_EQ(triclopsGetRectifiedGeometry(stereo, &focal, &baseline), tc::kResolutionNotSet);
    EXPECT_EQ(focal, -1.0f);
    EXPECT_EQ(baseline, -1.0f);
    EXPECT_EQ(triclopsGetRectifiedGeometry(stereo, nullptr, &baseline), tc::kNullPointer);
    EXPECT_EQ(triclopsGetRectifiedGeometry(stereo, &focal, nullptr), tc::kNullPointer);
    // The focal length is half the column count in every case: 320 gives 160, 640 gives 320, 9
    // gives 4.5.
    for (const auto& [rows, cols, expected] : {std::tuple{240, 320, 160.0f}, {480, 640, 320.0f}, {7, 9, 4.5f}}) {
      ASSERT_EQ(triclopsSetResolution(stereo, rows, cols), TriclopsErrorOk);
      ASSERT_EQ(triclopsGetRectifiedGeometry(stereo, &focal, &baseline), TriclopsErrorOk);
      EXPECT_FLOAT_EQ(focal, expected);
      EXPECT_FLOAT_EQ(baseline, 0.12f);
    }
    SimcamCall call{};
    ASSERT_EQ(simcamRecordedCallAt(0, &call), 0);
    EXPECT_STREQ(call.operation, "triclopsGetRectifiedGeometry");
    EXPECT_STREQ(call.arguments, "stereo#1, focal, baseline");
    EXPECT_EQ(call.result, tc::kResolutionNotSet);
    // Record index 4 follows the failed query (0), the two null-pointer calls (1 and 2) and
    // setResolution(240, 320) (3), so it is the first successful query at 320 columns.
    ASSERT_EQ(simcamRecordedCallAt(4, &call), 0);
    EXPECT_STREQ(call.arguments, "stereo#1, focal, baseline -> 160 0.12");
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(triclopsDestroyContext(stereo), TriclopsErrorOk);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  }
  // The flat scene's disparity is the geometry's: 8 pixels at 320 columns for 2.4 m.
  const simtest::PipelineResult result = simtest::runPipeline({}, tmp_.path());
  ASSERT_TRUE(result.allSucceeded());
  // Depth is focal * baseline / disparity: 160 * 0.12 / 8 = 2.4 metres at 320 columns.
  EXPECT_FLOAT_EQ(result.focalLengthPixels * result.baselineMetres / 8.0f, 2.4f);
}

// Where the optical axis crosses the rectified images: the stand-in's own
// point off the centre, or SIMCAM_PRINCIPAL_POINT's, at every size.
TEST_F(StereoPair, PrincipalPointFollowsTheResolutionAndTheVariable) {
  struct Case {
    const char* value;  // SIMCAM_PRINCIPAL_POINT; "" is unset
    int rows, cols;
    float row, col;
  };
  // Unset, the point sits 3 rows below and 4 columns left of the centre at 240 x 320, and the
  // offset scales with the size: 6 and 8 at 480 x 640, 12 and 16 at full size. A set value f gives
  // f * size - 0.5, e.g. 0.25 * 240 - 0.5 = 59.5.
  const Case cases[] = {
      {"", 240, 320, 122.5f, 155.5f},  // below and left of the centre (119.5, 159.5)
      {"", 480, 640, 245.5f, 311.5f},
      {"", 960, 1280, 491.5f, 623.5f},
      {"0.5,0.5", 240, 320, 119.5f, 159.5f},
      {"0.25,0.75", 240, 320, 59.5f, 239.5f},
      {"0,1", 7, 9, -0.5f, 8.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.rows) + " x " + std::to_string(c.cols));
    env_.set("SIMCAM_PRINCIPAL_POINT", c.value);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
    char* path = nullptr;
    ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &path), 0);
    TriclopsContext stereo = nullptr;
    ASSERT_EQ(triclopsGetDefaultContextFromFile(&stereo, path), TriclopsErrorOk);
    // Read when the context is made: a later change does not reach it.
    env_.set("SIMCAM_PRINCIPAL_POINT", "nonsense");
    float row = -7.0f, col = -7.0f;
    // Refused until a resolution is set, with the outputs left at -7.
    EXPECT_EQ(triclopsGetRectifiedPrincipalPoint(stereo, &row, &col), tc::kResolutionNotSet);
    EXPECT_EQ(triclopsGetRectifiedPrincipalPoint(stereo, nullptr, &col), tc::kNullPointer);
    EXPECT_EQ(triclopsGetRectifiedPrincipalPoint(stereo, &row, nullptr), tc::kNullPointer);
    EXPECT_EQ(row, -7.0f);
    EXPECT_EQ(col, -7.0f);
    ASSERT_EQ(triclopsSetResolution(stereo, c.rows, c.cols), TriclopsErrorOk);
    // Reset after setResolution so record index 0 is the successful query.
    simcamResetRecord();
    ASSERT_EQ(triclopsGetRectifiedPrincipalPoint(stereo, &row, &col), TriclopsErrorOk);
    EXPECT_FLOAT_EQ(row, c.row);
    EXPECT_FLOAT_EQ(col, c.col);
    SimcamCall call{};
    ASSERT_EQ(simcamRecordedCallAt(0, &call), 0);
    EXPECT_STREQ(call.operation, "triclopsGetRectifiedPrincipalPoint");
    char expected[96];
    // %g writes 122.5 as "122.5" and -0.5 as "-0.5", matching the recorded text.
    std::snprintf(expected, sizeof expected, "stereo#1, row, col -> %g %g", static_cast<double>(c.row),
                  static_cast<double>(c.col));
    EXPECT_STREQ(call.arguments, expected);
    EXPECT_EQ(triclopsDestroyContext(stereo), TriclopsErrorOk);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
    // Leaves the variable unset for whatever runs after the loop.
    env_.unset("SIMCAM_PRINCIPAL_POINT");
  }
}

TEST_F(StereoPair, ABadPrincipalPointIsRefusedWithItsOwnText) {
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
  char* path = nullptr;
  ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &path), 0);
  // Each value breaks the accepted form differently: one number, a wrong separator, an empty half,
  // a value outside 0 to 1, a space, three parts, nan, a leading dot, an exponent.
  for (const char* value : {"0.5", "0.5;0.5", "0.5,", ",0.5", "1.01,0.5", "0.5,-0.1", "0.5, 0.5", "0.5,0.5,0.5",
                            "nan,0.5", "0.5,.5", "1e-1,0.5"}) {
    SCOPED_TRACE(value);
    env_.set("SIMCAM_PRINCIPAL_POINT", value);
    // Starts non-null (its own address), so the check below sees the failing call clear it.
    TriclopsContext stereo = reinterpret_cast<TriclopsContext>(&stereo);
    EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, path), tc::kPrincipalPointInvalid);
    EXPECT_EQ(stereo, nullptr);
  }
  // The error text names the variable that caused it.
  EXPECT_NE(std::string(triclopsErrorToString(tc::kPrincipalPointInvalid)).find("SIMCAM_PRINCIPAL_POINT"),
            std::string::npos);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

struct BadPair {
  const char* what;
  std::string left;   // "" unset; "@name" a file of the test's folder
  std::string right;
  FlyCaptureError code;
  std::string text;   // "@" stands for the test's folder
  friend void PrintTo(const BadPair& row, std::ostream* out) { *out << row.what; }
};

class BadPairs : public StereoPair, public ::testing::WithParamInterface<BadPair> {};

TEST_P(BadPairs, FailInitializeWithOneLineNamingPathAndReason) {
  const BadPair& c = GetParam();
  // A 64 x 48 pair; small.ppm below differs from it only in width.
  usePair(64, 48, 4);
  writePpm(tmp_.file("small.ppm"), texture(32, 48, 0));
  simtest::writeFile(tmp_.file("ascii.ppm"), "P3\n1 1\n255\n1 2 3\n");
  // The header promises 4 x 4 pixels, 48 bytes, but only 3 follow.
  simtest::writeFile(tmp_.file("short.ppm"), "P6\n4 4\n255\nabc");
  ASSERT_EQ(::mkfifo(tmp_.file("fifo.ppm").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(tmp_.file("folder.ppm").c_str(), 0700), 0);
  // "@name" becomes a file in the test folder; any other value, including "" for unset, is used as
  // given.
  auto resolve = [this](const std::string& value) {
    return value.empty() || value[0] != '@' ? value : tmp_.file(value.substr(1));
  };
  env_.set("SIMCAM_SCENE", resolve(c.left));
  env_.set("SIMCAM_SCENE_RIGHT", resolve(c.right));
  std::string text = c.text;
  // Only the first '@' is replaced, by the folder path plus a slash: "@small.ppm" becomes
  // "<folder>/small.ppm".
  if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, tmp_.path() + "/");

  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  EXPECT_EQ(flycaptureInitialize(camera, 0), c.code);
  // The text is looked up by code alone, so it must describe the failure just made.
  EXPECT_EQ(flycaptureErrorToString(c.code), text);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

// The newline row expects the newline shown as '?', keeping the message on one line.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPairs,
    ::testing::Values(
        BadPair{"left missing", "/nonexistent.ppm", "@right.ppm", fc::kSceneUnreadable,
                "SIMCAM_SCENE /nonexistent.ppm cannot be read: No such file or directory"},
        BadPair{"right missing", "@left.ppm", "/nonexistent.ppm", fc::kSceneRightUnreadable,
                "SIMCAM_SCENE_RIGHT /nonexistent.ppm cannot be read: No such file or directory"},
        BadPair{"right of another size", "@left.ppm", "@small.ppm", fc::kSceneRightSizeMismatch,
                "SIMCAM_SCENE_RIGHT @small.ppm is 32 x 48 pixels, not the 64 x 48 of SIMCAM_SCENE"},
        BadPair{"right a FIFO", "@left.ppm", "@fifo.ppm", fc::kSceneRightNotRegular,
                "SIMCAM_SCENE_RIGHT @fifo.ppm is not a regular file (a FIFO)"},
        BadPair{"right a folder", "@left.ppm", "@folder.ppm", fc::kSceneRightNotRegular,
                "SIMCAM_SCENE_RIGHT @folder.ppm is not a regular file (a folder)"},
        BadPair{"right no binary PPM", "@left.ppm", "@ascii.ppm", fc::kSceneRightMalformed,
                "SIMCAM_SCENE_RIGHT @ascii.ppm is not a binary PPM with maxval 255"},
        BadPair{"right truncated", "@left.ppm", "@short.ppm", fc::kSceneRightTruncated,
                "SIMCAM_SCENE_RIGHT @short.ppm is truncated (the file ends before its last pixel)"},
        BadPair{"left a folder", "@folder.ppm", "", fc::kSceneNotRegular,
                "SIMCAM_SCENE @folder.ppm is not a regular file (a folder)"},
        BadPair{"a newline in the path stays on one line", "/no\nsuch.ppm", "", fc::kSceneUnreadable,
                "SIMCAM_SCENE /no?such.ppm cannot be read: No such file or directory"},
        BadPair{"right without left", "", "@right.ppm", fc::kSceneRightWithoutScene,
                "SIMCAM_SCENE_RIGHT is set without SIMCAM_SCENE (a stereo pair needs both views)"}),
    simtest::NameFromWhat());

// The text naming a path is the failing thread's own, and stays as it was
// for the life of the process, like every error text.
TEST_F(StereoPair, TextsNamingAPathArePerThreadAndNeverRewritten) {
  // Sets the variable directly and returns the first failing code, or 0 if both calls succeed; the
  // context is destroyed either way.
  auto failWith = [](const std::string& path) {
    ::setenv("SIMCAM_SCENE", path.c_str(), 1);
    FlyCaptureContext camera = nullptr;
    FlyCaptureError code = flycaptureCreateContext(&camera);
    if (code == 0) code = flycaptureInitialize(camera, 0);
    flycaptureDestroyContext(camera);
    return code;
  };
  ASSERT_EQ(failWith("/nonexistent-1.ppm"), fc::kSceneUnreadable);
  // The pointer is kept across the next failure: texts are never rewritten, so it must still read
  // the first path.
  const char* first = flycaptureErrorToString(fc::kSceneUnreadable);
  ASSERT_EQ(failWith("/nonexistent-2.ppm"), fc::kSceneUnreadable);
  const char* second = flycaptureErrorToString(fc::kSceneUnreadable);
  EXPECT_STREQ(first, "SIMCAM_SCENE /nonexistent-1.ppm cannot be read: No such file or directory");
  EXPECT_STREQ(second, "SIMCAM_SCENE /nonexistent-2.ppm cannot be read: No such file or directory");

  // Contexts read the environment when created, so each thread's camera is
  // made here, one path per thread, and they fail together.
  constexpr int kThreads = 4;
  // Each context is created on this thread while the variable holds that thread's path, so no
  // thread changes the environment while others run.
  std::vector<FlyCaptureContext> cameras(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    ::setenv("SIMCAM_SCENE", ("/nonexistent-thread-" + std::to_string(i) + ".ppm").c_str(), 1);
    ASSERT_EQ(flycaptureCreateContext(&cameras[static_cast<size_t>(i)]), 0);
  }
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::string want =
          "SIMCAM_SCENE /nonexistent-thread-" + std::to_string(i) + ".ppm cannot be read: No such file or directory";
      // Two hundred rounds per thread give the four threads many chances to interleave their
      // failures.
      for (int round = 0; round < 200; ++round) {
        const FlyCaptureError code = flycaptureInitialize(cameras[static_cast<size_t>(i)], 0);
        // Each mismatch adds one, so a nonzero entry counts the rounds that read another thread's
        // text.
        wrong[static_cast<size_t>(i)] += want != flycaptureErrorToString(code);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (FlyCaptureContext c : cameras) EXPECT_EQ(flycaptureDestroyContext(c), 0);
  // Every thread always read its own path in the failure text.
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // Another thread's failures never reached this one's text.
  EXPECT_STREQ(flycaptureErrorToString(fc::kSceneUnreadable), second);
}

}  // namespace
