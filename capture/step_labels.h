#ifndef BRIMLET_CAPTURE_STEP_LABELS_H
#define BRIMLET_CAPTURE_STEP_LABELS_H

// The label of every step a capture reports a failure of, each written once
// in step_labels.def.

namespace brimlet {

namespace stepLabel {
#define BRIMLET_STEP(name, operation, label) inline constexpr const char name[] = label;
#define BRIMLET_STREAM_STEP(name, operation, label) inline constexpr const char name[] = label;
#include "capture/step_labels.def"
#undef BRIMLET_STREAM_STEP
#undef BRIMLET_STEP
}  // namespace stepLabel

// A step of the one-shot capture with the library operation that fails it
// ("" for the library's own checks) and its label, in the order a capture
// runs them; the steps only an open camera runs are not among them.
struct StepRow {
  const char* operation;
  const char* label;
};

inline constexpr StepRow stepRows[] = {
#define BRIMLET_STEP(name, operation, label) {operation, label},
#define BRIMLET_STREAM_STEP(name, operation, label)
#include "capture/step_labels.def"
#undef BRIMLET_STREAM_STEP
#undef BRIMLET_STEP
};

}  // namespace brimlet

#endif
