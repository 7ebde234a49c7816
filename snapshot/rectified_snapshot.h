#ifndef BRIMLET_SNAPSHOT_RECTIFIED_SNAPSHOT_H
#define BRIMLET_SNAPSHOT_RECTIFIED_SNAPSHOT_H

#include "capture/rectified_view.h"

namespace brimlet {

// When requested, writes the rectified frame to "logging/pic0.ppm" under the
// current directory (the folder must already exist) with the stereo
// library's save operation.  A failed save is deliberately silent: the frame
// still goes back to Java.
void saveRectifiedSnapshot(bool requested, const RectifiedView& frame) noexcept;

}  // namespace brimlet

#endif
