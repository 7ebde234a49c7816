#ifndef BRIMLET_CAPTURE_CAPTURE_SESSION_H
#define BRIMLET_CAPTURE_CAPTURE_SESSION_H

#include <cstddef>
#include <cstdint>

#include "capture/rectified_geometry.h"
#include "capture/rectified_view.h"
#include "capture/row_buffer.h"
#include "capture/step_failure.h"

namespace brimlet {

// Why a grab that failed got no frame, when the camera itself may be sound.
enum class NoFrame {
  no,         // it failed otherwise (or did not fail)
  timedOut,   // none came within the grab timeout
  cancelled,  // cancelGrab ended the wait
};

// A grab's outcome: the rectified frame (and the second camera's, when
// asked for), or the step that failed (the views are then empty).
struct [[nodiscard]] GrabResult {
  StepResult failure;
  RectifiedView frame;
  RectifiedView secondFrame;
  NoFrame noFrame = NoFrame::no;
};

// Camera 0 and a rectifier built from its calibration, with every step of a
// capture written once.  A single frame is bringUp, grab, closeCamera, then
// destroyStereoContext once the frame has been read; a stream calls grab
// repeatedly in between.
//
// Every step returns its failure and never ends the process; what a failure
// means is the caller's business.  The camera and stereo libraries' types
// stay inside capture/: nothing that includes this header sees them.  After a failure the session is only to
// be destroyed (or left as it is, when the caller ends the process), and
// its end releases, unchecked, whatever is still open: streaming stopped,
// row buffer freed, camera and stereo contexts destroyed.  Not for use from
// two threads at once.
class CaptureSession {
 public:
  CaptureSession() noexcept;
  // Prepares frames into `shared` instead of a buffer of its own; the caller
  // makes sure no two sessions use it at once, and keeps it alive.
  explicit CaptureSession(RowBuffer& shared) noexcept;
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
  // and rectifies it; withSecondCamera rectifies the second camera's image
  // too, at the same size.  The views stay valid until the next grab, the
  // stereo context's destruction or the session's end.
  GrabResult grab(bool withSecondCamera = false) noexcept;

  // How long a grab waits for a frame from now on (after bringUp).
  [[nodiscard]] StepResult setGrabTimeout(uint32_t milliseconds) noexcept;

  // Ends a grab waiting in another thread at once (its result says
  // NoFrame::cancelled).  The one call that may run while another thread is
  // inside grab; a grab not yet waiting is not affected, so a caller that
  // stops a grabbing thread sets its own flag first.
  void cancelGrab() noexcept;

  // The rectified geometry at the size bringUp set, rectRows x rectCols
  // (after bringUp), as the stereo library gives it, refused when it is not
  // positive or its principal point lies outside the image.
  [[nodiscard]] StepResult readGeometry(int rectRows, int rectCols, RectifiedGeometry& geometry) noexcept;

  // Stops streaming, frees the row buffer and destroys the camera context;
  // the stereo context and the last rectified frame stay.
  [[nodiscard]] StepResult closeCamera() noexcept;

  // Destroys the stereo context, and with it the last rectified frame.
  [[nodiscard]] StepResult destroyStereoContext() noexcept;

  // Writes the first camera's last rectified frame to `fileName` (a PPM)
  // with the stereo library's save operation; false when the save failed.
  // Between a grab and destroyStereoContext.  Defined in a file of its own,
  // so that a build that never saves carries no save code.
  bool saveFrame(const char* fileName) const noexcept;

  // The streaming geometry bringUp chose (0 x 0 before it got that far):
  // the largest rectified size that makes sense for this camera.
  int streamingRows() const noexcept { return streamingRows_; }
  int streamingCols() const noexcept { return streamingCols_; }

 private:
  // The camera and stereo libraries' handles and image records, defined in
  // capture/session_libraries.h.  Kept inside the session itself (the size
  // is checked where the type is complete): a session costs no allocation.
  struct Libraries;
  static constexpr std::size_t librariesBytes = 96;
  Libraries& libraries() noexcept;
  const Libraries& libraries() const noexcept;

  alignas(std::max_align_t) unsigned char librariesStorage_[librariesBytes];
  bool streaming_ = false;
  RowBuffer ownRowBuffer_;
  RowBuffer* rowBuffer_;
  int streamingRows_ = 0;
  int streamingCols_ = 0;
};

// The camera library's text for a grab that got no frame for this reason
// (timedOut or cancelled), as a failure of the grab step reports it.
const char* noFrameText(NoFrame why) noexcept;

// Bytes a prepared frame of cols x rows pixels and `images` images side by
// side needs: cols x rows x images x 4, or 0 when the grabbed frame's
// description is not positive or the size does not fit.
std::size_t rowBufferBytes(int32_t cols, int32_t rows, int32_t images) noexcept;

}  // namespace brimlet

#endif
