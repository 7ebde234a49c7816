#ifndef BRIMLET_SNAPSHOT_RECTIFIED_SNAPSHOT_H
#define BRIMLET_SNAPSHOT_RECTIFIED_SNAPSHOT_H

#include "capture/capture_session.h"

namespace brimlet {

// When requested, writes the session's rectified frame to "logging/pic0.ppm"
// under the current directory (the folder must already exist) with the
// stereo library's save operation.  A failed save is deliberately silent:
// the frame still goes back to Java.
void saveRectifiedSnapshot(bool requested, const CaptureSession& session) noexcept;

}  // namespace brimlet

#endif
