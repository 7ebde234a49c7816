#ifndef BRIMLET_CAPTURE_STEP_FAILURE_H
#define BRIMLET_CAPTURE_STEP_FAILURE_H

#include <optional>

namespace brimlet {

// What a caller wants done when a camera or stereo step fails.
enum class FailurePolicy {
  // Print "ERROR: <label> reported <errorText>." on standard output and end
  // the process with status 1, releasing nothing: what cppGrabImage does.
  exitProcess,
  // Hand the failure back; the caller decides (for example a Java exception),
  // and whatever the capture holds is released by its owner.
  returnFailure,
};

// A failed step: its label (step_labels.def) and the library's text for its
// result code.  Both are static texts that outlive any context.
struct StepFailure {
  const char* label;
  const char* errorText;
};

// Empty when the step succeeded.
using StepResult = std::optional<StepFailure>;

// The one way a failure is reported under FailurePolicy::exitProcess.
// Callers (and the Java side) rely on that exact line.
[[noreturn]] void reportStepFailure(const char* label, const char* errorText) noexcept;

// Applies policy to a failure: reports it and ends the process, or returns it.
StepResult failStep(FailurePolicy policy, const char* label, const char* errorText) noexcept;

}  // namespace brimlet

#endif
