#ifndef BRIMLET_CAPTURE_STEP_FAILURE_H
#define BRIMLET_CAPTURE_STEP_FAILURE_H

#include <optional>

namespace brimlet {

// A failed step: its label (step_labels.def) and the library's text for its
// result code.  Both are static texts that outlive any context.
struct StepFailure {
  const char* label;
  const char* errorText;
};

// Empty when the step succeeded.  The capture only ever hands a failure
// back; what happens then (a failure line and the end of the process, or a
// Java exception) is its caller's choice.
using StepResult = std::optional<StepFailure>;

}  // namespace brimlet

#endif
