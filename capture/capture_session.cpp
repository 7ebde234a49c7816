#include "capture/capture_session.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "capture/session_libraries.h"
#include "capture/step_labels.h"
#include "capture/streaming_geometry.h"

namespace brimlet {
namespace {

constexpr unsigned int busIndex = 0;
constexpr int firstCamera = 0;
constexpr int secondCamera = 1;
constexpr unsigned int customImageMode = 3;
constexpr float fullBandwidth = 100.0f;

[[nodiscard]] StepResult checkFlycapture(FlyCaptureError error, const char* label) noexcept {
  if (error != FLYCAPTURE_OK) {
    return StepFailure{label, flycaptureErrorToString(error)};
  }
  return std::nullopt;
}

[[nodiscard]] StepResult checkTriclops(TriclopsError error, const char* label) noexcept {
  if (error != TriclopsErrorOk) {
    return StepFailure{label, triclopsErrorToString(error)};
  }
  return std::nullopt;
}

}  // namespace

std::size_t rowBufferBytes(int32_t cols, int32_t rows, int32_t images) noexcept {
  if (cols <= 0 || rows <= 0 || images <= 0) {
    return 0;
  }
  const auto limit = std::numeric_limits<std::size_t>::max();
  std::size_t bytes = 4;
  for (int32_t factor : {cols, rows, images}) {
    const auto f = static_cast<std::size_t>(factor);
    if (bytes > limit / f) {
      return 0;
    }
    bytes *= f;
  }
  return bytes;
}

CaptureSession::CaptureSession() noexcept : CaptureSession(ownRowBuffer_) {}

CaptureSession::CaptureSession(RowBuffer& shared) noexcept : rowBuffer_(&shared) {
  static_assert(sizeof(Libraries) <= librariesBytes && alignof(Libraries) <= alignof(std::max_align_t),
                "CaptureSession::librariesBytes is too small for the libraries' handles and records");
  // Never destroyed: the session's end releases what the handles refer to.
  static_assert(std::is_trivially_destructible_v<Libraries>);
  new (librariesStorage_) Libraries;
}

CaptureSession::Libraries& CaptureSession::libraries() noexcept {
  return *std::launder(reinterpret_cast<Libraries*>(librariesStorage_));
}

const CaptureSession::Libraries& CaptureSession::libraries() const noexcept {
  return *std::launder(reinterpret_cast<const Libraries*>(librariesStorage_));
}

CaptureSession::~CaptureSession() {
  // Only what a failure (or a caller that stopped early) left open; a
  // capture that ran to its end has closed all of it already.
  Libraries& libs = libraries();
  if (streaming_) {
    (void)flycaptureStop(libs.flycapture);
  }
  ownRowBuffer_.free();
  if (libs.flycapture != nullptr) {
    (void)flycaptureDestroyContext(libs.flycapture);
  }
  if (libs.triclops != nullptr) {
    (void)triclopsDestroyContext(libs.triclops);
  }
}

StepResult CaptureSession::bringUp(int rectRows, int rectCols) noexcept {
  Libraries& libs = libraries();
  // Contexts are kept only once created, so that the destructor never
  // destroys what a failed creation left behind.
  FlyCaptureContext flycapture = nullptr;
  if (auto failure = checkFlycapture(flycaptureCreateContext(&flycapture), stepLabel::createContext)) {
    return failure;
  }
  libs.flycapture = flycapture;
  if (auto failure = checkFlycapture(flycaptureInitialize(libs.flycapture, busIndex), stepLabel::initialize)) {
    return failure;
  }
  // The path belongs to the camera library.
  char* szCalFile = nullptr;
  if (auto failure = checkFlycapture(flycaptureGetCalibrationFileFromCamera(libs.flycapture, &szCalFile),
                                     stepLabel::getCalibrationFile)) {
    return failure;
  }
  TriclopsContext triclops = nullptr;
  if (auto failure = checkTriclops(triclopsGetDefaultContextFromFile(&triclops, szCalFile),
                                   stepLabel::createStereoContext)) {
    return failure;
  }
  libs.triclops = triclops;
  FlyCaptureInfo pInfo{};
  if (auto failure = checkFlycapture(flycaptureGetCameraInfo(libs.flycapture, &pInfo), stepLabel::getCameraInfo)) {
    return failure;
  }

  // Deliberately unchecked: a failed read leaves ulValue 0, the full
  // resolution of a strapped model.
  uint32_t ulValue = 0;
  if (readsStereoModeRegister(pInfo.cameraModel)) {
    (void)flycaptureGetCameraRegister(libs.flycapture, stereoModeRegister, &ulValue);
  }
  const std::optional<StreamingGeometry> setup = streamingGeometry(pInfo.cameraModel, pInfo.cameraType, ulValue);
  if (!setup) {
    return StepFailure{stepLabel::checkCameraModel, triclopsErrorToString(TriclopsErrorInvalidCamera)};
  }

  if (auto failure = checkFlycapture(
          flycaptureStartCustomImage(libs.flycapture, customImageMode, 0, 0, static_cast<unsigned>(setup->width),
                                     static_cast<unsigned>(setup->height), fullBandwidth, setup->pixelFormat),
          stepLabel::startStreaming)) {
    return failure;
  }
  streaming_ = true;
  streamingRows_ = setup->height;
  streamingCols_ = setup->width;
  return checkTriclops(triclopsSetResolution(libs.triclops, rectRows, rectCols), stepLabel::setResolution);
}

namespace {

RectifiedView viewOf(const TriclopsPackedColorImage& image, const FlyCaptureImage& flycaptureImage) noexcept {
  RectifiedView view;
  view.packedPixels = reinterpret_cast<const unsigned char*>(image.data);
  view.rows = image.nrows;
  view.cols = image.ncols;
  view.timestampMicros =
      uint64_t{flycaptureImage.timeStamp.ulSeconds} * 1000000u + flycaptureImage.timeStamp.ulMicroSeconds;
  return view;
}

}  // namespace

GrabResult CaptureSession::grab(bool withSecondCamera) noexcept {
  Libraries& libs = libraries();
  FlyCaptureImage flycaptureImage{};
  const FlyCaptureError grabError = flycaptureGrabImage2(libs.flycapture, &flycaptureImage);
  if (auto failure = checkFlycapture(grabError, stepLabel::grabImage)) {
    GrabResult result{failure, {}, {}, NoFrame::no};
    if (grabError == FLYCAPTURE_TIMEOUT) {
      result.noFrame = NoFrame::timedOut;
    } else if (grabError == FLYCAPTURE_GRAB_CANCELLED) {
      result.noFrame = NoFrame::cancelled;
    }
    return result;
  }

  // Kept from one grab to the next while the frame size stays the same.
  unsigned char* const rowBuffer = rowBuffer_->reserve(
      rowBufferBytes(flycaptureImage.iCols, flycaptureImage.iRows, flycaptureImage.iNumImages));
  if (rowBuffer == nullptr) {
    return {StepFailure{stepLabel::allocateRowBuffer, "out of memory"}, {}, {}, NoFrame::no};
  }

  FlyCaptureImage tempImage{};
  tempImage.pData = rowBuffer;
  if (auto failure =
          checkFlycapture(flycapturePrepareStereoImage(libs.flycapture, flycaptureImage, nullptr, &tempImage),
                          stepLabel::prepareStereoImage)) {
    return {failure, {}, {}, NoFrame::no};
  }

  // The prepared rows are as long as the preparation says, which is what the
  // buffer was sized for; the grabbed frame's row increment may include
  // padding the camera puts after each raw row, and would walk past the end.
  TriclopsInput colorInput{};
  if (auto failure = checkTriclops(
          triclopsBuildPackedTriclopsInput(flycaptureImage.iCols, flycaptureImage.iRows, tempImage.iRowInc * 4,
                                           flycaptureImage.timeStamp.ulSeconds,
                                           flycaptureImage.timeStamp.ulMicroSeconds, rowBuffer, &colorInput),
          stepLabel::buildPackedInput)) {
    return {failure, {}, {}, NoFrame::no};
  }

  libs.colorImage = {};
  if (auto failure =
          checkTriclops(triclopsRectifyPackedColorImage(libs.triclops, firstCamera, &colorInput, &libs.colorImage),
                        stepLabel::rectify)) {
    return {failure, {}, {}, NoFrame::no};
  }
  if (!withSecondCamera) {
    return {std::nullopt, viewOf(libs.colorImage, flycaptureImage), {}, NoFrame::no};
  }
  // The stereo library keeps one rectified image per camera, so the first
  // stays valid while the second is made.
  libs.secondColorImage = {};
  if (auto failure = checkTriclops(
          triclopsRectifyPackedColorImage(libs.triclops, secondCamera, &colorInput, &libs.secondColorImage),
          stepLabel::rectify)) {
    return {failure, {}, {}, NoFrame::no};
  }
  return {std::nullopt, viewOf(libs.colorImage, flycaptureImage), viewOf(libs.secondColorImage, flycaptureImage),
          NoFrame::no};
}

const char* noFrameText(NoFrame why) noexcept {
  return flycaptureErrorToString(why == NoFrame::cancelled ? FLYCAPTURE_GRAB_CANCELLED : FLYCAPTURE_TIMEOUT);
}

StepResult CaptureSession::setGrabTimeout(uint32_t milliseconds) noexcept {
  return checkFlycapture(flycaptureSetGrabTimeout(libraries().flycapture, milliseconds), stepLabel::setGrabTimeout);
}

void CaptureSession::cancelGrab() noexcept {
  // Nothing to report: a cancel that finds no grab waiting changes nothing.
  const FlyCaptureContext flycapture = libraries().flycapture;
  if (flycapture != nullptr) {
    (void)flycaptureCancelGrab(flycapture);
  }
}

StepResult CaptureSession::readGeometry(int rectRows, int rectCols, RectifiedGeometry& geometry) noexcept {
  const TriclopsContext triclops = libraries().triclops;
  float focalLengthPixels = 0;
  float baselineMetres = 0;
  const TriclopsError error = triclopsGetRectifiedGeometry(triclops, &focalLengthPixels, &baselineMetres);
  if (error != TriclopsErrorOk) {
    return StepFailure{stepLabel::readRectifiedGeometry, triclopsErrorToString(error)};
  }
  // A depth from a geometry that is not positive and finite would be
  // meaningless; refuse it as the library's own check.
  if (!(std::isfinite(focalLengthPixels) && focalLengthPixels > 0 && std::isfinite(baselineMetres) &&
        baselineMetres > 0)) {
    return StepFailure{stepLabel::readRectifiedGeometry, "a rectified geometry that is not positive"};
  }
  float principalRow = 0;
  float principalCol = 0;
  const TriclopsError pointError = triclopsGetRectifiedPrincipalPoint(triclops, &principalRow, &principalCol);
  if (pointError != TriclopsErrorOk) {
    return StepFailure{stepLabel::readPrincipalPoint, triclopsErrorToString(pointError)};
  }
  // An axis outside the image (beyond the outer edges of its pixels) is no
  // rectified camera's; points from it would be quietly skewed.
  if (!(std::isfinite(principalRow) && std::isfinite(principalCol) && principalRow >= -0.5f &&
        principalRow <= rectRows - 0.5f && principalCol >= -0.5f && principalCol <= rectCols - 0.5f)) {
    return StepFailure{stepLabel::readPrincipalPoint, "a principal point outside the rectified image"};
  }
  geometry.focalLengthPixels = focalLengthPixels;
  geometry.baselineMetres = baselineMetres;
  geometry.principalRow = principalRow;
  geometry.principalCol = principalCol;
  return std::nullopt;
}

StepResult CaptureSession::closeCamera() noexcept {
  Libraries& libs = libraries();
  if (streaming_) {
    streaming_ = false;
    if (auto failure = checkFlycapture(flycaptureStop(libs.flycapture), stepLabel::stopStreaming)) {
      return failure;
    }
  }
  // A shared buffer stays for the next session that uses it.
  ownRowBuffer_.free();
  if (libs.flycapture != nullptr) {
    const FlyCaptureContext flycapture = std::exchange(libs.flycapture, nullptr);
    return checkFlycapture(flycaptureDestroyContext(flycapture), stepLabel::destroyContext);
  }
  return std::nullopt;
}

StepResult CaptureSession::destroyStereoContext() noexcept {
  Libraries& libs = libraries();
  libs.colorImage = {};
  libs.secondColorImage = {};
  if (libs.triclops == nullptr) {
    return std::nullopt;
  }
  const TriclopsContext triclops = std::exchange(libs.triclops, nullptr);
  return checkTriclops(triclopsDestroyContext(triclops), stepLabel::destroyStereoContext);
}

}  // namespace brimlet
