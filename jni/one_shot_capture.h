#ifndef BRIMLET_JNI_ONE_SHOT_CAPTURE_H
#define BRIMLET_JNI_ONE_SHOT_CAPTURE_H

#include "capture/capture_session.h"
#include "capture/rectified_view.h"
#include "capture/step_failure.h"

namespace brimlet {

// The steps of cppGrabImage's capture, each followed by the one-shot call's
// answer to a failure: print "ERROR: <label> reported <errorText>." on
// standard output and end the process with status 1 at once, with the
// session and everything in it still held, so that no clean-up call reaches
// the camera or stereo library.  Callers (and the Java side) rely on that
// exact line.  This is the one place in the library that ends the process.

[[noreturn]] void reportStepFailure(const char* label, const char* errorText) noexcept;

// Brings the camera up, grabs and rectifies one frame at rectRows x rectCols
// and closes the camera again; returns the frame, owned by the session's
// stereo context.
RectifiedView captureRectifiedFrame(CaptureSession& session, int rectRows, int rectCols) noexcept;

// Destroys the session's stereo context, and with it the frame's pixels.
void releaseRectifier(CaptureSession& session) noexcept;

}  // namespace brimlet

#endif
