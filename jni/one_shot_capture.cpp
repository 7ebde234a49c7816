#include "jni/one_shot_capture.h"

#include <cstdio>
#include <cstdlib>

namespace brimlet {
namespace {

void exitOnFailure(const StepResult& failure) noexcept {
  if (failure) {
    reportStepFailure(failure->label, failure->errorText);
  }
}

}  // namespace

void reportStepFailure(const char* label, const char* errorText) noexcept {
  std::printf("ERROR: %s reported %s.\n", label, errorText);
  // Inside a JVM the Java side may be writing to the same stdout; make the
  // line complete before the process goes.
  std::fflush(stdout);
  std::exit(1);
}

RectifiedView captureRectifiedFrame(CaptureSession& session, int rectRows, int rectCols) noexcept {
  exitOnFailure(session.bringUp(rectRows, rectCols));
  const GrabResult grabbed = session.grab();
  exitOnFailure(grabbed.failure);
  exitOnFailure(session.closeCamera());
  return grabbed.frame;
}

void releaseRectifier(CaptureSession& session) noexcept { exitOnFailure(session.destroyStereoContext()); }

}  // namespace brimlet
