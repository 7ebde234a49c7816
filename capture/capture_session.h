#ifndef BRIMLET_CAPTURE_CAPTURE_SESSION_H
#define BRIMLET_CAPTURE_CAPTURE_SESSION_H

#include <cstddef>
#include <cstdint>

#include <pgrflycapture.h>
#include <triclops.h>

#include "capture/rectified_view.h"
#include "capture/row_buffer.h"
#include "capture/step_failure.h"

namespace brimlet {

// A grab's outcome: the rectified frame, or the step that failed (the view
// is then empty).
struct [[nodiscard]] GrabResult {
  StepResult failure;
  RectifiedView frame;
};

// Camera 0 and a rectifier built from its calibration, with every step of a
// capture written once.  A single frame is bringUp, grab, closeCamera, then
// destroyStereoContext once the frame has been read; a stream calls grab
// repeatedly in between.
//
// Every step returns its failure and never ends the process; what a failure
// means is the caller's business.  After a failure the session is only to
// be destroyed (or left as it is, when the caller ends the process), and
// its end releases, unchecked, whatever is still open: streaming stopped,
// row buffer freed, camera and stereo contexts destroyed.  Not for use from
// two threads at once.
class CaptureSession {
 public:
  CaptureSession() noexcept : rowBuffer_(&ownRowBuffer_) {}
  // Prepares frames into `shared` instead of a buffer of its own; the caller
  // makes sure no two sessions use it at once, and keeps it alive.
  explicit CaptureSession(RowBuffer& shared) noexcept : rowBuffer_(&shared) {}
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Creates the camera context, binds bus 0, downloads the calibration,
  // creates the stereo context from it, reads the camera information, picks
  // pixel format and streaming geometry from the camera's type and model
  // (streaming_geometry.h), starts streaming and sets the rectified size
  // (rows first).
  [[nodiscard]] StepResult bringUp(int rectRows, int rectCols) noexcept;

  // Grabs one frame, prepares it into the row buffer, packs the first image
  // and rectifies it.  The view stays valid until the next grab, the stereo
  // context's destruction or the session's end.
  GrabResult grab() noexcept;

  // Stops streaming, frees the row buffer and destroys the camera context;
  // the stereo context and the last rectified frame stay.
  [[nodiscard]] StepResult closeCamera() noexcept;

  // Destroys the stereo context, and with it the last rectified frame.
  [[nodiscard]] StepResult destroyStereoContext() noexcept;

  // The streaming geometry bringUp chose (0 x 0 before it got that far):
  // the largest rectified size that makes sense for this camera.
  int streamingRows() const noexcept { return streamingRows_; }
  int streamingCols() const noexcept { return streamingCols_; }

 private:
  FlyCaptureContext flycapture_ = nullptr;
  TriclopsContext triclops_ = nullptr;
  bool streaming_ = false;
  RowBuffer ownRowBuffer_;
  RowBuffer* rowBuffer_;
  TriclopsPackedColorImage colorImage_{};
  int streamingRows_ = 0;
  int streamingCols_ = 0;
};

// Bytes the prepared frame needs: cols x rows x images x 4, or 0 when the
// grabbed frame's description is not positive or the size does not fit.
std::size_t rowBufferBytes(const FlyCaptureImage& flycaptureImage) noexcept;

}  // namespace brimlet

#endif
