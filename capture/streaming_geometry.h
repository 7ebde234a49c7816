#ifndef BRIMLET_CAPTURE_STREAMING_GEOMETRY_H
#define BRIMLET_CAPTURE_STREAMING_GEOMETRY_H

#include <cstdint>
#include <optional>

namespace brimlet {

// The camera register whose bit halfResolutionStrap, on model 11, straps the
// camera to stream at half its full stereo resolution.
inline constexpr uint32_t stereoModeRegister = 0x1F28;
inline constexpr uint32_t halfResolutionStrap = 0x2;

// What a camera streams: width x height pixels in a pixel format of the
// camera library.
struct StreamingGeometry {
  int width;
  int height;
  int pixelFormat;
};

// True for the models whose geometry depends on stereoModeRegister; only
// for them is the register read.
bool readsStereoModeRegister(int cameraModel) noexcept;

// The geometry a camera of this model and type streams, given the value of
// stereoModeRegister (ignored for models that do not read it); empty for a
// model the library does not know.  Colour cameras stream raw Bayer data,
// anything else grey.
std::optional<StreamingGeometry> streamingGeometry(int cameraModel, int cameraType,
                                                   uint32_t stereoModeValue) noexcept;

// The largest height and width any known model streams: no rectified size
// beyond them makes sense for any camera.
int largestStreamingHeight() noexcept;
int largestStreamingWidth() noexcept;

}  // namespace brimlet

#endif
