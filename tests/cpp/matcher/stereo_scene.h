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
  std::vector<int> planeOf;          // rows x cols: the plane the left pixel shows, -1 for none
};

// The first plane should cover the whole image (the background); later
// planes are in front of it wherever their disparity is larger.  As with a
// real camera pair, each view gets its own sensor noise (uniform, at most
// `noise` grey levels either way) and the right view a gain of rightGain.
StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes, int noise = 0,
                       double rightGain = 1.0);

// How each camera turns light into grey levels: Gaussian sensor noise of
// noiseSigma in each view, and the right view at rightGain x + rightOffset
// (another exposure).
struct ViewResponse {
  double noiseSigma = 0;
  double rightGain = 1.0;
  double rightOffset = 0;
};
StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes, const ViewResponse& response);

// A texture of one colour: a textureless surface.
Texture plainTexture(unsigned char red, unsigned char green, unsigned char blue);

// Repetitive surfaces made from a photograph: a checkerboard of squares
// `square` pixels wide, the dark ones the photograph darkened, and a wall
// of dark windows (window x window pixels, `period` apart) on a light
// facade.  The squares and windows repeat; what shows in them does not, as
// on a real board or building.
Texture checkerTexture(const Texture& photo, int square);
Texture windowGridTexture(const Texture& facade, const Texture& glass, int period, int window);

// Planar RGB (3 x rows x cols int32) of a packed image.
std::vector<int32_t> planarOf(const std::vector<unsigned char>& packed, int rows, int cols);

// The test scenes, 240 x 320 with disparities below 64, built from the
// textures in textureFolder (see textures.cmake): name, then the pair.
// Every scene has sensor noise and a gain difference between the views.
struct NamedScene {
  std::string name;
  StereoPair pair;
  // The pixels the scene is about (thin poles, small objects), scored on
  // their own; empty when it is the whole picture.
  std::vector<bool> focus = {};
};
std::vector<NamedScene> makeTestScenes(const std::string& textureFolder, int rows, int cols);

// A scene the matcher does not yet score within the bars on (see
// bench/RESULTS.md), kept for the benchmark's table: many small objects on
// a smooth, weakly textured background, two of them hiding background
// strips at the image's left edge.
NamedScene makeClutteredScene(const std::string& textureFolder, int rows, int cols);

// The scenes where a matcher most easily invents depth or loses obstacles,
// 240 x 320 with disparities below 64 (other sizes scale):
//   poles       poles 2 to 4 px wide in front of a textured wall (focus: the poles)
//   objects     small near objects, 8 to 30 px, on a textured background (focus: the objects)
//   repetitive  a checkerboard in front of a wall of windows
//   exposure    the slanted scene with the right view at 0.8 x left + 10 and
//               Gaussian noise of sigma 2 in each
//   textureless one grey image for both views: nothing can be measured
std::vector<NamedScene> makeHardScenes(const std::string& textureFolder, int rows, int cols);

// Two plain colours in squares `square` pixels wide: a tiled wall that
// repeats exactly.  And a photograph with its contrast scaled by `contrast`
// about its mean: a nearly plain surface.
Texture plainCheckerTexture(const unsigned char* light, const unsigned char* dark, int square);
Texture fadedTexture(const Texture& photo, double contrast);

// The scenes where a matcher most easily measures too little or lies with
// confidence, 240 x 320 with disparities below 64 (other sizes scale), each
// built from the suite's photographs:
//   posters  a nearly plain wall (a photograph at a tenth of its contrast)
//            with three posters on it
//   near     objects at the top of the disparity range (48 to 62) before a wall
//   photometric  the right view at 1.3 x left - 25, Gaussian noise of sigma 3
//   tiles    a facade of plain 20 px tiles beside a wall of repeated windows
//   fence    bars 1 to 3 px wide every 12 px before a textured wall (focus: the bars)
//   edges    a plane of plain coloured patches 80 px wide (horizontal and
//            vertical edges between flat areas), as the simulated camera's
//            built-in scene
std::vector<NamedScene> makeQualityScenes(const std::string& textureFolder, int rows, int cols);

}  // namespace brimlet

#endif
