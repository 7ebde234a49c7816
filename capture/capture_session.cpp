#include "capture/capture_session.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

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

std::size_t rowBufferBytes(const FlyCaptureImage& flycaptureImage) noexcept {
  if (flycaptureImage.iCols <= 0 || flycaptureImage.iRows <= 0 || flycaptureImage.iNumImages <= 0) {
    return 0;
  }
  const auto limit = std::numeric_limits<std::size_t>::max();
  std::size_t bytes = 4;
  for (int32_t factor : {flycaptureImage.iCols, flycaptureImage.iRows, flycaptureImage.iNumImages}) {
    const auto f = static_cast<std::size_t>(factor);
    if (bytes > limit / f) {
      return 0;
    }
    bytes *= f;
  }
  return bytes;
}

CaptureSession::~CaptureSession() {
  // Only what a failure (or a caller that stopped early) left open; a
  // capture that ran to its end has closed all of it already.
  if (streaming_) {
    (void)flycaptureStop(flycapture_);
  }
  ownRowBuffer_.free();
  if (flycapture_ != nullptr) {
    (void)flycaptureDestroyContext(flycapture_);
  }
  if (triclops_ != nullptr) {
    (void)triclopsDestroyContext(triclops_);
  }
}

StepResult CaptureSession::bringUp(int rectRows, int rectCols) noexcept {
  // Contexts are kept only once created, so that the destructor never
  // destroys what a failed creation left behind.
  FlyCaptureContext flycapture = nullptr;
  if (auto failure = checkFlycapture(flycaptureCreateContext(&flycapture), stepLabel::createContext)) {
    return failure;
  }
  flycapture_ = flycapture;
  if (auto failure = checkFlycapture(flycaptureInitialize(flycapture_, busIndex), stepLabel::initialize)) {
    return failure;
  }
  // The path belongs to the camera library.
  char* szCalFile = nullptr;
  if (auto failure = checkFlycapture(flycaptureGetCalibrationFileFromCamera(flycapture_, &szCalFile),
                                     stepLabel::getCalibrationFile)) {
    return failure;
  }
  TriclopsContext triclops = nullptr;
  if (auto failure = checkTriclops(triclopsGetDefaultContextFromFile(&triclops, szCalFile),
                                   stepLabel::createStereoContext)) {
    return failure;
  }
  triclops_ = triclops;
  FlyCaptureInfo pInfo{};
  if (auto failure = checkFlycapture(flycaptureGetCameraInfo(flycapture_, &pInfo), stepLabel::getCameraInfo)) {
    return failure;
  }

  // Deliberately unchecked: a failed read leaves ulValue 0, the full
  // resolution of a strapped model.
  uint32_t ulValue = 0;
  if (readsStereoModeRegister(pInfo.cameraModel)) {
    (void)flycaptureGetCameraRegister(flycapture_, stereoModeRegister, &ulValue);
  }
  const std::optional<StreamingGeometry> setup = streamingGeometry(pInfo.cameraModel, pInfo.cameraType, ulValue);
  if (!setup) {
    return StepFailure{stepLabel::checkCameraModel, triclopsErrorToString(TriclopsErrorInvalidCamera)};
  }

  if (auto failure = checkFlycapture(
          flycaptureStartCustomImage(flycapture_, customImageMode, 0, 0, static_cast<unsigned>(setup->width),
                                     static_cast<unsigned>(setup->height), fullBandwidth, setup->pixelFormat),
          stepLabel::startStreaming)) {
    return failure;
  }
  streaming_ = true;
  streamingRows_ = setup->height;
  streamingCols_ = setup->width;
  return checkTriclops(triclopsSetResolution(triclops_, rectRows, rectCols), stepLabel::setResolution);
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
  FlyCaptureImage flycaptureImage{};
  const FlyCaptureError grabError = flycaptureGrabImage2(flycapture_, &flycaptureImage);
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
  unsigned char* const rowBuffer = rowBuffer_->reserve(rowBufferBytes(flycaptureImage));
  if (rowBuffer == nullptr) {
    return {StepFailure{stepLabel::allocateRowBuffer, "out of memory"}, {}, {}, NoFrame::no};
  }

  FlyCaptureImage tempImage{};
  tempImage.pData = rowBuffer;
  if (auto failure = checkFlycapture(flycapturePrepareStereoImage(flycapture_, flycaptureImage, nullptr, &tempImage),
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

  colorImage_ = {};
  if (auto failure = checkTriclops(triclopsRectifyPackedColorImage(triclops_, firstCamera, &colorInput, &colorImage_),
                                   stepLabel::rectify)) {
    return {failure, {}, {}, NoFrame::no};
  }
  if (!withSecondCamera) {
    return {std::nullopt, viewOf(colorImage_, flycaptureImage), {}, NoFrame::no};
  }
  // The stereo library keeps one rectified image per camera, so the first
  // stays valid while the second is made.
  secondColorImage_ = {};
  if (auto failure = checkTriclops(
          triclopsRectifyPackedColorImage(triclops_, secondCamera, &colorInput, &secondColorImage_),
          stepLabel::rectify)) {
    return {failure, {}, {}, NoFrame::no};
  }
  return {std::nullopt, viewOf(colorImage_, flycaptureImage), viewOf(secondColorImage_, flycaptureImage),
          NoFrame::no};
}

const char* noFrameText(NoFrame why) noexcept {
  return flycaptureErrorToString(why == NoFrame::cancelled ? FLYCAPTURE_GRAB_CANCELLED : FLYCAPTURE_TIMEOUT);
}

StepResult CaptureSession::setGrabTimeout(uint32_t milliseconds) noexcept {
  return checkFlycapture(flycaptureSetGrabTimeout(flycapture_, milliseconds), stepLabel::setGrabTimeout);
}

void CaptureSession::cancelGrab() noexcept {
  // Nothing to report: a cancel that finds no grab waiting changes nothing.
  if (flycapture_ != nullptr) {
    (void)flycaptureCancelGrab(flycapture_);
  }
}

StepResult CaptureSession::readGeometry(int rectRows, int rectCols, RectifiedGeometry& geometry) noexcept {
  return readRectifiedGeometry(triclops_, rectRows, rectCols, geometry);
}

StepResult CaptureSession::closeCamera() noexcept {
  if (streaming_) {
    streaming_ = false;
    if (auto failure = checkFlycapture(flycaptureStop(flycapture_), stepLabel::stopStreaming)) {
      return failure;
    }
  }
  // A shared buffer stays for the next session that uses it.
  ownRowBuffer_.free();
  if (flycapture_ != nullptr) {
    const FlyCaptureContext flycapture = std::exchange(flycapture_, nullptr);
    return checkFlycapture(flycaptureDestroyContext(flycapture), stepLabel::destroyContext);
  }
  return std::nullopt;
}

StepResult CaptureSession::destroyStereoContext() noexcept {
  colorImage_ = {};
  secondColorImage_ = {};
  if (triclops_ == nullptr) {
    return std::nullopt;
  }
  const TriclopsContext triclops = std::exchange(triclops_, nullptr);
  return checkTriclops(triclopsDestroyContext(triclops), stepLabel::destroyStereoContext);
}

}  // namespace brimlet
