#ifndef BRIMLET_CAPTURE_CAPTURE_SESSION_H
#define BRIMLET_CAPTURE_CAPTURE_SESSION_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <pgrflycapture.h>
#include <triclops.h>

#include "capture/rectified_frame.h"
#include "capture/step_failure.h"

namespace brimlet {

// Camera 0 and a rectifier built from its calibration, with every step of a
// capture written once and each failure handled under one policy.  A single
// frame is bringUp, grab, closeCamera, takeFrame (see captureRectifiedFrame);
// a stream calls grab repeatedly in between, reading colorImage after each.
//
// Each call returns the first failing step, or nothing on success; under
// FailurePolicy::exitProcess a failure ends the process instead, with nothing
// released.  After a failure the session is only to be destroyed, which
// releases (unchecked) whatever is still open: streaming stopped, row buffer
// freed, camera and stereo contexts destroyed.  Not for use from two threads
// at once.
class CaptureSession {
 public:
  explicit CaptureSession(FailurePolicy policy) noexcept : policy_(policy) {}
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Creates the camera context, binds bus 0, downloads the calibration,
  // creates the stereo context from it, reads the camera information, picks
  // pixel format and streaming geometry from the camera's type and model,
  // starts streaming and sets the rectified size (rows first).
  StepResult bringUp(int rectRows, int rectCols) noexcept;

  // Grabs one frame, prepares it into the row buffer, packs the first image
  // and rectifies it; colorImage then holds it until the next grab.
  StepResult grab() noexcept;

  // Stops streaming, frees the row buffer and destroys the camera context;
  // the stereo context and the last rectified frame stay.
  StepResult closeCamera() noexcept;

  // Hands the stereo context, with the last rectified frame, to a frame that
  // destroys it under this session's policy; the session holds neither after.
  RectifiedFrame takeFrame() noexcept;

  // The last rectified frame, owned by the stereo context; valid after a
  // successful grab until the next grab, takeFrame or the session's end.
  const TriclopsPackedColorImage& colorImage() const noexcept { return colorImage_; }

  // The camera's time stamp of the last grabbed frame in microseconds; 0
  // before the first grab.
  uint64_t lastTimestampMicros() const noexcept { return lastTimestampMicros_; }

  // The streaming geometry bringUp chose (0 x 0 before it got that far):
  // the largest rectified size that makes sense for this camera.
  int streamingRows() const noexcept { return streamingRows_; }
  int streamingCols() const noexcept { return streamingCols_; }

 private:
  struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
  };

  StepResult checkFlycapture(FlyCaptureError error, const char* label) const noexcept;
  StepResult checkTriclops(TriclopsError error, const char* label) const noexcept;

  FailurePolicy policy_;
  FlyCaptureContext flycapture_ = nullptr;
  TriclopsContext triclops_ = nullptr;
  bool streaming_ = false;
  std::unique_ptr<unsigned char, FreeBytes> rowBuffer_;
  std::size_t rowBufferSize_ = 0;
  TriclopsPackedColorImage colorImage_{};
  uint64_t lastTimestampMicros_ = 0;
  int streamingRows_ = 0;
  int streamingCols_ = 0;
};

// Bytes the prepared frame needs: cols x rows x images x 4, or 0 when the
// grabbed frame's description is not positive or the size does not fit.
std::size_t rowBufferBytes(const FlyCaptureImage& flycaptureImage) noexcept;

}  // namespace brimlet

#endif
