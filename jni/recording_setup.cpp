/*
 * Turns a RecordedCamera into the recording's setup. That setup is the camera model the writer
 * uses, with one focal length for both axes, and a metadata map. The map's doubles are written as
 * hexadecimal floating point, so parseExactDouble reads back the very same bits on playback.
 */
#include "jni/recording_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace brimlet {

std::string exactDoubleText(double value) {
  char text[64];
  // "%a" keeps every bit of the double, so 0.5 is written as 0x1p-1 and no rounding happens; 64
  // bytes are enough for any double in this form.
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

bool parseExactDouble(const std::string& text, double& value) noexcept {
  // Checked first because strtod on an empty string consumes nothing, so end would equal the
  // string's end and the check below would pass.
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  // errno catches values out of range (ERANGE), and the end check refuses trailing text, so "1.5x"
  // or "1.5 " gives false.
  if (errno != 0 || end != text.c_str() + text.size()) {
    return false;
  }
  value = parsed;
  return true;
}

recording::RecordingSetup recordingSetupFor(const RecordedCamera& camera, const std::string& variant,
                                            const std::string& version) {
  recording::RecordingSetup setup;
  setup.library = "stereo_brimlet " + version;
  setup.model.rows = static_cast<uint32_t>(camera.rows);
  setup.model.cols = static_cast<uint32_t>(camera.cols);
  // Square pixels: the rectified views share one focal length.
  setup.model.fx = camera.focalLengthPixels;
  setup.model.fy = camera.focalLengthPixels;
  setup.model.cx = camera.principalCol;
  setup.model.cy = camera.principalRow;
  setup.model.baselineMetres = camera.baselineMetres;
  setup.metadata = {
      {"library", "stereo_brimlet"},
      {"version", version},
      {"variant", variant},
      {recordedKey::rows, std::to_string(camera.rows)},
      {recordedKey::cols, std::to_string(camera.cols)},
      {recordedKey::disparities, std::to_string(camera.disparities)},
      {recordedKey::focalLengthPixels, exactDoubleText(camera.focalLengthPixels)},
      {recordedKey::baselineMetres, exactDoubleText(camera.baselineMetres)},
      {recordedKey::principalRow, exactDoubleText(camera.principalRow)},
      {recordedKey::principalCol, exactDoubleText(camera.principalCol)},
  };
  return setup;
}

}  // namespace brimlet
