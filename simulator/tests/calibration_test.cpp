/*
 * Tests the lens models and the calibration files of the simulated camera. The built-in lenses
 * must invert exactly and differ from sensor to sensor. The calibration text the camera hands over
 * must sit in a file held only by this process and parse back to those lenses. The fallback
 * private folder must vanish after use or at process exit. The stereo side must refuse each
 * malformed calibration with its own code and a cleared context. Camera cases set env_ before
 * flycaptureCreateContext, then initialize the context, ask for the file and destroy the context
 * last.
 */
#include "simcam/calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "flycapture_errors.h"
#include "simcam/files.h"
#include "simcam/lens.h"
#include "support.h"
#include "triclops_errors.h"

namespace {

using simtest::SimcamTest;

// Steps of 0.25 are exact in binary, so each axis takes the nine values -1, -0.75, ... 1. That
// gives 81 points per sensor. A tolerance of 1e-9 lets floating-point rounding through but not an
// inverse that is off.
TEST(LensModel, UndistortInvertsDistort) {
  for (int sensor = 0; sensor < 3; ++sensor) {
    const simcam::LensModel lens = simcam::builtinLens(11, sensor);
    for (double x = -1.0; x <= 1.0; x += 0.25) {
      for (double y = -1.0; y <= 1.0; y += 0.25) {
        const simcam::Point back = simcam::undistort(lens, simcam::distort(lens, {x, y}));
        EXPECT_NEAR(back.x, x, 1e-9);
        EXPECT_NEAR(back.y, y, 1e-9);
      }
    }
  }
}

// For models 11, 12 and 13, every sensor's k1 lies in [0.02, 0.05] and its centre offsets stay
// under 0.01 in size, with a nonzero x offset. Any two sensors of one model must differ in k1, x
// offset and baseline, so lenses handed to the wrong sensor index would show.
TEST(LensModel, EverySensorHasItsOwnSmallLens) {
  for (int32_t model : {11, 12, 13}) {
    for (int a = 0; a < 3; ++a) {
      const simcam::LensModel lens = simcam::builtinLens(model, a);
      EXPECT_GE(lens.k1, 0.02);
      EXPECT_LE(lens.k1, 0.05);
      EXPECT_GT(std::fabs(lens.offsetX), 0.0);
      EXPECT_LT(std::fabs(lens.offsetX), 0.01);
      EXPECT_LT(std::fabs(lens.offsetY), 0.01);
      for (int b = a + 1; b < 3; ++b) {
        const simcam::LensModel other = simcam::builtinLens(model, b);
        EXPECT_NE(lens.k1, other.k1);
        EXPECT_NE(lens.offsetX, other.offsetX);
        EXPECT_NE(lens.baseline, other.baseline);
      }
    }
  }
}

class CalibrationFile : public SimcamTest {};

// The file must open read-only from a descriptor path, match builtinLens field for field, load
// into a stereo context, and stop yielding the same text once the camera context is gone.
TEST_F(CalibrationFile, CameraHandsOverAPrivateSealedFileThatParsesBackExactly) {
  struct Case {
    const char* model;
    const char* images;
  };
  for (const Case& c : {Case{"11", "2"}, Case{"12", "3"}, Case{"13", "2"}}) {
    SCOPED_TRACE(std::string("model ") + c.model + " images " + c.images);
    env_.set("SIMCAM_MODEL", c.model);
    env_.set("SIMCAM_IMAGES", c.images);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
    char* first = nullptr;
    char* second = nullptr;
    // EXPECT_EQ on two char pointers compares addresses. So the second call must return the same
    // buffer as the first, and the first must still be readable.
    ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &first), 0);
    ASSERT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &second), 0);
    EXPECT_EQ(first, second);  // the same text, still valid

    // An anonymous memory file of this process, which nobody can write.
    const std::string path = second;
    // rfind with position 0 is a starts-with test. The path names a descriptor of this process
    // rather than an entry in any folder.
    ASSERT_EQ(path.rfind("/proc/self/fd/", 0), 0u) << path;
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // On a sealed memory file the open may succeed while the write is refused. Either refusal
    // passes; only a write that goes through fails the check.
    EXPECT_TRUE(writer < 0 || ::write(writer, "x", 1) < 0);
    if (writer >= 0) ::close(writer);

    // The case strings are turned back into numbers so builtinLens can give the lenses each sensor
    // should carry.
    const int32_t model = std::stoi(c.model);
    const int images = std::stoi(c.images);
    simcam::Calibration parsed;
    ASSERT_EQ(simcam::parseCalibration(simtest::readFile(path), parsed), simcam::CalibrationProblem::None);
    ASSERT_EQ(parsed.sensors, images);
    for (int i = 0; i < images; ++i) {
      const simcam::LensModel expected = simcam::builtinLens(model, i);
      const simcam::LensModel& got = parsed.lens[static_cast<size_t>(i)];
      // Exact equality, not EXPECT_NEAR: the written text must keep every double to the last bit.
      EXPECT_EQ(got.k1, expected.k1);
      EXPECT_EQ(got.offsetX, expected.offsetX);
      EXPECT_EQ(got.offsetY, expected.offsetY);
      EXPECT_EQ(got.baseline, expected.baseline);
    }
    // The same path is passed to the stereo side, as a caller would pass it on.
    TriclopsContext stereo = nullptr;
    EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, second), TriclopsErrorOk);
    EXPECT_EQ(triclopsDestroyContext(stereo), TriclopsErrorOk);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
    // Gone with the context: the descriptor is closed.
    struct stat info {};
    // After destroy, the descriptor path may be gone, name some other reused descriptor, or be
    // empty. It may also hold different text. Only the same calibration text still readable there
    // fails the check.
    EXPECT_TRUE(::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
                simtest::readFile(path) != simcam::formatCalibration(parsed));
  }
  // Nothing in the shared temporary folder.
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{});
}

// With allowMemoryFile false, PrivateFile must make exactly one new entry in tmp_. That entry is a
// folder with mode 0700 holding the file. Leaving the inner scope destroys the unique_ptr, which
// must remove the folder.
TEST_F(CalibrationFile, WithoutMemoryFilesGoesToAPrivateFolderRemovedAfterUse) {
  const std::string text = simcam::formatCalibration(simcam::builtinCalibration(12, 2));
  {
    const auto file = simcam::PrivateFile::create(text, tmp_.path(), /*allowMemoryFile=*/false);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->inMemory());
    EXPECT_EQ(simtest::readFile(file->path()), text);
    const std::vector<std::string> entries = tmp_.entries();
    ASSERT_EQ(entries.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::lstat(tmp_.file(entries[0]).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Masking with 07777 drops the file-type bits and keeps only the permission and
    // setuid/setgid/sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);  // nobody else can even look in
    EXPECT_EQ(file->path().rfind(tmp_.file(entries[0]) + "/", 0), 0u) << file->path();
  }
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{});
}

// EXPECT_EXIT runs the block in a child process. Exit code 1 shows the file was made and read
// back; 2 shows it was not. The object is released and never destroyed, so removal cannot come
// from its destructor.
TEST_F(CalibrationFile, PrivateFolderIsRemovedWhenTheProcessExitsWithItInUse) {
  const std::string text = simcam::formatCalibration(simcam::builtinCalibration(12, 2));
  EXPECT_EXIT(
      {
        // Still in use at exit: never destroyed, but held where a leak checker sees it.
        static simcam::PrivateFile* file = simcam::PrivateFile::create(text, tmp_.path(), false).release();
        std::exit(file != nullptr && simtest::readFile(file->path()) == text ? 1 : 2);
      },
      ::testing::ExitedWithCode(1), "");
  // Checked in the parent after the child has exited, so the folder must be removed on the child's
  // exit path.
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{});
}

TEST_F(CalibrationFile, NoTemporaryFolderIsNeeded) {
  // TMPDIR points at a folder that does not exist. Handing over the calibration must still succeed
  // with a non-null path.
  env_.set("TMPDIR", tmp_.file("missing"));
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
  char* path = nullptr;
  EXPECT_EQ(flycaptureGetCalibrationFileFromCamera(camera, &path), 0);
  EXPECT_NE(path, nullptr);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

// One refusal case: the file text, the code the stereo side must return, and `what`. PrintTo makes
// gtest print only `what`, and NameFromWhat builds each test name from it.
struct BadCalibration {
  const char* what;
  std::string text;
  TriclopsError code;
  friend void PrintTo(const BadCalibration& row, std::ostream* out) { *out << row.what; }
};

class CalibrationRejects : public SimcamTest, public ::testing::WithParamInterface<BadCalibration> {};

TEST_P(CalibrationRejects, File) {
  const std::string path = tmp_.file("bad.cal");
  simtest::writeFile(path, GetParam().text);
  // The handle starts out pointing at itself, which is not null. The null check afterwards
  // therefore proves the failed call cleared it.
  TriclopsContext stereo = reinterpret_cast<TriclopsContext>(&stereo);  // must be cleared on failure
  EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, path.c_str()), GetParam().code) << GetParam().what;
  EXPECT_EQ(stereo, nullptr);
}

// Every well-formed file starts with kMagic. kSensor0 is a valid line for sensor 0; most rows add
// a sensor 1 line with exactly one thing wrong.
const std::string kMagic = "simcam-stereo-calibration 1\n";
const std::string kSensor0 = "sensor 0 0.02 0.001 -0.002 0\n";
using namespace simcam::tc;

// The rows fall into three groups by code. The magic line must match exactly, with "\n" line ends.
// Then come malformed files: single spaces only, every line ended, no plus sign, nan, inf or
// overflowing number, and 5000 filler bytes past the length limit. Last come values out of range:
// a sensor count other than 2 or 3, and k1, offset or disparity beyond their bounds.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationRejects,
    ::testing::Values(
        BadCalibration{"empty file", "", kCalibrationBadMagic},
        BadCalibration{"wrong magic", "simcam-stereo-calibration 2\nsensors 2\n", kCalibrationBadMagic},
        BadCalibration{"windows line ends", "simcam-stereo-calibration 1\r\nsensors 2\r\n", kCalibrationBadMagic},
        BadCalibration{"magic only", kMagic, kCalibrationMalformed},
        BadCalibration{"sensor lines missing", kMagic + "sensors 2\n" + kSensor0, kCalibrationMalformed},
        BadCalibration{"extra sensor line", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 0 0.04\n" + kSensor0,
                       kCalibrationMalformed},
        BadCalibration{"blank line", kMagic + "sensors 2\n\n" + kSensor0 + "sensor 1 0.03 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"last line unterminated", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 0 0.04",
                       kCalibrationMalformed},
        BadCalibration{"missing field", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 0\n",
                       kCalibrationMalformed},
        BadCalibration{"extra field", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 0 0.04 7\n",
                       kCalibrationMalformed},
        BadCalibration{"double space", kMagic + "sensors 2\n" + kSensor0 + "sensor 1  0.03 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"sensors out of order", kMagic + "sensors 2\n" + kSensor0 + "sensor 2 0.03 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"not a number", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 abc 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"number with junk", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03x 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"plus sign", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 +0.03 0 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"nan", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 nan 0 0 0.04\n", kCalibrationMalformed},
        BadCalibration{"infinity", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 inf 0 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"overflowing number", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 1e999 0.04\n",
                       kCalibrationMalformed},
        BadCalibration{"sensor count not a number", kMagic + "sensors two\n", kCalibrationMalformed},
        BadCalibration{"too long", kMagic + "sensors 2\n" + std::string(5000, '#') + "\n", kCalibrationMalformed},
        BadCalibration{"one sensor", kMagic + "sensors 1\n" + kSensor0, kCalibrationOutOfRange},
        BadCalibration{"four sensors", kMagic + "sensors 4\n", kCalibrationOutOfRange},
        BadCalibration{"absurd k1", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 3.5 0 0 0.04\n",
                       kCalibrationOutOfRange},
        BadCalibration{"absurd offset", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 -0.5 0 0.04\n",
                       kCalibrationOutOfRange},
        BadCalibration{"absurd disparity", kMagic + "sensors 2\n" + kSensor0 + "sensor 1 0.03 0 0 40\n",
                       kCalibrationOutOfRange}),
    simtest::NameFromWhat());

// A missing file and a folder given as the file both report kCalibrationUnreadable, and the handle
// stays null.
TEST_F(CalibrationFile, MissingFileIsUnreadable) {
  TriclopsContext stereo = nullptr;
  EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, tmp_.file("none.cal").c_str()), kCalibrationUnreadable);
  EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, tmp_.path().c_str()), kCalibrationUnreadable);
  EXPECT_EQ(stereo, nullptr);
}

}  // namespace
