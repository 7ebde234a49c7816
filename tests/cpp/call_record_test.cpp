// The capture sequence as the camera and stereo libraries see it: every call,
// its arguments and its result, in order, for the main kinds of camera, both
// rectified sizes and every failure.  The expected records are built from
// the step list of a capture (create, initialize, calibration, stereo
// context, camera information, register for model 11 only, start, rectified
// size, grab, prepare, packed input, rectify, stop, destroy, and the stereo
// context last), not from the library's code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <simcam_query.h>

#include "jni/one_shot_capture.h"
#include "child_process.h"

namespace {

// The one call into the library: a whole one-shot capture at rows x cols,
// and the release of its rectifier; a failing step ends the process.
void captureOnce(int rows, int cols) {
  brimlet::CaptureSession session;
  (void)brimlet::captureRectifiedFrame(session, rows, cols);
  brimlet::releaseRectifier(session);
}

// Result codes and texts of an injected failure in the two stand-ins.
constexpr int kCameraInjected = 19;
constexpr int kStereoInjected = 14;
constexpr const char* kInjectedText = "failure injected through SIMCAM_FAIL";

struct Case {
  const char* what;
  int model;
  const char* type;      // SIMCAM_TYPE
  const char* reg;       // SIMCAM_REGISTER_1F28, or null
  int images;
  int rows, cols;        // rectified size asked for
  const char* fail;      // SIMCAM_FAIL, or null
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }
};

struct ChildRecord {
  int exitStatus;
  std::string out;
  std::vector<std::string> record;
};

int recordFd = -1;
void streamRecord() {
  simcamStreamRecord(recordFd);
}

// Runs `calls` captures in a child with the case's camera, and reads back
// the record the child wrote (at its end, or when a failure ended it).
ChildRecord runCase(const Case& c, int calls = 1) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const ChildOutcome outcome = runInChild([&] {
    ::close(fds[0]);
    recordFd = fds[1];
    ::setenv("SIMCAM_MODEL", std::to_string(c.model).c_str(), 1);
    ::setenv("SIMCAM_TYPE", c.type, 1);
    ::setenv("SIMCAM_IMAGES", std::to_string(c.images).c_str(), 1);
    for (const auto& [name, value] : {std::pair{"SIMCAM_REGISTER_1F28", c.reg}, std::pair{"SIMCAM_FAIL", c.fail}}) {
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    ::unsetenv("SIMCAM_SCENE");
    simcamResetRecord();
    std::atexit(streamRecord);  // a failure ends the process through exit()
    for (int i = 0; i < calls; ++i) captureOnce(c.rows, c.cols);
    streamRecord();
  });
  ::close(fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  ::close(fds[0]);
  ChildRecord run{outcome.exited ? outcome.exitStatus : -1, outcome.out, {}};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.record.push_back(line);
  return run;
}

struct Expected {
  std::vector<std::string> record;
  std::string out;  // the failure line, or nothing
  int exitStatus = 0;
};

// The record a capture must leave, from the step list.  "{stamp}", "{sec}"
// and "{usec}" stand for the camera's time stamp of the grabbed frame.
Expected expectedRecord(const Case& c) {
  const bool color = std::string(c.type) == "color";
  const int format = color ? 1024 : 32;
  const unsigned reg = c.reg == nullptr ? 0u : static_cast<unsigned>(std::strtoul(c.reg, nullptr, 0));
  const std::string failing = c.fail == nullptr ? "" : c.fail;
  const bool registerFails = failing == "flycaptureGetCameraRegister";
  int width = 1280, height = 960;
  if (c.model == 11) {
    // A failed register read leaves the value the library started with, 0.
    const bool half = !registerFails && (reg & 2u) != 0;
    width = half ? 640 : 1024;
    height = half ? 480 : 768;
  }
  const std::string n = std::to_string(c.images);
  const std::string frame = "frame#1 " + std::to_string(width) + "x" + std::to_string(height) + " rowinc " +
                            std::to_string(width * c.images) + " images " + n + " format " + std::to_string(format) +
                            " stamp {stamp}";

  struct Step {
    std::string operation;
    std::string arguments;        // on success
    std::string failedArguments;  // when it fails (nothing handed back)
    bool stereo;                  // whose error text reports it
    std::string label;
  };
  std::vector<Step> steps = {
      {"flycaptureCreateContext", "camera#1", "null", false, "flycaptureCreateContext()"},
      {"flycaptureInitialize", "camera#1, 0", "camera#1, 0", false, "flycaptureInitialize()"},
      {"flycaptureGetCalibrationFileFromCamera", "camera#1 -> calibration#1", "camera#1", false,
       "flycaptureGetCalibrationFileFromCamera()"},
      {"triclopsGetDefaultContextFromFile", "stereo#1, calibration#1", "null, calibration#1", true,
       "triclopsGetDefaultContextFromFile()"},
      {"flycaptureGetCameraInfo",
       "camera#1, info#1 -> type " + std::to_string(color ? 1 : 0) + " model " + std::to_string(c.model),
       "camera#1, info#1", false, "flycatpureGetCameraInfo()"},
  };
  if (c.model == 11) {
    steps.push_back({"flycaptureGetCameraRegister", "camera#1, 0x1F28, value -> " + std::to_string(reg),
                     "camera#1, 0x1F28, value", false, ""});
  }
  Expected expected;
  if (c.model != 11 && c.model != 12) {
    // Step 6 refuses the camera before anything is started.
    for (const Step& step : steps) expected.record.push_back(step.operation + "(" + step.arguments + ") = 0");
    expected.record.push_back("triclopsErrorToString(4) = 0");
    expected.out = "ERROR: triclopsCheckCameraModel() reported invalid camera: not a stereo camera or image this "
                   "library supports.\n";
    expected.exitStatus = 1;
    return expected;
  }
  const std::string size = std::to_string(width) + ", " + std::to_string(height);
  const std::vector<Step> rest = {
      {"flycaptureStartCustomImage", "camera#1, 3, 0, 0, " + size + ", 100, " + std::to_string(format),
       "camera#1, 3, 0, 0, " + size + ", 100, " + std::to_string(format), false, "flycaptureStart()"},
      {"triclopsSetResolution", "stereo#1, " + std::to_string(c.rows) + ", " + std::to_string(c.cols),
       "stereo#1, " + std::to_string(c.rows) + ", " + std::to_string(c.cols), true, "triclopsSetResolution()"},
      {"flycaptureGrabImage2", "camera#1, image#1 -> " + frame, "camera#1, image#1", false, "flycaptureGrabImage()"},
      {"flycapturePrepareStereoImage", "camera#1, " + frame + ", null, prepared#1 with buffer#1",
       "camera#1, " + frame + ", null, prepared#1 with buffer#1", false, "flycapturePrepareStereoImage()"},
      {"triclopsBuildPackedTriclopsInput",
       size + ", " + std::to_string(width * c.images * 4) + ", {sec}, {usec}, buffer#1, input#1",
       size + ", " + std::to_string(width * c.images * 4) + ", {sec}, {usec}, buffer#1, input#1", true,
       "triclopsBuildPackedTriclopsInput()"},
      {"triclopsRectifyPackedColorImage", "stereo#1, 0, input#1, output#1", "stereo#1, 0, input#1, output#1", true,
       "triclopsRectifyPackedColorImage()"},
      {"flycaptureStop", "camera#1", "camera#1", false, "flycaptureStop()"},
      {"flycaptureDestroyContext", "camera#1", "camera#1", false, "flycaptureDestroyContext()"},
      {"triclopsDestroyContext", "stereo#1", "stereo#1", true, "triclopsDestroyContext()"},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  for (const Step& step : steps) {
    if (step.operation != failing) {
      expected.record.push_back(step.operation + "(" + step.arguments + ") = 0");
      continue;
    }
    const int code = step.stereo ? kStereoInjected : kCameraInjected;
    expected.record.push_back(step.operation + "(" + step.failedArguments + ") = " + std::to_string(code));
    if (step.label.empty()) continue;  // the register read's result is not examined
    // The failure is reported and nothing else happens: no stop, destroy or free.
    expected.record.push_back(std::string(step.stereo ? "triclopsErrorToString(" : "flycaptureErrorToString(") +
                              std::to_string(code) + ") = 0");
    expected.out = "ERROR: " + step.label + " reported " + kInjectedText + ".\n";
    expected.exitStatus = 1;
    break;
  }
  return expected;
}

// The expected lines with the grab's time stamp, as the record shows it, in place.
std::vector<std::string> withStamp(std::vector<std::string> lines, const std::string& sec, const std::string& usec) {
  const std::string stamp = sec + "." + std::string(6 - std::min<size_t>(6, usec.size()), '0') + usec;
  for (std::string& line : lines) {
    for (const auto& [key, value] : {std::pair{"{stamp}", stamp}, std::pair{"{sec}", sec}, std::pair{"{usec}", usec}}) {
      for (size_t at; (at = line.find(key)) != std::string::npos;) line.replace(at, std::string(key).size(), value);
    }
  }
  return lines;
}

// The stamp "<seconds>.<six digits>" a grab line ends with, as seconds and
// microseconds.
std::optional<std::pair<std::string, std::string>> stampOf(const std::string& line) {
  const std::string end = ") = 0";
  const size_t at = line.rfind(" stamp ");
  if (line.rfind("flycaptureGrabImage2(", 0) != 0 || at == std::string::npos || line.size() < end.size() ||
      line.compare(line.size() - end.size(), end.size(), end) != 0) {
    return std::nullopt;
  }
  const std::string stamp = line.substr(at + 7, line.size() - end.size() - at - 7);
  const size_t point = stamp.find('.');
  if (point == std::string::npos || point == 0 || stamp.size() - point - 1 != 6 ||
      stamp.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  return std::pair{stamp.substr(0, point), std::to_string(std::stoul(stamp.substr(point + 1)))};
}

// The grab's stamp from a record.
std::optional<std::pair<std::string, std::string>> grabStamp(const std::vector<std::string>& record) {
  for (const std::string& line : record) {
    if (auto stamp = stampOf(line)) return stamp;
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class CallRecord : public ::testing::TestWithParam<Case> {};

TEST_P(CallRecord, IsExactlyTheStepList) {
  const Case& c = GetParam();
  const ChildRecord run = runCase(c);
  const Expected expected = expectedRecord(c);
  std::vector<std::string> want = expected.record;
  if (const auto stamp = grabStamp(run.record)) {
    // The camera's clock starts at 1283.417519 s: a stamp that never came from it is wrong.
    EXPECT_GE(std::stoul(stamp->first), 1283u);
    want = withStamp(want, stamp->first, stamp->second);
  }
  EXPECT_EQ(joined(run.record), joined(want));
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.exitStatus, expected.exitStatus);

  size_t registerReads = 0;
  for (const std::string& line : run.record) registerReads += line.rfind("flycaptureGetCameraRegister(", 0) == 0;
  EXPECT_EQ(registerReads, c.model == 11 ? 1u : 0u);
}

std::vector<Case> cases() {
  std::vector<Case> all = {
      {"model 12 colour", 12, "color", nullptr, 2, 240, 320, nullptr},
      {"model 12 mono", 12, "mono", nullptr, 2, 240, 320, nullptr},
      {"model 12 three images small", 12, "color", nullptr, 3, 120, 160, nullptr},
      {"model 12 ignores the register", 12, "color", "2", 2, 240, 320, nullptr},
      {"model 11 register clear", 11, "color", "0", 2, 240, 320, nullptr},
      {"model 11 register bit 0 only", 11, "color", "1", 2, 120, 160, nullptr},
      {"model 11 register set", 11, "color", "2", 2, 240, 320, nullptr},
      {"model 11 mono register set three images", 11, "mono", "0x3", 3, 120, 160, nullptr},
      {"model 13 refused", 13, "color", nullptr, 2, 240, 320, nullptr},
      {"model 11 failed register read streams full size", 11, "color", "2", 2, 240, 320,
       "flycaptureGetCameraRegister"},
  };
  for (const char* operation :
       {"flycaptureCreateContext", "flycaptureInitialize", "flycaptureGetCalibrationFileFromCamera",
        "triclopsGetDefaultContextFromFile", "flycaptureGetCameraInfo", "flycaptureStartCustomImage",
        "triclopsSetResolution", "flycaptureGrabImage2", "flycapturePrepareStereoImage",
        "triclopsBuildPackedTriclopsInput", "triclopsRectifyPackedColorImage", "flycaptureStop",
        "flycaptureDestroyContext", "triclopsDestroyContext"}) {
    all.push_back({operation, 12, "color", nullptr, 2, 240, 320, operation});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, CallRecord, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// A camera that fails on its second grab: the first capture runs whole, the
// second ends at that grab.
TEST(CallRecordAcrossCalls, FailsOnlyTheNamedCall) {
  const Case c{"second grab fails", 12, "color", nullptr, 2, 240, 320, "flycaptureGrabImage2@2"};
  const ChildRecord run = runCase(c, 2);
  EXPECT_EQ(run.out, std::string("ERROR: flycaptureGrabImage() reported ") + kInjectedText + ".\n");
  EXPECT_EQ(run.exitStatus, 1);

  const Case whole{"", 12, "color", nullptr, 2, 240, 320, nullptr};
  std::vector<std::string> want;
  for (const std::string& line : expectedRecord(whole).record) want.push_back(line.substr(0, line.find('(')));
  for (const std::string& line : expectedRecord(whole).record) {
    const std::string operation = line.substr(0, line.find('('));
    want.push_back(operation == "flycaptureGrabImage2" ? operation + " = 19" : operation);
    if (operation == "flycaptureGrabImage2") break;
  }
  want.push_back("flycaptureErrorToString");
  std::vector<std::string> got;
  size_t stamps = 0;
  for (const std::string& line : run.record) {
    const std::string operation = line.substr(0, line.find('('));
    got.push_back(operation == "flycaptureGrabImage2" && line.size() > 4 && line.substr(line.size() - 5) == " = 19"
                      ? operation + " = 19"
                      : operation);
    stamps += stampOf(line).has_value();
  }
  EXPECT_EQ(joined(got), joined(want));
  // The second context is a new camera and a new stereo context.
  EXPECT_NE(joined(run.record).find("flycaptureCreateContext(camera#2) = 0"), std::string::npos);
  EXPECT_NE(joined(run.record).find("triclopsGetDefaultContextFromFile(stereo#2, calibration#1) = 0"),
            std::string::npos);
  EXPECT_EQ(stamps, 1u);  // the failed grab hands nothing back
}

}  // namespace
