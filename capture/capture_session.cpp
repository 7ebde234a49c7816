#include "capture/capture_session.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

#include "capture/step_labels.h"

namespace brimlet {
namespace {

constexpr unsigned int busIndex = 0;
constexpr uint32_t stereoModeRegister = 0x1F28;
constexpr uint32_t halfResolutionBit = 2;
constexpr int firstCamera = 0;
constexpr unsigned int customImageMode = 3;
constexpr float fullBandwidth = 100.0f;

struct StreamingSetup {
  int width;
  int height;
  int pixelFormat;
};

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
  // Only what a failure (or a caller that stopped early) left open; under
  // exitProcess a successful capture has closed all of it already.
  if (streaming_) {
    (void)flycaptureStop(flycapture_);
  }
  rowBuffer_.reset();
  if (flycapture_ != nullptr) {
    (void)flycaptureDestroyContext(flycapture_);
  }
  if (triclops_ != nullptr) {
    (void)triclopsDestroyContext(triclops_);
  }
}

StepResult CaptureSession::checkFlycapture(FlyCaptureError error, const char* label) const noexcept {
  if (error != FLYCAPTURE_OK) {
    return failStep(policy_, label, flycaptureErrorToString(error));
  }
  return std::nullopt;
}

StepResult CaptureSession::checkTriclops(TriclopsError error, const char* label) const noexcept {
  if (error != TriclopsErrorOk) {
    return failStep(policy_, label, triclopsErrorToString(error));
  }
  return std::nullopt;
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

  // Colour cameras stream raw Bayer data, anything else grey; the geometry is
  // the camera model's full stereo resolution (model 11 can be strapped to
  // half resolution through a register).
  StreamingSetup setup{};
  setup.pixelFormat = pInfo.cameraType == FLYCAPTURE_CAMERA_TYPE_COLOR ? FLYCAPTURE_PIXEL_FORMAT_RAW16
                                                                      : FLYCAPTURE_PIXEL_FORMAT_MONO16;
  if (pInfo.cameraModel == 11) {
    // Deliberately unchecked: a failed read leaves ulValue 0, the full 1024 x 768.
    uint32_t ulValue = 0;
    (void)flycaptureGetCameraRegister(flycapture_, stereoModeRegister, &ulValue);
    if ((ulValue & halfResolutionBit) == 0) {
      setup.width = 1024;
      setup.height = 768;
    } else {
      setup.width = 640;
      setup.height = 480;
    }
  } else if (pInfo.cameraModel == 12) {
    setup.width = 1280;
    setup.height = 960;
  } else {
    return failStep(policy_, stepLabel::checkCameraModel, triclopsErrorToString(TriclopsErrorInvalidCamera));
  }

  if (auto failure = checkFlycapture(
          flycaptureStartCustomImage(flycapture_, customImageMode, 0, 0, static_cast<unsigned>(setup.width),
                                     static_cast<unsigned>(setup.height), fullBandwidth, setup.pixelFormat),
          stepLabel::startStreaming)) {
    return failure;
  }
  streaming_ = true;
  streamingRows_ = setup.height;
  streamingCols_ = setup.width;
  return checkTriclops(triclopsSetResolution(triclops_, rectRows, rectCols), stepLabel::setResolution);
}

StepResult CaptureSession::grab() noexcept {
  FlyCaptureImage flycaptureImage{};
  if (auto failure = checkFlycapture(flycaptureGrabImage2(flycapture_, &flycaptureImage), stepLabel::grabImage)) {
    return failure;
  }
  lastTimestampMicros_ = uint64_t{flycaptureImage.timeStamp.ulSeconds} * 1000000u +
                         flycaptureImage.timeStamp.ulMicroSeconds;

  // Kept from one grab to the next while the frame size stays the same.
  const std::size_t rowBufferSize = rowBufferBytes(flycaptureImage);
  if (rowBufferSize != rowBufferSize_ || rowBuffer_ == nullptr) {
    rowBuffer_.reset(rowBufferSize == 0 ? nullptr : static_cast<unsigned char*>(std::malloc(rowBufferSize)));
    rowBufferSize_ = rowBuffer_ == nullptr ? 0 : rowBufferSize;
  }
  if (rowBuffer_ == nullptr) {
    return failStep(policy_, stepLabel::allocateRowBuffer, "out of memory");
  }

  FlyCaptureImage tempImage{};
  tempImage.pData = rowBuffer_.get();
  if (auto failure = checkFlycapture(flycapturePrepareStereoImage(flycapture_, flycaptureImage, nullptr, &tempImage),
                                     stepLabel::prepareStereoImage)) {
    return failure;
  }

  TriclopsInput colorInput{};
  if (auto failure = checkTriclops(
          triclopsBuildPackedTriclopsInput(flycaptureImage.iCols, flycaptureImage.iRows, flycaptureImage.iRowInc * 4,
                                           flycaptureImage.timeStamp.ulSeconds,
                                           flycaptureImage.timeStamp.ulMicroSeconds, rowBuffer_.get(), &colorInput),
          stepLabel::buildPackedInput)) {
    return failure;
  }

  colorImage_ = {};
  return checkTriclops(triclopsRectifyPackedColorImage(triclops_, firstCamera, &colorInput, &colorImage_),
                       stepLabel::rectify);
}

StepResult CaptureSession::closeCamera() noexcept {
  if (streaming_) {
    streaming_ = false;
    if (auto failure = checkFlycapture(flycaptureStop(flycapture_), stepLabel::stopStreaming)) {
      return failure;
    }
  }
  rowBuffer_.reset();
  rowBufferSize_ = 0;
  if (flycapture_ != nullptr) {
    const FlyCaptureContext flycapture = std::exchange(flycapture_, nullptr);
    return checkFlycapture(flycaptureDestroyContext(flycapture), stepLabel::destroyContext);
  }
  return std::nullopt;
}

RectifiedFrame CaptureSession::takeFrame() noexcept {
  RectifiedFrame frame(std::exchange(triclops_, nullptr), colorImage_, policy_);
  colorImage_ = {};
  return frame;
}

}  // namespace brimlet
