/*
 * Drives one CaptureSession through bring-up, a grab and camera close, stopping at the first
 * failing step.
 */
#include "capture/stereo_capture.h"

#include "capture/capture_session.h"

namespace brimlet {

CaptureOutcome captureRectifiedFrame(int rectRows, int rectCols, FailurePolicy policy) noexcept {
  CaptureSession session(policy);
  StepResult failure = session.bringUp(rectRows, rectCols);
  if (!failure) {
    failure = session.grab();
  }
  if (!failure) {
    failure = session.closeCamera();
  }
  // On failure the outcome pairs it with a default-constructed frame.
  if (failure) {
    return {RectifiedFrame(), failure};
  }
  return {session.takeFrame(), std::nullopt};
}

}  // namespace brimlet
