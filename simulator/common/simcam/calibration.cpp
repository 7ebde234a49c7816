/*
 * Turns lens models into the calibration text and back. builtinCalibration fills one lens per
 * sensor from builtinLens. formatCalibration writes the magic line, the sensor count and one line
 * per sensor. parseCalibration splits the text on '\n' and then on ' ', checks every field and
 * writes its result only when every line passes. Numbers go through to_chars and from_chars, so a
 * formatted file parses back to the same doubles.
 */
#include "simcam/calibration.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace simcam {

namespace {

// Limits well beyond any lens we generate; past them the file is nonsense.
constexpr double kMaxAbsK1 = 0.25;
constexpr double kMaxAbsOffset = 0.1;
constexpr double kMaxAbsBaseline = 0.5;  // metres

// Empty pieces are kept: "a  b" split on ' ' gives "a", "", "b", so a doubled space changes the
// field count and the line is rejected. A trailing separator leaves an empty last piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool parseDouble(std::string_view text, double& value) {
  // from_chars ignores the locale, which a JVM may have changed; it accepts no
  // leading '+' or blanks, which suits a strict reader.
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

// Three digits at most, so values run from 0 to 999. from_chars accepts a leading '-' for int, and
// the last test rejects it, so "-1" fails.
bool parseSmallInt(std::string_view text, int& value) {
  if (text.empty() || text.size() > 3) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && text[0] != '-';
}

void appendNumber(std::string& out, double value) {
  char buffer[64];
  // Shortest text that reads back to the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

Calibration builtinCalibration(int32_t model, int sensors) {
  Calibration calibration;
  calibration.sensors = sensors;
  for (int i = 0; i < sensors; ++i) calibration.lens[static_cast<size_t>(i)] = builtinLens(model, i);
  return calibration;
}

std::string formatCalibration(const Calibration& calibration) {
  std::string text(kCalibrationMagic);
  text += "\nsensors " + std::to_string(calibration.sensors) + "\n";
  for (int i = 0; i < calibration.sensors; ++i) {
    const LensModel& lens = calibration.lens[static_cast<size_t>(i)];
    text += "sensor " + std::to_string(i);
    // This order must match the values array in parseCalibration, which reads the four numbers
    // back by position.
    for (double value : {lens.k1, lens.offsetX, lens.offsetY, lens.baseline}) {
      text += ' ';
      appendNumber(text, value);
    }
    text += '\n';
  }
  return text;
}

CalibrationProblem parseCalibration(std::string_view text, Calibration& out) {
  if (text.size() > kMaxCalibrationBytes) return CalibrationProblem::Malformed;
  std::vector<std::string_view> lines = split(text, '\n');
  // split always returns at least one piece, so front() is valid even for empty text, which then
  // reports BadMagic.
  if (lines.front() != kCalibrationMagic) return CalibrationProblem::BadMagic;
  // The last line must be terminated, which leaves an empty piece after it.
  if (lines.size() < 2 || !lines.back().empty()) return CalibrationProblem::Malformed;
  lines.pop_back();

  const std::vector<std::string_view> header = split(lines[1], ' ');
  int sensors = 0;
  if (header.size() != 2 || header[0] != "sensors" || !parseSmallInt(header[1], sensors)) {
    return CalibrationProblem::Malformed;
  }
  if (sensors < 2 || sensors > 3) return CalibrationProblem::OutOfRange;
  // For example, sensors 3 needs exactly five lines: magic, header and three sensor lines. A
  // surplus line is Malformed.
  if (lines.size() != 2 + static_cast<size_t>(sensors)) return CalibrationProblem::Malformed;

  Calibration calibration;
  calibration.sensors = sensors;
  for (int i = 0; i < sensors; ++i) {
    const std::vector<std::string_view> fields = split(lines[2 + static_cast<size_t>(i)], ' ');
    int index = -1;
    // Six fields: "sensor", the index and four numbers. The index must equal the line's position,
    // so sensors appear as 0, 1, 2.
    if (fields.size() != 6 || fields[0] != "sensor" || !parseSmallInt(fields[1], index) || index != i) {
      return CalibrationProblem::Malformed;
    }
    LensModel& lens = calibration.lens[static_cast<size_t>(i)];
    double* values[] = {&lens.k1, &lens.offsetX, &lens.offsetY, &lens.baseline};
    for (size_t f = 0; f < 4; ++f) {
      if (!parseDouble(fields[2 + f], *values[f])) return CalibrationProblem::Malformed;
    }
    // This runs only after all four numbers parse, so a k1 of 0.3 reports OutOfRange rather than
    // Malformed.
    if (std::fabs(lens.k1) > kMaxAbsK1 || std::fabs(lens.offsetX) > kMaxAbsOffset ||
        std::fabs(lens.offsetY) > kMaxAbsOffset || std::fabs(lens.baseline) > kMaxAbsBaseline) {
      return CalibrationProblem::OutOfRange;
    }
  }
  out = calibration;
  return CalibrationProblem::None;
}

}  // namespace simcam
