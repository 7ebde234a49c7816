// A PNG file of an RgbImage, for the tools: 8-bit RGB, no filtering, stored
// (uncompressed) deflate blocks, so no compression library is needed.
#ifndef SIMCAM_TOOLS_PNG_WRITER_H
#define SIMCAM_TOOLS_PNG_WRITER_H

#include <string>

#include "simcam/ppm.h"

namespace simcam {

// False, with errno set, when the file cannot be written.
bool writePng(const RgbImage& image, const std::string& path);

}  // namespace simcam

#endif
