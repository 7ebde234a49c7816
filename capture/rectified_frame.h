#ifndef BRIMLET_CAPTURE_RECTIFIED_FRAME_H
#define BRIMLET_CAPTURE_RECTIFIED_FRAME_H

#include <cstddef>

#include <triclops.h>

#include "capture/step_failure.h"

namespace brimlet {

// A rectified colour frame together with the stereo context that owns its
// pixels.  Move-only; the context is destroyed exactly once, by release() or
// else by the destructor, each checked under the frame's failure policy.
class RectifiedFrame {
 public:
  RectifiedFrame() noexcept = default;
  RectifiedFrame(TriclopsContext triclops, const TriclopsPackedColorImage& colorImage, FailurePolicy policy) noexcept;
  ~RectifiedFrame();
  RectifiedFrame(RectifiedFrame&& other) noexcept;
  RectifiedFrame& operator=(RectifiedFrame&& other) noexcept;
  RectifiedFrame(const RectifiedFrame&) = delete;
  RectifiedFrame& operator=(const RectifiedFrame&) = delete;

  // Destroys the stereo context and with it the pixels (triclopsDestroyContext,
  // label "triclopsDestroyContext()").  Nothing to do when empty.
  StepResult release() noexcept;

  // True until release (or a move away).
  bool holdsPixels() const noexcept { return triclops_ != nullptr; }

  // rows x cols packed pixels of 4 bytes: byte 0 blue, 1 green, 2 red, 3
  // unused; pixel (y, x) at byte (y x cols + x) x 4.  Valid while held.
  const unsigned char* packedPixels() const noexcept;
  std::size_t pixelCount() const noexcept;
  int rows() const noexcept { return colorImage_.nrows; }
  int cols() const noexcept { return colorImage_.ncols; }

  // The stereo library's description of the frame, for its own operations
  // (the snapshot).
  TriclopsPackedColorImage* colorImage() noexcept { return &colorImage_; }

 private:
  TriclopsContext triclops_ = nullptr;
  TriclopsPackedColorImage colorImage_{};
  FailurePolicy policy_ = FailurePolicy::exitProcess;
};

}  // namespace brimlet

#endif
