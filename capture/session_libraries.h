#ifndef BRIMLET_CAPTURE_SESSION_LIBRARIES_H
#define BRIMLET_CAPTURE_SESSION_LIBRARIES_H

// For capture/ alone: the one place outside the camera and stereo libraries
// that includes their headers.

#include <pgrflycapture.h>
#include <triclops.h>

#include "capture/capture_session.h"

namespace brimlet {

struct CaptureSession::Libraries {
  FlyCaptureContext flycapture = nullptr;
  TriclopsContext triclops = nullptr;
  // The stereo library's records of the last rectified image of each camera;
  // their pixels belong to the stereo context.
  TriclopsPackedColorImage colorImage{};
  TriclopsPackedColorImage secondColorImage{};
};

}  // namespace brimlet

#endif
