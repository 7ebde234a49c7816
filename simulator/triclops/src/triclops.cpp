// The stereo stand-in: reads the simulated camera's calibration and
// rectifies its frames by undoing each sensor's lens.

#include "triclops.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simcam/cache.h"
#include "simcam/calibration.h"
#include "simcam/config.h"
#include "simcam/files.h"
#include "simcam/operations.h"
#include "simcam/ppm.h"
#include "simcam/lens.h"
#include "simcam/record.h"
#include "simcam/rectify_map.h"
#include "simcam/registry.h"
#include "triclops_errors.h"

using namespace simcam::tc;

// The pixels of one camera's last rectified image; kept until the next
// rectification of that camera outgrows them, the resolution changes or
// the context is destroyed.
struct RectifiedBuffer {
  // Reallocated only when a rectification needs more pixels than capacity holds, so a later
  // smaller size reuses the same block.
  std::unique_ptr<TriclopsPackedColorPixel[]> pixels;
  size_t capacity = 0;  // in pixels
};

struct TriclopsRectifier {
  // Parsed once from the file when the context is made.
  simcam::Calibration calibration;
  // Read when the context is made; the operations that take this context check these settings, not
  // the current environment.
  simcam::FailInjection fail;
  // Defaults used until triclopsSetResolution is called. The geometry and principal point queries
  // still refuse to answer until resolutionSet is true.
  int rows = 240;  // until triclopsSetResolution says otherwise
  int cols = 320;
  bool resolutionSet = false;
  // Read from SIMCAM_PRINCIPAL_POINT when the context is made.
  simcam::PrincipalPoint principalPoint = simcam::kBuiltinPrincipalPoint;
  // One per camera selector, so the views of one frame are valid together.
  std::vector<RectifiedBuffer> rectified;
};

namespace {

// Largest number of rows or columns that triclopsSetResolution accepts.
constexpr int kMaxSide = 4096;
// Packed rows must be addressable with int32 byte increments.
constexpr int64_t kMaxRowBytes = INT32_MAX;

using StereoPtr = std::shared_ptr<TriclopsRectifier>;

// Every live stereo context; handles are names looked up here.
simcam::HandleRegistry<TriclopsRectifier>& stereoContexts() {
  static auto* registry = new simcam::HandleRegistry<TriclopsRectifier>(0x57E);  // never destroyed
  return *registry;
}

// The codes this library hands to the shared guard and registry for them to return in place of
// their own failures.
constexpr simcam::GuardCodes<TriclopsError> kGuardCodes{kOk, kNullContext, kUnknownContext, kOutOfMemory,
                                                         kInternal};

// Fills out with the live context for handle, or returns one of kGuardCodes for a null or unknown
// handle.
TriclopsError lookUp(TriclopsContext handle, StereoPtr& out) {
  return stereoContexts().lookUp(handle, out, kGuardCodes);
}

template <typename Operation>
TriclopsError guarded(Operation&& operation) noexcept {
  return simcam::guarded(kGuardCodes, std::forward<Operation>(operation));
}

// For the operations without a context, SIMCAM_FAIL is read when called.
TriclopsError checkInjection(const simcam::FailInjection& fail, const char* operation) {
  // A malformed SIMCAM_FAIL gets its own error before any operation is matched, so a mistyped
  // setting is reported.
  if (fail.problem == simcam::FailInjection::Problem::UnknownOperation) return kFailUnknown;
  if (fail.problem == simcam::FailInjection::Problem::BadCallNumber) return kFailCallInvalid;
  return fail.fails(operation) ? kInjectedFailure : kOk;
}

TriclopsError calibrationError(simcam::CalibrationProblem problem) {
  switch (problem) {
    case simcam::CalibrationProblem::None:
      return kOk;
    case simcam::CalibrationProblem::BadMagic:
      return kCalibrationBadMagic;
    case simcam::CalibrationProblem::Malformed:
      return kCalibrationMalformed;
    case simcam::CalibrationProblem::OutOfRange:
      return kCalibrationOutOfRange;
  }
  // Reached only for a problem value outside the cases listed.
  return kInternal;
}

bool validPackedImage(int64_t rows, int64_t cols, int64_t rowinc) {
  // Rows and columns must be positive, columns must be few enough that cols x 4 fits in int32, and
  // rowinc must hold a full row of 4-byte pixels; for example, 320 columns need a rowinc of at
  // least 1280.
  return rows > 0 && cols > 0 && rows <= kMaxRowBytes && cols <= kMaxRowBytes / 4 && rowinc >= cols * 4;
}

// Maps are kept for the sizes stereo_brimlet and its tests rectify to; a
// larger one (up to 4096 x 4096) would cost 8 bytes a pixel, so it is
// worked out pixel by pixel instead.
constexpr int64_t kMaxMappedPixels = 640 * 480;

// A map depends on the lens and the geometries only.  The disparity moves
// the scene, not the lens, so it plays no part.
struct MapKey {
  // Compared exactly, so lenses that differ in any of these fields get separate maps.
  double k1, offsetX, offsetY;
  simcam::RectifyGeometry geometry;

  bool operator==(const MapKey& other) const {
    return k1 == other.k1 && offsetX == other.offsetX && offsetY == other.offsetY && geometry == other.geometry;
  }
};

class CachedMap {
 public:
  // Keeps what the map needs and builds the map only on the first map() call, so a cache entry
  // costs little until it is used.
  CachedMap(const simcam::LensModel& lens, const simcam::RectifyGeometry& geometry)
      : lens_(lens), geometry_(geometry) {}

  const simcam::RectifyMap& map() {
    // Lazy builds the map on first use and hands back the same map afterwards.
    return map_.get([this] { return simcam::buildRectifyMap(lens_, geometry_); });
  }

 private:
  const simcam::LensModel lens_;
  const simcam::RectifyGeometry geometry_;
  simcam::Lazy<simcam::RectifyMap> map_;
};

simcam::LruCache<MapKey, CachedMap>& mapCache() {
  // Never destroyed: a context a host forgets to close may still use it at exit.
  static auto* cache = new simcam::LruCache<MapKey, CachedMap>(simcam::kRectifyMapCacheCapacity);
  return *cache;
}

std::string stereo(TriclopsContext handle) {
  // Formats a handle for the call record under the label stereo.
  return simcam::record::pointer("stereo", handle);
}

}  // namespace

extern "C" {

TriclopsError triclopsGetDefaultContextFromFile(TriclopsContext* pContext, const char* fileName) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    // Checked first because *pContext is written next; nulling it right away means every later
    // failure leaves it null.
    if (pContext == nullptr) return kNullPointer;
    *pContext = nullptr;
    // Read once here and moved into the context, so later calls on this context use these
    // settings.
    simcam::FailInjection fail = simcam::readFailInjection();
    // An injected failure is reported before fileName is checked.
    if (TriclopsError e = checkInjection(fail, "triclopsGetDefaultContextFromFile")) return e;
    if (fileName == nullptr) return kNullPointer;

    std::string text;
    switch (simcam::readSmallFile(fileName, simcam::kMaxCalibrationBytes, text)) {
      case simcam::ReadResult::Ok:
        break;
      case simcam::ReadResult::Unreadable:
      case simcam::ReadResult::NotRegular:
        return kCalibrationUnreadable;
      case simcam::ReadResult::TooLarge:
        // A file over the size limit is reported as malformed, as the text for
        // kCalibrationMalformed says.
        return kCalibrationMalformed;
    }
    auto context = std::make_shared<TriclopsRectifier>();
    // Each parse problem maps onto one calibration code, and the half-built context is dropped on
    // return.
    if (TriclopsError e = calibrationError(simcam::parseCalibration(text, context->calibration))) return e;
    if (const char* value = simcam::environmentValue("SIMCAM_PRINCIPAL_POINT")) {
      // A bad value is refused, never quietly replaced by the built-in point.
      const std::optional<simcam::PrincipalPoint> point = simcam::parsePrincipalPoint(value);
      if (!point) return kPrincipalPointInvalid;
      context->principalPoint = *point;
    }
    // Stored only after every check has passed, so a failed call registers nothing.
    context->fail = std::move(fail);
    // One buffer per sensor, so each camera index that passes the range check has its own output.
    context->rectified.resize(static_cast<size_t>(context->calibration.sensors));
    *pContext = stereoContexts().add<TriclopsContext>(std::move(context));
    return kOk;
  });
  // Recorded after the operation, so the log shows the handle actually returned, or null.
  simcam::record::call("triclopsGetDefaultContextFromFile", result, [&] {
    return (pContext == nullptr ? std::string("null") : stereo(*pContext)) + ", " +
           simcam::record::text("calibration", fileName);
  });
  return result;
}

TriclopsError triclopsSetResolution(TriclopsContext handle, int32_t rows, int32_t cols) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    StereoPtr context;
    if (TriclopsError e = lookUp(handle, context)) return e;
    if (context->fail.fails("triclopsSetResolution")) return kInjectedFailure;
    if (rows <= 0 || cols <= 0 || rows > kMaxSide || cols > kMaxSide) return kBadResolution;
    // Buffers are freed only when the size changes, so setting the same size again keeps earlier
    // images valid.
    if (rows != context->rows || cols != context->cols) {
      // Images of the old size are gone: a caller still reading one reads
      // freed memory, which a checked build reports, instead of a picture
      // of the wrong size.
      for (RectifiedBuffer& buffer : context->rectified) buffer = RectifiedBuffer{};
    }
    context->rows = rows;
    context->cols = cols;
    // Set even when rows and cols equal the defaults, since the geometry queries require an
    // explicit size.
    context->resolutionSet = true;
    return kOk;
  });
  simcam::record::call("triclopsSetResolution", result, [&] {
    return stereo(handle) + ", " + std::to_string(rows) + ", " + std::to_string(cols);
  });
  return result;
}

TriclopsError triclopsGetRectifiedGeometry(TriclopsContext handle, float* pFocalLengthPixels,
                                           float* pBaselineMetres) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    StereoPtr context;
    if (TriclopsError e = lookUp(handle, context)) return e;
    if (context->fail.fails("triclopsGetRectifiedGeometry")) return kInjectedFailure;
    if (pFocalLengthPixels == nullptr || pBaselineMetres == nullptr) return kNullPointer;
    if (!context->resolutionSet) return kResolutionNotSet;
    // Normalised coordinates span the width from -1 to 1, so a focal length
    // of f normalised units is f x cols / 2 pixels of the rectified image.
    const simcam::Calibration& calibration = context->calibration;
    *pFocalLengthPixels = static_cast<float>(simcam::kFocalNormalised * 0.5 * context->cols);
    *pBaselineMetres = static_cast<float>(calibration.lens[1].baseline - calibration.lens[0].baseline);
    return kOk;
  });
  simcam::record::call("triclopsGetRectifiedGeometry", result, [&] {
    std::string arguments = stereo(handle) + ", " + (pFocalLengthPixels == nullptr ? "null" : "focal") + ", " +
                            (pBaselineMetres == nullptr ? "null" : "baseline");
    // The outputs are written only on success, so their values are appended only then.
    if (result == kOk) {
      char values[64];
      std::snprintf(values, sizeof values, " -> %g %g", static_cast<double>(*pFocalLengthPixels),
                    static_cast<double>(*pBaselineMetres));
      arguments += values;
    }
    return arguments;
  });
  return result;
}

TriclopsError triclopsGetRectifiedPrincipalPoint(TriclopsContext handle, float* pPrincipalRow,
                                                 float* pPrincipalCol) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    StereoPtr context;
    if (TriclopsError e = lookUp(handle, context)) return e;
    if (context->fail.fails("triclopsGetRectifiedPrincipalPoint")) return kInjectedFailure;
    if (pPrincipalRow == nullptr || pPrincipalCol == nullptr) return kNullPointer;
    if (!context->resolutionSet) return kResolutionNotSet;
    // Fractions of the size from the image's outer edge, so the point stays
    // on the same spot of the view at every resolution.
    const simcam::PrincipalPoint& point = context->principalPoint;
    *pPrincipalRow = static_cast<float>(point.rowFraction * context->rows - 0.5);
    *pPrincipalCol = static_cast<float>(point.colFraction * context->cols - 0.5);
    return kOk;
  });
  simcam::record::call("triclopsGetRectifiedPrincipalPoint", result, [&] {
    std::string arguments = stereo(handle) + ", " + (pPrincipalRow == nullptr ? "null" : "row") + ", " +
                            (pPrincipalCol == nullptr ? "null" : "col");
    if (result == kOk) {
      char values[64];
      std::snprintf(values, sizeof values, " -> %g %g", static_cast<double>(*pPrincipalRow),
                    static_cast<double>(*pPrincipalCol));
      arguments += values;
    }
    return arguments;
  });
  return result;
}

TriclopsError triclopsBuildPackedTriclopsInput(int32_t cols, int32_t rows, int32_t rowinc, uint32_t timeStampSec,
                                               uint32_t timeStampUsec, void* data, TriclopsInput* pInput) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    // There is no context here, so SIMCAM_FAIL is read from the environment on every call.
    if (TriclopsError e = checkInjection(simcam::readFailInjection(), "triclopsBuildPackedTriclopsInput")) return e;
    if (pInput == nullptr || data == nullptr) return kNullPointer;
    if (!validPackedImage(rows, cols, rowinc)) return kBadInput;
    *pInput = TriclopsInput{rows, cols, rowinc, timeStampSec, timeStampUsec, data};
    return kOk;
  });
  simcam::record::call("triclopsBuildPackedTriclopsInput", result, [&] {
    return std::to_string(cols) + ", " + std::to_string(rows) + ", " + std::to_string(rowinc) + ", " +
           std::to_string(timeStampSec) + ", " + std::to_string(timeStampUsec) + ", " +
           simcam::record::pointer("buffer", data) + ", " + simcam::record::pointer("input", pInput);
  });
  return result;
}

TriclopsError triclopsRectifyPackedColorImage(TriclopsContext handle, TriclopsCamera camera, TriclopsInput* pInput,
                                              TriclopsPackedColorImage* pOutput) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    StereoPtr context;
    if (TriclopsError e = lookUp(handle, context)) return e;
    if (context->fail.fails("triclopsRectifyPackedColorImage")) return kInjectedFailure;
    if (pInput == nullptr || pOutput == nullptr || pInput->data == nullptr) return kNullPointer;
    // camera must index a sensor in the calibration, which also bounds its index into rectified.
    if (camera < 0 || camera >= context->calibration.sensors) return kInvalidCamera;
    if (!validPackedImage(pInput->nrows, pInput->ncols, pInput->rowinc)) return kBadInput;
    // The input's rows hold every sensor's image side by side; the camera
    // selects which one, so its row must hold that many images.
    const int64_t imageBytes = int64_t{pInput->ncols} * 4;
    // For example, 640 columns take 2560 bytes per image, so camera 1 needs a rowinc of at least
    // 5120.
    if (int64_t{pInput->rowinc} < imageBytes * (camera + 1)) return kInvalidCamera;

    const simcam::LensModel& lens = context->calibration.lens[static_cast<size_t>(camera)];
    const int rows = context->rows;
    const int cols = context->cols;
    const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    RectifiedBuffer& buffer = context->rectified[static_cast<size_t>(camera)];
    // The buffer only grows. A smaller size reuses the larger block, while a larger size replaces
    // it and invalidates this camera's earlier output.
    if (pixels > buffer.capacity) {
      // Left uninitialised: every pixel is written below.
      buffer = RectifiedBuffer{};
      buffer.pixels.reset(new TriclopsPackedColorPixel[pixels]);
      buffer.capacity = pixels;
    }
    // The selected camera's image starts camera x imageBytes bytes into each input row.
    const auto* input = static_cast<const uint8_t*>(pInput->data) + imageBytes * camera;
    auto* out = reinterpret_cast<uint8_t*>(buffer.pixels.get());
    const simcam::RectifyGeometry geometry{pInput->nrows, pInput->ncols, static_cast<size_t>(pInput->rowinc), rows,
                                           cols};
    // Outputs of up to 640 x 480 pixels with a geometry that mappable accepts use a map cached by
    // lens and geometry, shared by every context with the same key. Other outputs are worked out
    // pixel by pixel.
    if (int64_t{rows} * cols <= kMaxMappedPixels && simcam::mappable(geometry)) {
      const MapKey key{lens.k1, lens.offsetX, lens.offsetY, geometry};
      const std::shared_ptr<CachedMap> map =
          mapCache().get(key, [&] { return std::make_shared<CachedMap>(lens, geometry); });
      simcam::applyRectifyMap(input, geometry.inRowBytes, map->map(), out);
    } else {
      simcam::rectifyDirect(lens, geometry, input, out);
    }
    pOutput->nrows = rows;
    pOutput->ncols = cols;
    pOutput->rowinc = cols * 4;
    // Points into the context's buffer: valid until the next rectification of this camera, a
    // change of size or the context's destruction.
    pOutput->data = buffer.pixels.get();
    return kOk;
  });
  simcam::record::call("triclopsRectifyPackedColorImage", result, [&] {
    return stereo(handle) + ", " + std::to_string(camera) + ", " + simcam::record::pointer("input", pInput) + ", " +
           simcam::record::pointer("output", pOutput);
  });
  return result;
}

TriclopsError triclopsSavePackedColorImage(TriclopsPackedColorImage* pImage, const char* fileName) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    if (TriclopsError e = checkInjection(simcam::readFailInjection(), "triclopsSavePackedColorImage")) return e;
    if (pImage == nullptr || fileName == nullptr || pImage->data == nullptr) return kNullPointer;
    // Each side is also capped at the PPM limit, and an empty file name is refused.
    if (*fileName == '\0' || pImage->ncols > simcam::kMaxPpmSide || pImage->nrows > simcam::kMaxPpmSide ||
        !validPackedImage(pImage->nrows, pImage->ncols, pImage->rowinc)) {
      return kBadImage;
    }
    const auto rows = static_cast<size_t>(pImage->nrows);
    const auto cols = static_cast<size_t>(pImage->ncols);
    std::string bytes = simcam::ppmHeader(pImage->ncols, pImage->nrows);
    const size_t header = bytes.size();
    // Three bytes per pixel follow the header, for example 230,400 bytes for 320 x 240.
    bytes.resize(header + rows * cols * 3);
    const auto* base = reinterpret_cast<const uint8_t*>(pImage->data);
    char* out = bytes.data() + header;
    for (size_t y = 0; y < rows; ++y) {
      // Rows are stepped by rowinc, so any padding past a row's pixels is skipped.
      const uint8_t* pixel = base + y * static_cast<size_t>(pImage->rowinc);
      // Each packed pixel is blue, green, red, unused, while PPM stores red, green, blue, so the
      // bytes are written in reverse.
      for (size_t x = 0; x < cols; ++x, pixel += 4) {
        *out++ = static_cast<char>(pixel[2]);
        *out++ = static_cast<char>(pixel[1]);
        *out++ = static_cast<char>(pixel[0]);
      }
    }
    // writeFileAtomically returns 0 on success; any other value becomes kSaveFailed.
    return simcam::writeFileAtomically(fileName, bytes) == 0 ? kOk : kSaveFailed;
  });
  simcam::record::call("triclopsSavePackedColorImage", result, [&] {
    return simcam::record::pointer("output", pImage) + ", " + (fileName == nullptr ? "null" : fileName);
  });
  return result;
}

TriclopsError triclopsDestroyContext(TriclopsContext handle) {
  const TriclopsError result = guarded([&]() -> TriclopsError {
    // A null handle is refused before the registry is asked, so it gets its own code.
    if (handle == nullptr) return kNullContext;
    // The context is removed from the registry before the injection check; it is freed, with its
    // buffers, when its last shared owner lets go.
    const StereoPtr context = stereoContexts().remove(handle);
    if (context == nullptr) return kUnknownContext;
    // Released even when a failure is injected, so the caller never leaks it.
    return context->fail.fails("triclopsDestroyContext") ? kInjectedFailure : kOk;
  });
  // Handles are never reused: a later call with this one reads as a use after destroy.
  simcam::record::call("triclopsDestroyContext", result, [&] { return stereo(handle); });
  return result;
}

namespace {

// Fixed text for each known code; the switch has no default, so a code it does not list reaches
// the message after it.
const char* errorText(TriclopsError error) {
  switch (error) {
    case kOk:
      return "success";
    case kNullPointer:
      return "a required pointer argument is null";
    case kNullContext:
      return "the stereo context is null";
    case kCalibrationUnreadable:
      return "the calibration file cannot be read";
    case kInvalidCamera:
      return "invalid camera: not a stereo camera or image this library supports";
    case kCalibrationBadMagic:
      return "the calibration file is not a simulated stereo camera calibration (wrong first line)";
    case kCalibrationMalformed:
      return "the calibration file is malformed (a missing, extra or non-numeric field, or too long)";
    case kCalibrationOutOfRange:
      return "the calibration file holds a value out of range";
    case kBadResolution:
      return "invalid resolution (rows and columns must be between 1 and 4096)";
    case kBadInput:
      return "invalid input image (sizes must be positive and each row must hold its 4-byte pixels)";
    case kBadImage:
      return "invalid image or file name to save (sizes between 1 and 8192, rows holding their 4-byte pixels)";
    case kSaveFailed:
      return "the image cannot be written to that file";
    case kOutOfMemory:
      return "out of memory";
    case kInternal:
      return "internal error in the stereo library";
    case kInjectedFailure:
      return "failure injected through SIMCAM_FAIL";
    case kFailUnknown:
      return "SIMCAM_FAIL names no camera or stereo operation";
    case kFailCallInvalid:
      return "SIMCAM_FAIL has no call number from 1 after its @ (write <operation>@<n>)";
    case kUnknownContext:
      return "the context is not a live stereo context (destroyed, or never created)";
    case kResolutionNotSet:
      return "the rectified size is not set (call triclopsSetResolution first)";
    case kPrincipalPointInvalid:
      return "SIMCAM_PRINCIPAL_POINT is not <row>,<col> with each a fraction of the image from 0 to 1 (0.5,0.5 is "
             "the centre)";
  }
  return "unknown Triclops error code";
}

}  // namespace

const char* triclopsErrorToString(TriclopsError error) {
  // Logged with result 0, since this operation has no failure code of its own.
  simcam::record::call("triclopsErrorToString", 0, [&] { return std::to_string(error); });
  return errorText(error);
}

size_t simcamCachedRectifyMapCount(void) {
  // Catches everything so no exception reaches a C caller; in that case 0 is returned.
  try {
    return mapCache().size();
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
