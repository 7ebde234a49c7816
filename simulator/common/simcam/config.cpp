#include "simcam/config.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "simcam/cache.h"
#include "simcam/files.h"
#include "simcam/objects_scene.h"
#include "simcam/scene.h"

namespace simcam {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits in the given base, no sign; nullopt past `limit`.
std::optional<uint64_t> parseUnsigned(std::string_view text, unsigned base, uint64_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = base == 16 ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }
  return value;
}

ConfigProblem sceneProblem(PpmProblem problem, bool right) {
  switch (problem) {
    case PpmProblem::None:
      return ConfigProblem::None;
    case PpmProblem::Unreadable:
      return right ? ConfigProblem::SceneRightUnreadable : ConfigProblem::SceneUnreadable;
    case PpmProblem::Malformed:
      return right ? ConfigProblem::SceneRightMalformed : ConfigProblem::SceneMalformed;
    case PpmProblem::Truncated:
      return right ? ConfigProblem::SceneRightTruncated : ConfigProblem::SceneTruncated;
    case PpmProblem::Oversized:
      return right ? ConfigProblem::SceneRightOversized : ConfigProblem::SceneOversized;
    case PpmProblem::NotRegular:
      return right ? ConfigProblem::SceneRightNotRegular : ConfigProblem::SceneNotRegular;
  }
  return right ? ConfigProblem::SceneRightMalformed : ConfigProblem::SceneMalformed;
}

// A path as it may appear in a one-line message: control bytes (a newline
// would split the failure line) become '?', and a path longer than any file
// name could be is cut.
std::string printablePath(const char* path) {
  constexpr size_t kLongest = 1024;
  std::string text;
  for (const char* c = path; *c != '\0'; ++c) {
    if (text.size() == kLongest) {
      text += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(*c);
    text += (byte < 0x20 || byte == 0x7f) ? '?' : *c;
  }
  return text;
}

// What kind of thing a path names that is no regular file.
const char* notRegularKind(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return "not a regular file";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

// strerror_r comes in the XSI form (an int) or the GNU one (the text);
// either way no buffer is shared with another thread, as strerror's may be.
[[maybe_unused]] const char* errorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) {
  return text;
}

std::string describeErrno(int error) {
  char buffer[256] = {};
  return errorTextOf(strerror_r(error != 0 ? error : EIO, buffer, sizeof buffer), buffer);
}

// "<variable> <path> <what is wrong>", the text a scene problem reports.
std::string sceneProblemText(const char* variable, const char* path, PpmProblem problem, int error) {
  std::string text = std::string(variable) + " " + printablePath(path) + " ";
  switch (problem) {
    case PpmProblem::None:
      return {};
    case PpmProblem::Unreadable:
      return text + "cannot be read: " + describeErrno(error);
    case PpmProblem::Malformed:
      return text + "is not a binary PPM with maxval 255";
    case PpmProblem::Truncated:
      return text + "is truncated (the file ends before its last pixel)";
    case PpmProblem::Oversized:
      return text + "is too large (at most 8192 pixels a side and 32M pixels)";
    case PpmProblem::NotRegular:
      return text + "is not a regular file (" + notRegularKind(path) + ")";
  }
  return text + "cannot be used";
}

std::shared_ptr<const RgbImage> sharedBuiltinScene() {
  // Never destroyed, like the stand-ins' other process-wide state: a thread
  // may still be rendering from it while exit() runs the destructors.
  static const auto* scene = new std::shared_ptr<const RgbImage>(std::make_shared<const RgbImage>(builtinScene()));
  return *scene;
}

// The objects pair's views, made once on first use and never destroyed, as above.
std::shared_ptr<const RgbImage> sharedObjectsView(bool right) {
  struct Views {
    std::shared_ptr<const RgbImage> left;
    std::shared_ptr<const RgbImage> right;
  };
  static const auto* views = [] {
    RgbPair pair = objectsScene();
    return new Views{std::make_shared<const RgbImage>(std::move(pair.left)),
                     std::make_shared<const RgbImage>(std::move(pair.right))};
  }();
  return right ? views->right : views->left;
}

// The moving scene's pairs, one per phase, made once on first use and never
// destroyed, as above: a camera only picks one per frame.
std::shared_ptr<const std::vector<ScenePair>> sharedMovingPhases() {
  static const auto* phases = [] {
    std::vector<ScenePair> pairs;
    for (size_t phase = 0; phase < kMovingPhases.size(); ++phase) {
      RgbPair pair = movingScene(phase);
      pairs.push_back(ScenePair{std::make_shared<const RgbImage>(std::move(pair.left)),
                                std::make_shared<const RgbImage>(std::move(pair.right))});
    }
    return new std::shared_ptr<const std::vector<ScenePair>>(
        std::make_shared<const std::vector<ScenePair>>(std::move(pairs)));
  }();
  return *phases;
}

// A scene file as it was when read.
struct SceneFile {
  FileStamp stamp;
  std::shared_ptr<const RgbImage> scene;
};

// Longer than any file system's timestamp step: a file whose times are
// this much older than the moment we started reading it cannot change
// afterwards without its change time moving on.
constexpr int64_t kSettledNs = int64_t{2} * 1000 * 1000 * 1000;

LruCache<std::string, SceneFile>& sceneFiles() {
  // Never destroyed, like the other caches: contexts may outlive static destruction.
  static auto* cache = new LruCache<std::string, SceneFile>(kSceneFileCacheCapacity);
  return *cache;
}

// The scene in the file at `path`.  Replay tests rewrite scene files, in
// place and quickly, so the file is read again unless it is exactly as it was
// and was already settled when it was read: a rewrite within one timestamp
// tick of that read cannot then go unnoticed.
std::shared_ptr<const RgbImage> sceneFromFile(const char* path, PpmProblem& problem) {
  FileStamp now;
  if (stampFile(path, now)) {
    if (const std::shared_ptr<SceneFile> known = sceneFiles().find(path); known && known->stamp == now) {
      problem = PpmProblem::None;
      return known->scene;
    }
  }
  const int64_t readFrom = wallClockNs();
  auto scene = std::make_shared<RgbImage>();
  FileStamp stamp;
  errno = 0;
  problem = readPpmFile(path, *scene, &stamp);
  if (problem != PpmProblem::None) return nullptr;
  if (std::max(stamp.modifiedNs, stamp.changedNs) < readFrom - kSettledNs) {
    sceneFiles().put(path, std::make_shared<SceneFile>(SceneFile{stamp, scene}));
  }
  return scene;
}

}  // namespace

const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return (value == nullptr || *value == '\0') ? nullptr : value;
}

std::optional<int32_t> parseModel(std::string_view text) {
  const auto value = parseUnsigned(text, 10, std::numeric_limits<int32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<uint32_t> parseRegisterValue(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const auto value = hex ? parseUnsigned(text.substr(2), 16, std::numeric_limits<uint32_t>::max())
                         : parseUnsigned(text, 10, std::numeric_limits<uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<int> parseImageCount(std::string_view text) {
  if (text == "2") return 2;
  if (text == "3") return 3;
  return std::nullopt;
}

std::optional<double> parseAmount(std::string_view text, double limit) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > 9 || (point != std::string_view::npos && fraction.empty()) ||
      fraction.size() > 9) {
    return std::nullopt;
  }
  const auto integral = parseUnsigned(whole, 10, 999999999);
  const auto fractional = fraction.empty() ? std::optional<uint64_t>(0) : parseUnsigned(fraction, 10, 999999999);
  if (!integral || !fractional) return std::nullopt;
  const double value =
      static_cast<double>(*integral) + static_cast<double>(*fractional) / std::pow(10.0, static_cast<double>(fraction.size()));
  if (value > limit) return std::nullopt;
  return value;
}

std::optional<double> parseFrameRate(std::string_view text) {
  const auto rate = parseAmount(text, kMaxFrameRate);
  if (!rate || (*rate != 0.0 && *rate < kMinFrameRate)) return std::nullopt;
  return rate;
}

std::optional<uint64_t> parseStallFrames(std::string_view text) {
  return parseUnsigned(text, 10, kMaxStallFrames);
}

std::optional<int> parseRowPadding(std::string_view text) {
  const auto bytes = parseUnsigned(text, 10, static_cast<uint64_t>(kMaxRowPadding));
  if (!bytes) return std::nullopt;
  return static_cast<int>(*bytes);
}

std::optional<BuiltinScene> parseBuiltinScene(std::string_view text) {
  if (text == "patches") return BuiltinScene::Patches;
  if (text == "objects") return BuiltinScene::Objects;
  if (text == "moving") return BuiltinScene::Moving;
  return std::nullopt;
}

std::optional<PrincipalPoint> parsePrincipalPoint(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto row = parseAmount(text.substr(0, comma), 1.0);
  const auto col = parseAmount(text.substr(comma + 1), 1.0);
  if (!row || !col) return std::nullopt;
  return PrincipalPoint{*row, *col};
}

std::optional<bool> parseCameraTypeIsColor(std::string_view text) {
  if (text == "color") return true;
  if (text == "mono") return false;
  return std::nullopt;
}

CameraConfig readCameraConfig() {
  CameraConfig config;
  auto note = [&config](ConfigProblem problem) {
    if (config.problem == ConfigProblem::None) config.problem = problem;
  };

  config.fail = readFailInjection();
  if (config.fail.problem == FailInjection::Problem::UnknownOperation) note(ConfigProblem::FailUnknown);
  if (config.fail.problem == FailInjection::Problem::BadCallNumber) note(ConfigProblem::FailCallInvalid);

  if (const char* text = environmentValue("SIMCAM_MODEL")) {
    if (auto model = parseModel(text)) {
      config.model = *model;
    } else {
      note(ConfigProblem::ModelInvalid);
    }
  }
  if (const char* text = environmentValue("SIMCAM_TYPE")) {
    if (auto color = parseCameraTypeIsColor(text)) {
      config.color = *color;
    } else {
      note(ConfigProblem::TypeInvalid);
    }
  }
  if (const char* text = environmentValue("SIMCAM_REGISTER_1F28")) {
    if (auto value = parseRegisterValue(text)) {
      config.register1F28 = *value;
    } else {
      note(ConfigProblem::RegisterInvalid);
    }
  }
  if (const char* text = environmentValue("SIMCAM_IMAGES")) {
    if (auto images = parseImageCount(text)) {
      config.images = *images;
    } else {
      note(ConfigProblem::ImagesInvalid);
    }
  }

  if (const char* text = environmentValue("SIMCAM_FRAME_RATE")) {
    if (auto rate = parseFrameRate(text)) {
      config.frameRate = *rate;
    } else {
      note(ConfigProblem::FrameRateInvalid);
    }
  }
  if (const char* text = environmentValue("SIMCAM_OPEN_MS")) {
    if (auto ms = parseAmount(text, kMaxOpenMs)) {
      config.openMs = *ms;
    } else {
      note(ConfigProblem::OpenTimeInvalid);
    }
  }

  if (const char* text = environmentValue("SIMCAM_STALL")) {
    if (auto frames = parseStallFrames(text)) {
      config.stallAfter = *frames;
    } else {
      note(ConfigProblem::StallInvalid);
    }
  }
  if (const char* text = environmentValue("SIMCAM_ROW_PADDING")) {
    if (auto bytes = parseRowPadding(text)) {
      config.rowPadding = *bytes;
    } else {
      note(ConfigProblem::RowPaddingInvalid);
    }
  }
  std::optional<BuiltinScene> builtin;
  if (const char* text = environmentValue("SIMCAM_BUILTIN_SCENE")) {
    builtin = parseBuiltinScene(text);
    if (!builtin) {
      note(ConfigProblem::BuiltinSceneInvalid);
    } else if (environmentValue("SIMCAM_SCENE") != nullptr || environmentValue("SIMCAM_SCENE_RIGHT") != nullptr) {
      // Which scene the camera sees would be a guess: say so instead.
      note(ConfigProblem::BuiltinSceneWithScene);
    }
  }

  // Loading a scene that will never be used would only delay the report.
  if (config.problem == ConfigProblem::None) {
    const char* leftPath = environmentValue("SIMCAM_SCENE");
    const char* rightPath = environmentValue("SIMCAM_SCENE_RIGHT");
    // Each view is read, and reported, on its own: the first problem wins.
    auto load = [&config, &note](const char* variable, const char* path, bool right) {
      PpmProblem problem = PpmProblem::None;
      std::shared_ptr<const RgbImage> view = sceneFromFile(path, problem);
      const int error = errno;
      if (problem != PpmProblem::None) {
        note(sceneProblem(problem, right));
        config.problemText = sceneProblemText(variable, path, problem, error);
      }
      return view;
    };
    if (leftPath == nullptr) {
      if (rightPath != nullptr) {
        // A right view with the built-in left one would be no stereo pair.
        note(ConfigProblem::SceneRightWithoutScene);
      } else if (builtin == BuiltinScene::Objects) {
        // Through the same path as a pair of files, so its disparities scale
        // with the frame as theirs do.
        config.scene = sharedObjectsView(false);
        config.sceneRight = sharedObjectsView(true);
      } else if (builtin == BuiltinScene::Moving) {
        config.phases = sharedMovingPhases();
        config.scene = config.phases->front().left;
        config.sceneRight = config.phases->front().right;
      } else {
        config.scene = sharedBuiltinScene();
      }
    } else {
      config.scene = load("SIMCAM_SCENE", leftPath, false);
      if (config.scene != nullptr && rightPath != nullptr) {
        config.sceneRight = load("SIMCAM_SCENE_RIGHT", rightPath, true);
        const RgbImage* left = config.scene.get();
        const RgbImage* right = config.sceneRight.get();
        if (right != nullptr && (right->width != left->width || right->height != left->height)) {
          note(ConfigProblem::SceneRightSizeMismatch);
          config.problemText = "SIMCAM_SCENE_RIGHT " + printablePath(rightPath) + " is " +
                               std::to_string(right->width) + " x " + std::to_string(right->height) +
                               " pixels, not the " + std::to_string(left->width) + " x " +
                               std::to_string(left->height) + " of SIMCAM_SCENE";
        }
      }
    }
    if (config.problem != ConfigProblem::None) {
      config.scene.reset();
      config.sceneRight.reset();
      config.phases.reset();
    }
  }

  const char* tmp = environmentValue("TMPDIR");
  config.tempFolder = tmp != nullptr ? tmp : "/tmp";
  return config;
}

int sensorWidth(int32_t model) {
  return model == 11 ? 1024 : 1280;
}
int sensorHeight(int32_t model) {
  return model == 11 ? 768 : 960;
}

}  // namespace simcam
