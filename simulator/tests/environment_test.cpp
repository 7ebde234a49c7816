/*
 * Tests how the simulated camera reads its SIMCAM_* settings and how it names errors. A bad value
 * must make flycaptureInitialize fail with a code whose text names the variable, and must leave
 * the context uninitialized. Good values, edge values included, must reach the camera info and the
 * register. Every error code needs a distinct text, and unknown codes get a fixed fallback.
 * SIMCAM_FAIL must fail exactly the named operation of the pipeline that simtest::runPipeline
 * drives, with every other operation returning 0. A context takes its settings at creation, so
 * each case sets env_ before flycaptureCreateContext.
 */
#include <set>
#include <string>

#include "flycapture_errors.h"
#include "simcam/operations.h"
#include "support.h"
#include "triclops_errors.h"

namespace {

using simtest::SimcamTest;
namespace fc = simcam::fc;
namespace tc = simcam::tc;

// One refused setting: the variable, the value to give it, and the code flycaptureInitialize must
// return. PrintTo shows it as VARIABLE=value in failure output.
struct BadSetting {
  const char* variable;
  std::string value;  // "@name" is a file of the test's temporary folder
  FlyCaptureError code;
  friend void PrintTo(const BadSetting& row, std::ostream* out) { *out << row.variable << "=" << row.value; }
};

// One RGB pixel, built with an explicit length so exactly these three bytes go into the PPM bodies
// below.
const std::string kGoodPixel = std::string("\x10\x20\x30", 3);

// Scene files for the SIMCAM_SCENE cases, written before each case runs.
void writeSceneFiles(const simtest::TempFolder& tmp) {
  // P3 is the text form of PPM. It is refused as malformed rather than parsed.
  simtest::writeFile(tmp.file("ascii.ppm"), "P3\n1 1\n255\n1 2 3\n");
  // A maximum value of 65535 means two bytes per sample, six for the pixel. That depth is refused
  // as malformed, even though the six bytes are present.
  simtest::writeFile(tmp.file("deep.ppm"), "P6\n1 1\n65535\n" + kGoodPixel + kGoodPixel);
  // The header asks for 4 x 4 x 3 = 48 pixel bytes, but only 3 follow, so the file is truncated.
  simtest::writeFile(tmp.file("short.ppm"), "P6\n4 4\n255\n" + kGoodPixel);
  // A side of 9000 is refused as oversized before the missing pixel bytes matter.
  simtest::writeFile(tmp.file("wide.ppm"), "P6\n9000 2\n255\n" + kGoodPixel);
}

// Each instance of BadEnvironment runs one BadSetting row.
class BadEnvironment : public SimcamTest, public ::testing::WithParamInterface<BadSetting> {};
// BadEnvironmentCombination takes no parameter; it pairs two settings that are each valid alone.
class BadEnvironmentCombination : public SimcamTest {};

TEST_P(BadEnvironment, FailsInitializeWithItsOwnText) {
  writeSceneFiles(tmp_);
  const BadSetting& setting = GetParam();
  // "@name" maps to tmp_.file(name). So "@" alone gives tmp_.file(""), which the table uses as the
  // folder itself.
  env_.set(setting.variable, setting.value[0] == '@' ? tmp_.file(setting.value.substr(1)) : setting.value);
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  EXPECT_EQ(flycaptureInitialize(camera, 0), setting.code);
  // The text for the code must contain the variable's name, so the message says which setting to
  // fix.
  EXPECT_NE(std::string(flycaptureErrorToString(setting.code)).find(setting.variable), std::string::npos);
  // Nothing else works on a camera that was not set up.
  FlyCaptureInfo info{};
  // After a failed initialize the context refuses other calls with kNotInitialized. It still
  // accepts destroy.
  EXPECT_EQ(flycaptureGetCameraInfo(camera, &info), fc::kNotInitialized);
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

// Values are parsed strictly: no trailing space, no sign where none belongs, and case-sensitive
// names. The model must fit an int32 (2147483648 is 2^31). The register must fit 32 bits
// (4294967296 and 0x100000000 are 2^32), and "0x" needs hex digits after it. Images must be 2 or
// 3, and a SIMCAM_FAIL "@count" must be a positive whole number in range. The frame rate must lie
// between 0.1 and 1000 with no trailing dot. Stall and row padding must be decimal integers no
// larger than 1000000000 and 4096.
INSTANTIATE_TEST_SUITE_P(Table, BadEnvironment,
                         ::testing::Values(BadSetting{"SIMCAM_FAIL", "flycaptureExplode", fc::kFailUnknown},
                                           BadSetting{"SIMCAM_FAIL", "FLYCAPTUREINITIALIZE", fc::kFailUnknown},
                                           BadSetting{"SIMCAM_MODEL", "twelve", fc::kModelInvalid},
                                           BadSetting{"SIMCAM_MODEL", "-12", fc::kModelInvalid},
                                           BadSetting{"SIMCAM_MODEL", "12 ", fc::kModelInvalid},
                                           BadSetting{"SIMCAM_MODEL", "2147483648", fc::kModelInvalid},
                                           BadSetting{"SIMCAM_TYPE", "colour", fc::kTypeInvalid},
                                           BadSetting{"SIMCAM_TYPE", "Mono", fc::kTypeInvalid},
                                           BadSetting{"SIMCAM_REGISTER_1F28", "4294967296", fc::kRegisterInvalid},
                                           BadSetting{"SIMCAM_REGISTER_1F28", "0x100000000", fc::kRegisterInvalid},
                                           BadSetting{"SIMCAM_REGISTER_1F28", "0x", fc::kRegisterInvalid},
                                           BadSetting{"SIMCAM_REGISTER_1F28", "0x2g", fc::kRegisterInvalid},
                                           BadSetting{"SIMCAM_REGISTER_1F28", "-2", fc::kRegisterInvalid},
                                           BadSetting{"SIMCAM_IMAGES", "1", fc::kImagesInvalid},
                                           BadSetting{"SIMCAM_IMAGES", "4", fc::kImagesInvalid},
                                           BadSetting{"SIMCAM_IMAGES", "two", fc::kImagesInvalid},
                                           BadSetting{"SIMCAM_SCENE", "@missing.ppm", fc::kSceneUnreadable},
                                           BadSetting{"SIMCAM_SCENE", "@", fc::kSceneNotRegular},  // the folder itself
                                           BadSetting{"SIMCAM_SCENE", "/dev/null", fc::kSceneNotRegular},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrabImage2@", fc::kFailCallInvalid},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrabImage2@0", fc::kFailCallInvalid},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrabImage2@-1", fc::kFailCallInvalid},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrabImage2@2x", fc::kFailCallInvalid},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrabImage2@99999999999999",
                                                      fc::kFailCallInvalid},
                                           BadSetting{"SIMCAM_FAIL", "flycaptureGrab@2", fc::kFailUnknown},
                                           BadSetting{"SIMCAM_FAIL", "@2", fc::kFailUnknown},
                                           BadSetting{"SIMCAM_FRAME_RATE", "fast", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_FRAME_RATE", "-15", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_FRAME_RATE", "15.", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_FRAME_RATE", "1000.5", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_FRAME_RATE", "0.09", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_FRAME_RATE", "0.000000001", fc::kFrameRateInvalid},
                                           BadSetting{"SIMCAM_STALL", "-1", fc::kStallInvalid},
                                           BadSetting{"SIMCAM_STALL", "some", fc::kStallInvalid},
                                           BadSetting{"SIMCAM_STALL", "1.5", fc::kStallInvalid},
                                           BadSetting{"SIMCAM_STALL", "1000000001", fc::kStallInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "-1", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "4097", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "99999999999999999999",
                                                      fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "0x10", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "8 ", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "1.5", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_ROW_PADDING", "wide", fc::kRowPaddingInvalid},
                                           BadSetting{"SIMCAM_BUILTIN_SCENE", "pebbles", fc::kBuiltinSceneInvalid},
                                           BadSetting{"SIMCAM_BUILTIN_SCENE", "Objects", fc::kBuiltinSceneInvalid},
                                           BadSetting{"SIMCAM_BUILTIN_SCENE", "objects ", fc::kBuiltinSceneInvalid},
                                           BadSetting{"SIMCAM_BUILTIN_SCENE", "Moving", fc::kBuiltinSceneInvalid},
                                           BadSetting{"SIMCAM_BUILTIN_SCENE", "moving,objects",
                                                      fc::kBuiltinSceneInvalid},
                                           BadSetting{"SIMCAM_OPEN_MS", "800ms", fc::kOpenTimeInvalid},
                                           BadSetting{"SIMCAM_OPEN_MS", "60001", fc::kOpenTimeInvalid},
                                           BadSetting{"SIMCAM_SCENE", "@ascii.ppm", fc::kSceneMalformed},
                                           BadSetting{"SIMCAM_SCENE", "@deep.ppm", fc::kSceneMalformed},
                                           BadSetting{"SIMCAM_SCENE", "@short.ppm", fc::kSceneTruncated},
                                           BadSetting{"SIMCAM_SCENE", "@wide.ppm", fc::kSceneOversized}),
                         [](const auto& info) {
                           // The row index keeps rows of the same variable apart, since several
                           // rows share a variable.
                           return simtest::testName(std::string(info.param.variable) + "_" +
                                                    std::to_string(info.index));
                         });

// A built-in scene named beside a scene of one's own: neither wins silently,
// whichever built-in scene is named and whichever view is given.
TEST_F(BadEnvironmentCombination, BuiltinSceneWithAFileSceneFailsInitialize) {
  // A valid one-pixel scene, so only the combination can be at fault.
  const std::string picture = tmp_.file("one.ppm");
  simtest::writeFile(picture, "P6\n1 1\n255\n" + kGoodPixel);
  // Three built-in scenes are each paired with SIMCAM_SCENE, and one is paired with
  // SIMCAM_SCENE_RIGHT.
  const std::pair<const char*, const char*> cases[] = {
      {"objects", "SIMCAM_SCENE"}, {"patches", "SIMCAM_SCENE"}, {"objects", "SIMCAM_SCENE_RIGHT"},
      {"moving", "SIMCAM_SCENE"}};
  for (const auto& [builtin, variable] : cases) {
    SCOPED_TRACE(std::string(builtin) + " with " + variable);
    env_.set("SIMCAM_BUILTIN_SCENE", builtin);
    env_.set(variable, picture);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    EXPECT_EQ(flycaptureInitialize(camera, 0), fc::kBuiltinSceneWithScene);
    EXPECT_NE(std::string(flycaptureErrorToString(fc::kBuiltinSceneWithScene)).find("SIMCAM_BUILTIN_SCENE"),
              std::string::npos);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
    // Unset so the next case carries only its own pairing. SIMCAM_BUILTIN_SCENE is overwritten on
    // each pass.
    env_.unset(variable);
  }
}

// The set holds each distinct text once. Its size matching the list proves no two setting refusals
// share a text. None may equal the text for -1, kInternal or kInjectedFailure either.
TEST(ErrorTexts, EveryKindOfBadSettingHasItsOwnText) {
  std::set<std::string> texts;
  const FlyCaptureError codes[] = {fc::kFailUnknown,     fc::kModelInvalid,   fc::kTypeInvalid,
                                   fc::kRegisterInvalid, fc::kImagesInvalid,  fc::kSceneUnreadable,
                                   fc::kSceneMalformed,  fc::kSceneTruncated, fc::kSceneOversized,
                                   fc::kFailCallInvalid, fc::kSceneNotRegular, fc::kFrameRateInvalid,
                                   fc::kOpenTimeInvalid, fc::kStallInvalid, fc::kSceneRightUnreadable,
                                   fc::kSceneRightMalformed, fc::kSceneRightTruncated, fc::kSceneRightOversized,
                                   fc::kSceneRightNotRegular, fc::kSceneRightSizeMismatch,
                                   fc::kSceneRightWithoutScene, fc::kRowPaddingInvalid, fc::kBuiltinSceneInvalid,
                                   fc::kBuiltinSceneWithScene};
  for (FlyCaptureError code : codes) texts.insert(flycaptureErrorToString(code));
  EXPECT_EQ(texts.size(), std::size(codes));
  for (const char* generic : {flycaptureErrorToString(-1), flycaptureErrorToString(fc::kInternal),
                              flycaptureErrorToString(fc::kInjectedFailure)}) {
    EXPECT_EQ(texts.count(generic), 0u) << generic;
  }
}

// Every code from 0 through kLastError, in both families, must have a text of its own. Codes below
// or above that range, here -1, kLastError + 1 and 1000, get the fixed fallback string.
TEST(ErrorTexts, EveryCodeHasItsOwnTextAndUnknownCodesSaySo) {
  std::set<std::string> camera;
  for (FlyCaptureError code = 0; code <= fc::kLastError; ++code) camera.insert(flycaptureErrorToString(code));
  EXPECT_EQ(camera.size(), static_cast<size_t>(fc::kLastError) + 1);
  std::set<std::string> stereo;
  for (TriclopsError code = 0; code <= tc::kLastError; ++code) stereo.insert(triclopsErrorToString(code));
  EXPECT_EQ(stereo.size(), static_cast<size_t>(tc::kLastError) + 1);
  for (FlyCaptureError unknown : {-1, fc::kLastError + 1, 1000}) {
    EXPECT_STREQ(flycaptureErrorToString(unknown), "unknown FlyCapture error code");
  }
  for (TriclopsError unknown : {-1, tc::kLastError + 1, 1000}) {
    EXPECT_STREQ(triclopsErrorToString(unknown), "unknown Triclops error code");
  }
  // TriclopsErrorInvalidCamera's text must mention the camera.
  EXPECT_NE(std::string(triclopsErrorToString(TriclopsErrorInvalidCamera)).find("camera"), std::string::npos);
}

class GoodEnvironment : public SimcamTest {};

// The refusal of a bad SIMCAM_BUILTIN_SCENE lists the values, and each value
// it lists is accepted.
TEST_F(GoodEnvironment, EveryBuiltinSceneTheRefusalNamesIsAccepted) {
  // The test reads the refusal text itself, so a value added to or removed from the text without
  // matching the parser fails here.
  const std::string refusal = flycaptureErrorToString(fc::kBuiltinSceneInvalid);
  for (const char* scene : {"patches", "objects", "moving"}) {
    SCOPED_TRACE(scene);
    EXPECT_NE(refusal.find(scene), std::string::npos) << refusal;
    env_.set("SIMCAM_BUILTIN_SCENE", scene);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    EXPECT_EQ(flycaptureInitialize(camera, 0), 0);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  }
}

// Edge values accepted. An empty value counts as unset: model 12, colour, register 0. "0011" reads
// as 11, and 4294967295 is the largest uint32. "0XfFfF0000" shows the prefix and the digits ignore
// case.
TEST_F(GoodEnvironment, SettingsReachTheCamera) {
  struct Case {
    const char* model;
    const char* type;
    const char* reg;
    int32_t expectedModel;
    int32_t expectedType;
    uint32_t expectedRegister;
  };
  const Case cases[] = {
      {"", "", "", 12, FLYCAPTURE_CAMERA_TYPE_COLOR, 0},  // empty counts as unset
      {"11", "mono", "0x2", 11, FLYCAPTURE_CAMERA_TYPE_MONO, 2},
      {"13", "color", "4294967295", 13, FLYCAPTURE_CAMERA_TYPE_COLOR, 0xFFFFFFFFu},
      {"0011", "mono", "0XfFfF0000", 11, FLYCAPTURE_CAMERA_TYPE_MONO, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + "/" + c.type + "/" + c.reg);
    env_.set("SIMCAM_MODEL", c.model);
    env_.set("SIMCAM_TYPE", c.type);
    env_.set("SIMCAM_REGISTER_1F28", c.reg);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    // Changes after creation do not reach a context.
    env_.set("SIMCAM_MODEL", "nonsense");
    ASSERT_EQ(flycaptureInitialize(camera, 0), 0);
    FlyCaptureInfo info{};
    // Starts at 12345 so a call that did not write the register would show.
    uint32_t value = 12345;
    ASSERT_EQ(flycaptureGetCameraInfo(camera, &info), 0);
    ASSERT_EQ(flycaptureGetCameraRegister(camera, 0x1F28, &value), 0);
    EXPECT_EQ(info.cameraModel, c.expectedModel);
    EXPECT_EQ(info.cameraType, c.expectedType);
    EXPECT_EQ(value, c.expectedRegister);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
  }
}

TEST_F(GoodEnvironment, TheSlowestFrameRateAndAnyStallAreAccepted) {
  // 0.1 is the lowest frame rate accepted, since 0.09 is refused. 0 is accepted. A stall of
  // 1000000000 is the largest allowed, since 1000000001 is refused.
  const std::pair<const char*, const char*> settings[] = {{"SIMCAM_FRAME_RATE", "0.1"},
                                                          {"SIMCAM_FRAME_RATE", "0"},
                                                          {"SIMCAM_STALL", "0"},
                                                          {"SIMCAM_STALL", "1000000000"}};
  for (const auto& [variable, value] : settings) {
    SCOPED_TRACE(std::string(variable) + "=" + value);
    env_.set(variable, value);
    FlyCaptureContext camera = nullptr;
    ASSERT_EQ(flycaptureCreateContext(&camera), 0);
    EXPECT_EQ(flycaptureInitialize(camera, 0), 0);
    EXPECT_EQ(flycaptureDestroyContext(camera), 0);
    // Unset after each case so every setting is tried alone.
    env_.unset(variable);
  }
}

// The parameter is one operation name from kOperationNames.
class FailureInjection : public SimcamTest, public ::testing::WithParamInterface<std::string_view> {};

TEST_F(FailureInjection, NoneInjectedEverythingSucceeds) {
  // has_value on each name proves the pipeline reached every operation, not just that none of them
  // failed.
  const simtest::PipelineResult result = simtest::runPipeline({}, tmp_.path());
  EXPECT_TRUE(result.allSucceeded());
  for (std::string_view name : simcam::kOperationNames) EXPECT_TRUE(result.code(name).has_value()) << name;
}

TEST_P(FailureInjection, OnlyTheNamedOperationFails) {
  const std::string operation(GetParam());
  env_.set("SIMCAM_FAIL", operation);
  const simtest::PipelineResult result = simtest::runPipeline({}, tmp_.path());
  const std::optional<int32_t> code = result.code(operation);
  ASSERT_TRUE(code.has_value()) << operation << " was not reached";
  // The "flycapture" prefix picks which family's text function decodes the code, since each family
  // has its own codes.
  const bool camera = operation.rfind("flycapture", 0) == 0;
  EXPECT_STREQ(camera ? flycaptureErrorToString(*code) : triclopsErrorToString(*code),
               "failure injected through SIMCAM_FAIL");
  // Every other operation the pipeline reached must have returned 0.
  for (const auto& [name, value] : result.codes) {
    if (name != operation) {
      EXPECT_EQ(value, 0) << name;
    }
  }
}

// Each test is named after its operation string.
INSTANTIATE_TEST_SUITE_P(AllOperations, FailureInjection, ::testing::ValuesIn(simcam::kOperationNames),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(FailureInjection, FailedCreateMakesNoContext) {
  env_.set("SIMCAM_FAIL", "flycaptureCreateContext");
  // The handle starts out pointing at itself, so the null afterwards proves the failed create
  // cleared it.
  FlyCaptureContext camera = reinterpret_cast<FlyCaptureContext>(&camera);
  EXPECT_EQ(flycaptureCreateContext(&camera), fc::kInjectedFailure);
  EXPECT_EQ(camera, nullptr);
}

// An unknown stereo operation name is reported by every stereo call as tc::kFailUnknown. No file
// is written, which the empty temporary folder shows.
TEST_F(FailureInjection, StereoOperationsReportAnUnknownName) {
  env_.set("SIMCAM_FAIL", "triclopsExplode");
  TriclopsContext stereo = nullptr;
  EXPECT_EQ(triclopsGetDefaultContextFromFile(&stereo, tmp_.file("any.cal").c_str()), tc::kFailUnknown);
  unsigned char pixel[4] = {1, 2, 3, 4};
  TriclopsInput input{};
  EXPECT_EQ(triclopsBuildPackedTriclopsInput(1, 1, 4, 0, 0, pixel, &input), tc::kFailUnknown);
  // A 1 x 1 packed image with a row increment of 4, over the four-byte pixel above.
  TriclopsPackedColorImage image{1, 1, 4, reinterpret_cast<TriclopsPackedColorPixel*>(pixel)};
  EXPECT_EQ(triclopsSavePackedColorImage(&image, tmp_.file("out.ppm").c_str()), tc::kFailUnknown);
  EXPECT_TRUE(tmp_.entries().empty());
  // The unknown-name text is the same in both families.
  EXPECT_STREQ(triclopsErrorToString(tc::kFailUnknown), flycaptureErrorToString(fc::kFailUnknown));
}

}  // namespace
