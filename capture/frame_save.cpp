// The snapshot's save, apart from the rest of the session: a build that never
// saves links none of it.
#include "capture/session_libraries.h"

namespace brimlet {

bool CaptureSession::saveFrame(const char* fileName) const noexcept {
  // The save takes a record it may change; the session's own stays as the
  // rectification left it.
  TriclopsPackedColorImage colorImage = libraries().colorImage;
  return triclopsSavePackedColorImage(&colorImage, fileName) == TriclopsErrorOk;
}

}  // namespace brimlet
