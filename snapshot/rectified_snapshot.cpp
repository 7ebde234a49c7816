#include "snapshot/rectified_snapshot.h"

#include <cstdio>

#include <triclops.h>

namespace brimlet {

void saveRectifiedSnapshot(bool requested, const RectifiedView& frame) noexcept {
  // Every snapshot overwrites the same file: the counter never moves.
  const int snapshotCounter = 0;
  char number[10];
  char fileName[25];
  std::snprintf(number, sizeof number, "%d", snapshotCounter);
  std::snprintf(fileName, sizeof fileName, "%s%s%s", "logging/pic", number, ".ppm");
  if (requested) {
    // The stereo library's own description of the frame; the save only
    // reads the pixels.
    TriclopsPackedColorImage colorImage{};
    colorImage.nrows = frame.rows;
    colorImage.ncols = frame.cols;
    colorImage.rowinc = frame.cols * 4;
    colorImage.data = reinterpret_cast<TriclopsPackedColorPixel*>(const_cast<unsigned char*>(frame.packedPixels));
    (void)triclopsSavePackedColorImage(&colorImage, fileName);
  }
}

}  // namespace brimlet
