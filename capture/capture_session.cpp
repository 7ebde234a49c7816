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

GrabResult CaptureSession::grab() noexcept {
  FlyCaptureImage flycaptureImage{};
  if (auto failure = checkFlycapture(flycaptureGrabImage2(flycapture_, &flycaptureImage), stepLabel::grabImage)) {
    return {failure, {}};
  }

  // Kept from one grab to the next while the frame size stays the same.
  unsigned char* const rowBuffer = rowBuffer_->reserve(rowBufferBytes(flycaptureImage));
  if (rowBuffer == nullptr) {
    return {StepFailure{stepLabel::allocateRowBuffer, "out of memory"}, {}};
  }

  FlyCaptureImage tempImage{};
  tempImage.pData = rowBuffer;
  if (auto failure = checkFlycapture(flycapturePrepareStereoImage(flycapture_, flycaptureImage, nullptr, &tempImage),
                                     stepLabel::prepareStereoImage)) {
    return {failure, {}};
  }

  TriclopsInput colorInput{};
  if (auto failure = checkTriclops(
          triclopsBuildPackedTriclopsInput(flycaptureImage.iCols, flycaptureImage.iRows, flycaptureImage.iRowInc * 4,
                                           flycaptureImage.timeStamp.ulSeconds,
                                           flycaptureImage.timeStamp.ulMicroSeconds, rowBuffer, &colorInput),
          stepLabel::buildPackedInput)) {
    return {failure, {}};
  }

  colorImage_ = {};
  if (auto failure = checkTriclops(triclopsRectifyPackedColorImage(triclops_, firstCamera, &colorInput, &colorImage_),
                                   stepLabel::rectify)) {
    return {failure, {}};
  }
  RectifiedView frame;
  frame.packedPixels = reinterpret_cast<const unsigned char*>(colorImage_.data);
  frame.rows = colorImage_.nrows;
  frame.cols = colorImage_.ncols;
  frame.timestampMicros =
      uint64_t{flycaptureImage.timeStamp.ulSeconds} * 1000000u + flycaptureImage.timeStamp.ulMicroSeconds;
  return {std::nullopt, frame};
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
  if (triclops_ == nullptr) {
    return std::nullopt;
  }
  const TriclopsContext triclops = std::exchange(triclops_, nullptr);
  return checkTriclops(triclopsDestroyContext(triclops), stepLabel::destroyStereoContext);
}

}  // namespace brimlet
