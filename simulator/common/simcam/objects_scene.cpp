#include "simcam/objects_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace simcam {

namespace {

// A fixed pseudo-random value in [0, 1) for each lattice point of a surface.
double latticeValue(int surface, int64_t u, int64_t v) {
  uint64_t h = static_cast<uint64_t>(u) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(v) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<uint64_t>(surface + 1) * 0x165667B19E3779F9ull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Bilinear value noise of lattice step `cell`, in [0, 1), continuous in u so
// that a fractional shift (the floor's disparity) samples the same surface.
double valueNoise(int surface, double u, double v, double cell) {
  const double fu = u / cell, fv = v / cell;
  const double iu = std::floor(fu), iv = std::floor(fv);
  const double tu = fu - iu, tv = fv - iv;
  const auto u0 = static_cast<int64_t>(iu), v0 = static_cast<int64_t>(iv);
  const double top = latticeValue(surface, u0, v0) * (1 - tu) + latticeValue(surface, u0 + 1, v0) * tu;
  const double bottom = latticeValue(surface, u0, v0 + 1) * (1 - tu) + latticeValue(surface, u0 + 1, v0 + 1) * tu;
  return top * (1 - tv) + bottom * tv;
}

// A surface's brightness at left-view position (u, v), from 0 to 1: coarse
// and fine noise, so the matcher has texture at every scale it looks at.
double texture(int surface, double u, double v) {
  return 0.55 * valueNoise(surface, u, v, 7.0) + 0.45 * valueNoise(surface, u, v, 2.5);
}

// The background's disparity at a row: the wall, or the floor where it is nearer.
double backgroundDisparity(int row) {
  const double floor = (row - kObjectsAxisRow) * 0.12 / kObjectsFloorDrop;
  return std::max(kObjectsWallDisparity, floor);
}

uint8_t level(double low, double high, double amount) {
  return static_cast<uint8_t>(std::lround(low + (high - low) * amount));
}

// One view of the room with `boxes` in it: camera 1 (right) sees the point
// of each surface that the left camera sees at column u at column
// u - disparity, so the right view's pixel x shows the nearest surface whose
// left-view outline holds x + disparity.
RgbImage renderView(const std::vector<SceneBox>& boxes, bool right) {
  RgbImage view;
  view.width = kObjectsWidth;
  view.height = kObjectsHeight;
  view.pixels.resize(static_cast<size_t>(kObjectsWidth) * kObjectsHeight * 3);
  uint8_t* out = view.pixels.data();
  for (int y = 0; y < kObjectsHeight; ++y) {
    for (int x = 0; x < kObjectsWidth; ++x, out += 3) {
      const SceneBox* nearest = nullptr;
      for (const SceneBox& box : boxes) {
        const double u = x + (right ? box.disparity : 0.0);
        if (y >= box.top && y < box.bottom && u >= box.left && u < box.right &&
            (nearest == nullptr || box.disparity > nearest->disparity)) {
          nearest = &box;
        }
      }
      if (nearest != nullptr) {
        const double u = x + (right ? nearest->disparity : 0.0);
        // One channel only, never 0: hue and saturation stay the box's own.
        out[0] = out[1] = out[2] = 0;
        out[nearest->channel] =
            level(90, 255, texture(nearest->channel + 1, u - nearest->textureLeft, y - nearest->textureTop));
        continue;
      }
      const double disparity = backgroundDisparity(y);
      const double u = x + (right ? disparity : 0.0);
      // Grey with every channel above 0, so its saturation is 0; the floor a
      // little bluer and darker than the wall, to tell them apart.
      const bool floor = disparity > kObjectsWallDisparity;
      const double amount = texture(floor ? 4 : 0, u, y);
      if (floor) {
        out[0] = level(55, 150, amount);
        out[1] = level(60, 160, amount);
        out[2] = level(70, 180, amount);
      } else {
        out[0] = level(95, 220, amount);
        out[1] = level(90, 210, amount);
        out[2] = level(80, 195, amount);
      }
    }
  }
  return view;
}

RgbPair scenePair(const std::vector<SceneBox>& boxes) {
  return RgbPair{renderView(boxes, false), renderView(boxes, true)};
}

}  // namespace

RgbPair objectsScene() {
  return scenePair({kSceneBoxes.begin(), kSceneBoxes.end()});
}

SceneBox movingBox(size_t phase) {
  const MovingPhase& step = kMovingPhases.at(phase);
  const int side = 3 * step.disparity;  // 0.36 m x 320 px / (38.4 / disparity) m
  const int bottom = 246 + 5 * step.disparity;  // the floor's disparity there: 0.2 x (bottom - 0.5 - 245.5)
  return SceneBox{"red", 0, step.left, step.left + side, bottom - side, bottom, static_cast<double>(step.disparity),
                  step.left, bottom - side};
}

RgbPair movingScene(size_t phase) {
  // The green and blue boxes stand where they stand in the objects scene;
  // the red one is always the nearest, so it is drawn over them.
  return scenePair({kSceneBoxes[0], kSceneBoxes[1], movingBox(phase)});
}

}  // namespace simcam
