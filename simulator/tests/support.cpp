/*
 * Test helpers for the simulator. TempFolder makes a new directory under the system temp path and
 * deletes it, with everything in it, when destroyed. Environment saves each variable's earlier
 * value before changing it and puts the values back when destroyed. SimcamTest joins the two, so
 * every test starts with the listed SIMCAM_* variables unset and TMPDIR pointing at its own
 * folder. runPipeline calls the camera and stereo operations in one fixed order, logs each result
 * code and stops at the first failure, then stops and destroys what it created. rectify runs only
 * the stereo steps on a buffer that is already prepared.
 */
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "simcam/files.h"
#include "simcam/operations.h"

namespace simtest {

TempFolder::TempFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so after a successful call pattern holds the
  // name of the directory it made; data() gives the writable buffer mkdtemp needs.
  std::string pattern = (std::filesystem::temp_directory_path() / "simcam-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Errors are ignored because a destructor must not throw, and a folder that is already gone
  // needs no removal.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // Directory iteration order is unspecified, so the names are sorted to give tests a stable list
  // to compare.
  std::sort(names.begin(), names.end());
  return names;
}

Environment::~Environment() {
  // Values are restored from newest to oldest, so when one name was changed twice, the value saved
  // first is written last and wins; that is the value from before the test.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void Environment::remember(const char* name) {
  const char* old = std::getenv(name);
  // An absent variable is saved as nullopt, so the destructor unsets it instead of giving it a
  // value.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void Environment::set(const char* name, const std::string& value) {
  // The old value is saved before the change so the destructor can undo it; each call adds an
  // entry, even for a name already saved.
  remember(name);
  ::setenv(name, value.c_str(), 1);
}

void Environment::unset(const char* name) {
  remember(name);
  ::unsetenv(name);
}

SimcamTest::SimcamTest() {
  for (const char* name :
       {"SIMCAM_MODEL", "SIMCAM_TYPE", "SIMCAM_REGISTER_1F28", "SIMCAM_IMAGES", "SIMCAM_SCENE",
        "SIMCAM_SCENE_RIGHT", "SIMCAM_FAIL", "SIMCAM_FRAME_RATE", "SIMCAM_OPEN_MS", "SIMCAM_STALL",
        "SIMCAM_ROW_PADDING", "SIMCAM_BUILTIN_SCENE"}) {
    // Each name is saved before it is unset, so values that were set outside the test come back
    // afterwards.
    env_.unset(name);
  }
  // tmp_ is declared before env_, so it already exists when this body runs; env_ is destroyed
  // first, so TMPDIR is restored before the folder is removed.
  env_.set("TMPDIR", tmp_.path());
}

std::string testName(std::string_view description) {
  std::string name;
  // Any character that is not a letter or digit becomes an underscore, since test names may hold
  // only those: "left, 2 rows" gives "left__2_rows". The cast keeps negative char values away from
  // isalnum.
  for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open or a failed write throws with the
  // path.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads every byte unchanged; binary mode keeps line endings as they are.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the first recorded code for that operation, or nullopt if the run stopped before reaching
// it.
std::optional<int32_t> PipelineResult::code(std::string_view operation) const {
  for (const auto& [name, value] : codes) {
    if (name == operation) return value;
  }
  return std::nullopt;
}

bool PipelineResult::allSucceeded() const {
  // Both checks are needed: a full count of entries and every code zero. A shorter list means some
  // step never ran.
  return codes.size() == simcam::kOperationNames.size() &&
         std::all_of(codes.begin(), codes.end(), [](const auto& entry) { return entry.second == 0; });
}

PipelineResult runPipeline(const PipelineOptions& options, const std::string& saveFolder) {
  PipelineResult result;
  // Appends the operation and its code to the log and reports whether it succeeded, so each step
  // fits on one guarded line.
  auto record = [&result](const char* operation, int32_t code) {
    result.codes.emplace_back(operation, code);
    return code == 0;
  };

  FlyCaptureContext camera = nullptr;
  TriclopsContext stereo = nullptr;
  // Set only after start succeeds, so stop is called only for a stream that began.
  bool streaming = false;
  // If no camera context exists there is nothing to clean up, so the run ends here with the one
  // entry.
  if (!record("flycaptureCreateContext", flycaptureCreateContext(&camera))) return result;

  // The caller's sequence; returns at the first failure.
  [&] {
    char* calFile = nullptr;
    if (!record("flycaptureInitialize", flycaptureInitialize(camera, 0))) return;
    if (!record("flycaptureGetCalibrationFileFromCamera", flycaptureGetCalibrationFileFromCamera(camera, &calFile)))
      return;
    // The file is read as soon as the camera gives its path, before the stereo library opens the
    // same file.
    result.calibration = readFile(calFile);
    if (!record("triclopsGetDefaultContextFromFile", triclopsGetDefaultContextFromFile(&stereo, calFile))) return;
    if (!record("flycaptureGetCameraInfo", flycaptureGetCameraInfo(camera, &result.info))) return;
    if (!record("flycaptureGetCameraRegister", flycaptureGetCameraRegister(camera, 0x1F28, &result.register1F28)))
      return;
    if (!record("flycaptureStartCustomImage", flycaptureStartCustomImage(camera, 3, 0, 0, options.width, options.height,
                                                                         100.0f, options.pixelFormat))) {
      return;
    }
    streaming = true;
    if (!record("flycaptureSetGrabTimeout", flycaptureSetGrabTimeout(camera, options.grabTimeoutMs))) return;
    if (!record("triclopsSetResolution", triclopsSetResolution(stereo, options.rectRows, options.rectCols))) return;
    if (!record("triclopsGetRectifiedGeometry",
                triclopsGetRectifiedGeometry(stereo, &result.focalLengthPixels, &result.baselineMetres))) {
      return;
    }
    if (!record("triclopsGetRectifiedPrincipalPoint",
                triclopsGetRectifiedPrincipalPoint(stereo, &result.principalRow, &result.principalCol))) {
      return;
    }
    if (!record("flycaptureGrabImage2", flycaptureGrabImage2(camera, &result.grabbed))) return;
    // Nothing waits: cancels nothing, and the stream goes on.
    if (!record("flycaptureCancelGrab", flycaptureCancelGrab(camera))) return;

    const FlyCaptureImage& grabbed = result.grabbed;
    // Copies iRowInc x iRows bytes, which is the whole frame including any row padding.
    result.raw.assign(grabbed.pData,
                      grabbed.pData + static_cast<size_t>(grabbed.iRowInc) * static_cast<size_t>(grabbed.iRows));
    // Zeroed, so a byte prepare forgets to write shows up as a 0 in the unused slot.
    result.buffer.assign(static_cast<size_t>(grabbed.iCols) * static_cast<size_t>(grabbed.iRows) *
                             static_cast<size_t>(grabbed.iNumImages) * 4,
                         0);
    // prepare writes into this zeroed buffer of cols x rows x images x 4 bytes; for example, 640 x
    // 480 x 2 x 4 = 2,457,600.
    result.prepared.pData = result.buffer.data();
    if (!record("flycapturePrepareStereoImage",
                flycapturePrepareStereoImage(camera, grabbed, nullptr, &result.prepared))) {
      return;
    }

    TriclopsInput input{};
    // Columns and rows come from the grabbed frame, the byte row increment is prepare's iRowInc
    // times 4, and the timestamp is the one prepare set.
    if (!record("triclopsBuildPackedTriclopsInput",
                triclopsBuildPackedTriclopsInput(
                    grabbed.iCols, grabbed.iRows, result.prepared.iRowInc * 4, result.prepared.timeStamp.ulSeconds,
                    result.prepared.timeStamp.ulMicroSeconds, result.buffer.data(), &input))) {
      return;
    }
    TriclopsPackedColorImage image{};
    if (!record("triclopsRectifyPackedColorImage", triclopsRectifyPackedColorImage(stereo, 0, &input, &image))) return;
    result.rectified.rows = image.nrows;
    result.rectified.cols = image.ncols;
    result.rectified.rowinc = image.rowinc;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data);
    // The pixels are copied out because they belong to the stereo context, which is destroyed
    // before this function returns.
    result.rectified.pixels.assign(bytes, bytes + static_cast<size_t>(image.nrows) * static_cast<size_t>(image.rowinc));

    // When savePath is empty, the image is saved as rectified.ppm in the given folder.
    const std::string target = options.savePath.empty() ? saveFolder + "/rectified.ppm" : options.savePath;
    // This is the last step, so its code is recorded but no early return is needed.
    record("triclopsSavePackedColorImage", triclopsSavePackedColorImage(&image, target.c_str()));
  }();

  // Clean-up runs after any failing step: stop runs only if start succeeded, the camera context is
  // always destroyed, and the stereo context is destroyed only if it was made. Each of these codes
  // is logged too.
  if (streaming) record("flycaptureStop", flycaptureStop(camera));
  record("flycaptureDestroyContext", flycaptureDestroyContext(camera));
  if (stereo != nullptr) record("triclopsDestroyContext", triclopsDestroyContext(stereo));
  return result;
}

Rectified rectify(const std::string& calibration, const FlyCaptureImage& prepared, std::vector<uint8_t>& buffer,
                  TriclopsCamera camera, int32_t rows, int32_t cols) {
  Rectified out;
  TriclopsContext stereo = nullptr;
  // The stereo library reads calibration from a path, so the text is first written to a private
  // file under /tmp.
  const auto file = simcam::PrivateFile::create(calibration, "/tmp");
  if (file == nullptr) throw std::runtime_error("no private file for the calibration");
  out.code = triclopsGetDefaultContextFromFile(&stereo, file->path().c_str());
  // No context was made, so there is nothing to destroy.
  if (out.code != TriclopsErrorOk) return out;
  TriclopsInput input{};
  TriclopsPackedColorImage result{};
  // Each call runs only if the one before returned TriclopsErrorOk, and out.code keeps the first
  // failing code. The pixels are copied only when all three calls succeed.
  if ((out.code = triclopsSetResolution(stereo, rows, cols)) == TriclopsErrorOk &&
      (out.code = triclopsBuildPackedTriclopsInput(prepared.iCols, prepared.iRows, prepared.iRowInc * 4, 0, 0,
                                                   buffer.data(),
                                                   &input)) == TriclopsErrorOk &&
      (out.code = triclopsRectifyPackedColorImage(stereo, camera, &input, &result)) == TriclopsErrorOk) {
    out.rows = result.nrows;
    out.cols = result.ncols;
    out.rowinc = result.rowinc;
    const auto* bytes = reinterpret_cast<const uint8_t*>(result.data);
    out.pixels.assign(bytes, bytes + static_cast<size_t>(result.nrows) * static_cast<size_t>(result.rowinc));
  }
  // The context is destroyed on success and on failure once it exists; the pixels already copied
  // into out do not depend on it.
  triclopsDestroyContext(stereo);
  return out;
}

}  // namespace simtest
