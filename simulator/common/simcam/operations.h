// Names of the camera and stereo operations, as SIMCAM_FAIL spells them.
#ifndef SIMCAM_OPERATIONS_H
#define SIMCAM_OPERATIONS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace simcam {

inline constexpr std::array<std::string_view, 20> kOperationNames = {
    "flycaptureCreateContext",
    "flycaptureInitialize",
    "flycaptureGetCalibrationFileFromCamera",
    "flycaptureGetCameraInfo",
    "flycaptureGetCameraRegister",
    "flycaptureStartCustomImage",
    "flycaptureGrabImage2",
    "flycapturePrepareStereoImage",
    "flycaptureStop",
    "flycaptureDestroyContext",
    "flycaptureSetGrabTimeout",
    "flycaptureCancelGrab",
    "triclopsGetDefaultContextFromFile",
    "triclopsSetResolution",
    "triclopsBuildPackedTriclopsInput",
    "triclopsRectifyPackedColorImage",
    "triclopsDestroyContext",
    "triclopsSavePackedColorImage",
    "triclopsGetRectifiedGeometry",
    "triclopsGetRectifiedPrincipalPoint",
};

bool isOperationName(std::string_view name);

// Counts one more call of `name` in this process and returns its number
// (1 for the first).  Each library counts the operations it implements.
uint64_t countCall(std::string_view name);

// What SIMCAM_FAIL asks for: `<operation>` fails every call of it,
// `<operation>@<n>` only the n-th in the process.  A value that is neither
// is kept apart so the caller can report it instead of quietly failing
// nothing.
struct FailInjection {
  enum class Problem { None, UnknownOperation, BadCallNumber };
  Problem problem = Problem::None;
  std::string operation;  // empty: no failure injected
  uint64_t call = 0;      // 0: every call

  bool unknown() const { return problem != Problem::None; }
  // Counts this call of `name` and says whether it is the one to fail.
  bool fails(std::string_view name) const {
    const uint64_t number = countCall(name);
    return !operation.empty() && operation == name && (call == 0 || call == number);
  }
};

FailInjection parseFailInjection(std::string_view value);
FailInjection readFailInjection();

}  // namespace simcam

#endif
