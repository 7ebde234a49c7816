#ifndef BRIMLET_TESTS_MATCHER_STEREO_SCENE_H
#define BRIMLET_TESTS_MATCHER_STEREO_SCENE_H

// Exact rectified stereo pairs of textured planes, with their ground truth.
// A plane's disparity is affine in left-image coordinates (any plane in
// space is), d = dx * x + dy * y + d0, and its texture is fixed to the
// surface, so one surface point has the same colour in both views.  The
// right view is rendered by solving, for every right pixel, where each plane
// meets its ray and keeping the nearest: occlusions are exact.

#include <cstdint>
#include <string>
#include <vector>

namespace brimlet {

struct Texture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width x height x 3
};

// Reads a binary PPM (P6, maxval 255); throws std::runtime_error if it cannot.
Texture readPpm(const std::string& path);

struct ScenePlane {
  const Texture* texture;
  double dx, dy, d0;              // disparity = dx * x + dy * y + d0
  double left, top, right, bottom;  // the plane's extent in left-image coordinates
  double textureScale = 1.0;          // texture pixels per image pixel
  double textureX = 0, textureY = 0;  // the texture pixel at image point (0, 0)
};

struct StereoPair {
  int rows = 0;
  int cols = 0;
  std::vector<unsigned char> left;   // packed, 4 bytes a pixel (blue, green, red, 0)
  std::vector<unsigned char> right;
  std::vector<float> truth;          // rows x cols disparities of the left view
  std::vector<bool> visibleInRight;  // rows x cols: the left pixel is seen by the right camera
};

// The first plane should cover the whole image (the background); later
// planes are in front of it wherever their disparity is larger.
StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes);

// Planar RGB (3 x rows x cols int32) of a packed image.
std::vector<int32_t> planarOf(const std::vector<unsigned char>& packed, int rows, int cols);

// The test scenes, 240 x 320 with disparities below 64, built from the
// textures in textureFolder (see textures.cmake): name, then the pair.
struct NamedScene {
  std::string name;
  StereoPair pair;
};
std::vector<NamedScene> makeTestScenes(const std::string& textureFolder, int rows, int cols);

}  // namespace brimlet

#endif
