#ifndef BRIMLET_CAPTURE_STEREO_CAPTURE_H
#define BRIMLET_CAPTURE_STEREO_CAPTURE_H

#include "capture/rectified_frame.h"
#include "capture/step_failure.h"

namespace brimlet {

// A frame, or the failure of the step that stopped the capture.
struct CaptureOutcome {
  RectifiedFrame frame;  // holds pixels exactly when failure is empty
  StepResult failure;
};

// Opens camera 0, downloads its calibration, grabs one frame and rectifies
// the first image to rectRows x rectCols; the camera is stopped and closed
// again before this returns.  The frame's pixels live until frame.release()
// (or the frame's end).  Under FailurePolicy::exitProcess a failing step
// ends the process, so the outcome always holds a frame; under returnFailure
// everything the capture opened is released before the failure is returned.
CaptureOutcome captureRectifiedFrame(int rectRows, int rectCols, FailurePolicy policy) noexcept;

}  // namespace brimlet

#endif
