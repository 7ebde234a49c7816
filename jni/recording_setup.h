#ifndef BRIMLET_JNI_RECORDING_SETUP_H
#define BRIMLET_JNI_RECORDING_SETUP_H

#include <string>

#include "recording/mcap_writer.h"

namespace brimlet {

// What a stream's recording says of the camera: the size, the rectified
// geometry as the open camera gave it (focal length, principal point,
// baseline) and the disparity range, in the camera infos' matrices and,
// exactly (hexadecimal floating point), in the stereo_brimlet metadata,
// with the library's variant and version.
struct RecordedCamera {
  int rows = 0;
  int cols = 0;
  int disparities = 0;
  double focalLengthPixels = 0;
  double baselineMetres = 0;
  double principalRow = 0;
  double principalCol = 0;
};

// The metadata entries' names, shared by the recording and its playback.
namespace recordedKey {
inline constexpr const char* rows = "rows";
inline constexpr const char* cols = "cols";
inline constexpr const char* disparities = "disparities";
inline constexpr const char* focalLengthPixels = "focal_length_pixels";
inline constexpr const char* baselineMetres = "baseline_metres";
inline constexpr const char* principalRow = "principal_row";
inline constexpr const char* principalCol = "principal_col";
}  // namespace recordedKey

// Throws std::bad_alloc only.
recording::RecordingSetup recordingSetupFor(const RecordedCamera& camera, const std::string& variant,
                                            const std::string& version);

// The exact text of a double in the metadata, and back; false when `text`
// is not one whole number.
std::string exactDoubleText(double value);
bool parseExactDouble(const std::string& text, double& value) noexcept;

}  // namespace brimlet

#endif
