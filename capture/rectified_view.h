#ifndef BRIMLET_CAPTURE_RECTIFIED_VIEW_H
#define BRIMLET_CAPTURE_RECTIFIED_VIEW_H

#include <cstddef>
#include <cstdint>

namespace brimlet {

// A rectified colour frame as the capture hands it out: rows x cols packed
// pixels of 4 bytes (byte 0 blue, 1 green, 2 red, 3 not read), pixel (y, x)
// at byte (y x cols + x) x 4.  The pixels belong to the capture session and
// stay valid until its next grab, its stereo context's destruction or its
// end, whichever comes first.
struct RectifiedView {
  const unsigned char* packedPixels = nullptr;
  int rows = 0;
  int cols = 0;
  // The camera's time stamp of the frame in microseconds.
  uint64_t timestampMicros = 0;

  std::size_t pixelCount() const noexcept {
    return rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
  }
};

}  // namespace brimlet

#endif
