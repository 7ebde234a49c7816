// The simulated camera's configuration, read from SIMCAM_* variables when a
// camera context is created.  Problems are recorded rather than thrown so
// that flycaptureInitialize can report the first one as its error.
#ifndef SIMCAM_CONFIG_H
#define SIMCAM_CONFIG_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simcam/operations.h"
#include "simcam/ppm.h"

namespace simcam {

enum class ConfigProblem {
  None,
  FailUnknown,
  FailCallInvalid,
  ModelInvalid,
  TypeInvalid,
  RegisterInvalid,
  ImagesInvalid,
  SceneUnreadable,
  SceneMalformed,
  SceneTruncated,
  SceneOversized,
  SceneNotRegular,
  FrameRateInvalid,
  OpenTimeInvalid,
  StallInvalid,
  SceneRightUnreadable,
  SceneRightMalformed,
  SceneRightTruncated,
  SceneRightOversized,
  SceneRightNotRegular,
  SceneRightSizeMismatch,
  SceneRightWithoutScene,
  RowPaddingInvalid,
  BuiltinSceneInvalid,
  BuiltinSceneWithScene,
};

// A rectified pair: camera 0's ideal view and camera 1's.
struct ScenePair {
  std::shared_ptr<const RgbImage> left;
  std::shared_ptr<const RgbImage> right;
};

struct CameraConfig {
  int32_t model = 12;
  bool color = true;
  uint32_t register1F28 = 0;
  int images = 2;
  FailInjection fail;
  // The ideal rectified view of camera 0; never null once `problem` is None.
  // Shared: the built-in scene is made once, and cached frames keep theirs.
  std::shared_ptr<const RgbImage> scene;
  // With SIMCAM_SCENE_RIGHT, camera 1's rectified view, of the scene's size;
  // SIMCAM_BUILTIN_SCENE=objects or moving gives a built-in pair here too; null for
  // the flat built-in geometry (the patches 2.4 m away).
  std::shared_ptr<const RgbImage> sceneRight;
  // SIMCAM_BUILTIN_SCENE=moving: the pairs the camera shows in turn, the
  // frame numbered n on the camera's clock showing pair n % size (`scene` and
  // `sceneRight` are pair 0); null for a scene that stands still.  Made once
  // per process and shared.
  std::shared_ptr<const std::vector<ScenePair>> phases;
  double frameRate = 0.0;  // frames per second the camera delivers; 0: a grab never waits
  double openMs = 0.0;     // bringing the camera up and downloading its calibration
  // SIMCAM_STALL: frames a stream delivers before the camera stops delivering.
  std::optional<uint64_t> stallAfter;
  // SIMCAM_ROW_PADDING: bytes each raw row carries past its pixels, as a
  // camera whose rows are aligned wider than the image does.
  int rowPadding = 0;
  std::string tempFolder;  // where the calibration goes when no memory file can hold it
  ConfigProblem problem = ConfigProblem::None;
  // For the scene problems: the whole text naming the variable, the path and
  // the reason, e.g. "SIMCAM_SCENE /x.ppm cannot be read: No such file or
  // directory"; empty for the others.
  std::string problemText;
};

// getenv, except that an empty value counts as unset.
const char* environmentValue(const char* name);

// Strict parsers: digits only, no sign, no surrounding blanks.
std::optional<int32_t> parseModel(std::string_view text);
std::optional<uint32_t> parseRegisterValue(std::string_view text);  // decimal or 0x hex
std::optional<int> parseImageCount(std::string_view text);          // 2 or 3
std::optional<bool> parseCameraTypeIsColor(std::string_view text);  // "color" / "mono"
// A decimal number from 0 to `limit`, with an optional fraction ("7.5").
std::optional<double> parseAmount(std::string_view text, double limit);
// 0 or a rate from kMinFrameRate to kMaxFrameRate.
std::optional<double> parseFrameRate(std::string_view text);
// A whole number of frames from 0 to kMaxStallFrames.
std::optional<uint64_t> parseStallFrames(std::string_view text);
// A whole number of bytes from 0 to kMaxRowPadding.
std::optional<int> parseRowPadding(std::string_view text);
// SIMCAM_BUILTIN_SCENE: "patches" (the flat grid), "objects" (the pair
// with depth) or "moving" (the pairs of the objects scene whose red box
// moves); nothing else, in no other spelling.
enum class BuiltinScene { Patches, Objects, Moving };
std::optional<BuiltinScene> parseBuiltinScene(std::string_view text);

// Where the optical axis crosses the rectified images, as fractions of their
// height and width from the top-left corner of the first pixel: pixel
// coordinate = fraction x size - 0.5 (0.5 is the exact centre).
struct PrincipalPoint {
  double rowFraction;
  double colFraction;
};
// The stereo stand-in's own, without SIMCAM_PRINCIPAL_POINT: a few pixels
// below and left of the centre (at 320 x 240, row 122.5 and column 155.5
// instead of 119.5 and 159.5), as a lens whose axis is not exactly at the
// sensor's centre leaves it after rectification.  Row and column are off by
// different amounts, so a program that swaps them, or assumes the centre, is
// visibly wrong.  The built-in scene is a plane facing the cameras, so its
// depth and disparities do not depend on where the axis is.
inline constexpr PrincipalPoint kBuiltinPrincipalPoint{0.5125, 0.4875};
// "<row>,<col>", each a decimal fraction from 0 to 1 ("0.5,0.5").
std::optional<PrincipalPoint> parsePrincipalPoint(std::string_view text);

inline constexpr double kMaxFrameRate = 1000.0;
// A slower camera would deliver its first frame after minutes or years; 0
// stays allowed and means "no frame rate".
inline constexpr double kMinFrameRate = 0.1;
inline constexpr uint64_t kMaxStallFrames = 1000000000;
inline constexpr double kMaxOpenMs = 60000.0;
// More than any alignment a camera pads to, and small enough that a padded
// full frame stays within the frame cache's budget.
inline constexpr int kMaxRowPadding = 4096;

// Reads every SIMCAM_* variable (and TMPDIR) and loads the scene.  The first
// problem found, in the order of the fields above, is kept in `problem`.
CameraConfig readCameraConfig();

// Sensor size of a model: model 11 has a 1024 x 768 sensor, the others 1280 x 960.
int sensorWidth(int32_t model);
int sensorHeight(int32_t model);

}  // namespace simcam

#endif
