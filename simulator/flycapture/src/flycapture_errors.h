// Result codes of the simulated camera.  Private: callers only see numbers
// and the texts flycaptureErrorToString gives them.
#ifndef SIMCAM_FLYCAPTURE_ERRORS_H
#define SIMCAM_FLYCAPTURE_ERRORS_H

#include "pgrflycapture.h"

namespace simcam::fc {

enum Error : FlyCaptureError {
  kOk = FLYCAPTURE_OK,
  // From 1 on, each code is one more than the one before it, so inserting a code in the middle
  // renumbers every later code.
  kNullPointer = 1,
  kNullContext,
  kNotInitialized,
  kAlreadyInitialized,
  kNoCameraOnBus,
  kNotStreaming,
  kAlreadyStreaming,
  kUnsupportedMode,
  kUnsupportedPixelFormat,
  kUnsupportedGeometry,
  kBadBandwidth,
  kUnknownRegister,
  kFrameMismatch,
  kMonoOutputUnsupported,
  kNoOutputBuffer,
  kCalibrationNotWritten,
  kOutOfMemory,
  kInternal,
  kInjectedFailure,
  kFailUnknown,
  kModelInvalid,
  kTypeInvalid,
  kRegisterInvalid,
  kImagesInvalid,
  kSceneUnreadable,
  kSceneMalformed,
  kSceneTruncated,
  kSceneOversized,
  kFailCallInvalid,
  kSceneNotRegular,
  kFrameRateInvalid,
  kOpenTimeInvalid,
  kUnknownContext,
  kTimeout,
  kGrabCancelled,
  kStallInvalid,
  kSceneRightUnreadable,
  kSceneRightMalformed,
  kSceneRightTruncated,
  kSceneRightOversized,
  kSceneRightNotRegular,
  kSceneRightSizeMismatch,
  kSceneRightWithoutScene,
  kRowPaddingInvalid,
  kBuiltinSceneInvalid,
  kBuiltinSceneWithScene,
  // Must be moved when a code is added after kBuiltinSceneWithScene.
  kLastError = kBuiltinSceneWithScene,
};

// Fails the build when the codes before kTimeout or kGrabCancelled are reordered, added or
// removed, since those two values are shared with the public constants.
static_assert(kTimeout == FLYCAPTURE_TIMEOUT && kGrabCancelled == FLYCAPTURE_GRAB_CANCELLED,
              "the public codes are the private ones");

}  // namespace simcam::fc

#endif
