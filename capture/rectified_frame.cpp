/*
 * Pairs a stereo context with the packed colour image record whose pixels it owns, so that the
 * context is destroyed at most once. release clears the handle before destroying it, which makes
 * the destructor, a second release and a moved-from frame do nothing. A move takes the handle and
 * empties the source. A failed destroy goes through failStep under the frame's policy.
 */
#include "capture/rectified_frame.h"

#include <utility>

#include "capture/step_labels.h"

namespace brimlet {

RectifiedFrame::RectifiedFrame(TriclopsContext triclops, const TriclopsPackedColorImage& colorImage,
                               FailurePolicy policy) noexcept
    : triclops_(triclops), colorImage_(colorImage), policy_(policy) {}

RectifiedFrame::~RectifiedFrame() {
  // A failure here can only be reported under exitProcess; under
  // returnFailure the owner calls release() itself to learn of it.
  (void)release();
}

RectifiedFrame::RectifiedFrame(RectifiedFrame&& other) noexcept
    : triclops_(std::exchange(other.triclops_, nullptr)),
      colorImage_(std::exchange(other.colorImage_, {})),
      policy_(other.policy_) {}

RectifiedFrame& RectifiedFrame::operator=(RectifiedFrame&& other) noexcept {
  if (this != &other) {
    (void)release();
    triclops_ = std::exchange(other.triclops_, nullptr);
    colorImage_ = std::exchange(other.colorImage_, {});
    policy_ = other.policy_;
  }
  return *this;
}

StepResult RectifiedFrame::release() noexcept {
  if (triclops_ == nullptr) {
    return std::nullopt;
  }
  // The handle is cleared before the call, so a failed destroy is never retried.
  const TriclopsContext triclops = std::exchange(triclops_, nullptr);
  colorImage_ = {};
  const TriclopsError error = triclopsDestroyContext(triclops);
  if (error != TriclopsErrorOk) {
    return failStep(policy_, stepLabel::destroyStereoContext, triclopsErrorToString(error));
  }
  return std::nullopt;
}

const unsigned char* RectifiedFrame::packedPixels() const noexcept {
  return reinterpret_cast<const unsigned char*>(colorImage_.data);
}

std::size_t RectifiedFrame::pixelCount() const noexcept {
  // A negative size such as -1 rows would wrap when cast to size_t, so it counts as 0 pixels.
  if (colorImage_.nrows <= 0 || colorImage_.ncols <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(colorImage_.nrows) * static_cast<std::size_t>(colorImage_.ncols);
}

}  // namespace brimlet
