/*
 * Maps a camera model, its type and the stereo-mode register value to the size and pixel format it
 * streams, from a fixed two-entry table. Every query looks its model up in that table, and the two
 * largest functions scan all of it.
 */
#include "capture/streaming_geometry.h"

#include <pgrflycapture.h>

namespace brimlet {
namespace {

// Every model the library knows: its full stereo resolution and, where a
// register strap exists, the resolution the strap selects.
struct ModelGeometry {
  int model;
  // Only when true are strappedWidth and strappedHeight used, and then only when the strap bit is
  // set.
  bool hasHalfResolutionStrap;
  int width;
  int height;
  int strappedWidth;
  int strappedHeight;
};

constexpr ModelGeometry models[] = {
    {11, true, 1024, 768, 640, 480},
    {12, false, 1280, 960, 1280, 960},
};

// Linear search; nullptr for a model not in the table.
const ModelGeometry* find(int cameraModel) noexcept {
  for (const ModelGeometry& entry : models) {
    if (entry.model == cameraModel) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

bool readsStereoModeRegister(int cameraModel) noexcept {
  const ModelGeometry* entry = find(cameraModel);
  return entry != nullptr && entry->hasHalfResolutionStrap;
}

std::optional<StreamingGeometry> streamingGeometry(int cameraModel, int cameraType,
                                                   uint32_t stereoModeValue) noexcept {
  const ModelGeometry* entry = find(cameraModel);
  if (entry == nullptr) {
    return std::nullopt;
  }
  const int pixelFormat =
      cameraType == FLYCAPTURE_CAMERA_TYPE_COLOR ? FLYCAPTURE_PIXEL_FORMAT_RAW16 : FLYCAPTURE_PIXEL_FORMAT_MONO16;
  // Example: model 11 with register value 0x2 streams 640 x 480, while model 12 ignores the bit
  // and streams 1280 x 960.
  if (entry->hasHalfResolutionStrap && (stereoModeValue & halfResolutionStrap) != 0) {
    return StreamingGeometry{entry->strappedWidth, entry->strappedHeight, pixelFormat};
  }
  return StreamingGeometry{entry->width, entry->height, pixelFormat};
}

int largestStreamingHeight() noexcept {
  int largest = 0;
  for (const ModelGeometry& entry : models) {
    largest = entry.height > largest ? entry.height : largest;
  }
  return largest;
}

int largestStreamingWidth() noexcept {
  int largest = 0;
  for (const ModelGeometry& entry : models) {
    largest = entry.width > largest ? entry.width : largest;
  }
  return largest;
}

}  // namespace brimlet
