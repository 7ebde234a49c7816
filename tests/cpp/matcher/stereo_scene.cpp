#include "tests/cpp/matcher/stereo_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace brimlet {

namespace {

bool covers(const ScenePlane& plane, double x, double y) {
  return x >= plane.left && x < plane.right && y >= plane.top && y < plane.bottom;
}

double disparityAt(const ScenePlane& plane, double x, double y) { return plane.dx * x + plane.dy * y + plane.d0; }

// Sensor noise: a fixed pseudo-random sequence, so scenes are the same on
// every run.  Uniform whole grey levels within amplitude, or Gaussian of
// sigma (Box-Muller).
class Noise {
 public:
  Noise(int amplitude, unsigned seed) : amplitude_(amplitude), state_(seed) {}
  Noise(double sigma, unsigned seed) : sigma_(sigma), state_(seed) {}
  double next() {
    if (sigma_ > 0) {
      const double u1 = (uniform() + 1.0) / 65537.0;
      const double u2 = uniform() / 65536.0;
      return sigma_ * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    if (amplitude_ == 0) {
      return 0;
    }
    return static_cast<int>(uniform()) % (2 * amplitude_ + 1) - amplitude_;
  }

 private:
  unsigned uniform() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 16;
  }
  int amplitude_ = 0;
  double sigma_ = 0;
  unsigned state_;
};

// Bilinear sample of the plane's texture at left-image point (x, y); the
// texture's edge repeats beyond it.
void sample(const ScenePlane& plane, double x, double y, unsigned char* pixel, Noise& noise, double gain,
            double offset) {
  const Texture& texture = *plane.texture;
  const double u = std::clamp(plane.textureX + x * plane.textureScale, 0.0, texture.width - 1.0);
  const double v = std::clamp(plane.textureY + y * plane.textureScale, 0.0, texture.height - 1.0);
  const int u0 = std::min(static_cast<int>(u), texture.width - 1);
  const int v0 = std::min(static_cast<int>(v), texture.height - 1);
  const int u1 = std::min(u0 + 1, texture.width - 1);
  const int v1 = std::min(v0 + 1, texture.height - 1);
  const double fu = u - u0;
  const double fv = v - v0;
  for (int c = 0; c < 3; ++c) {
    auto at = [&](int uu, int vv) { return static_cast<double>(texture.rgb[(vv * texture.width + uu) * 3 + c]); };
    const double value = (at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) + (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv;
    // Packed order: blue, green, red.
    pixel[2 - c] = static_cast<unsigned char>(std::lround(std::clamp(value * gain + offset + noise.next(), 0.0, 255.0)));
  }
  pixel[3] = 0;
}

// The nearest plane at left point (x, y), or -1.
int nearestAt(const std::vector<ScenePlane>& planes, double x, double y) {
  int nearest = -1;
  double largest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < planes.size(); ++i) {
    if (covers(planes[i], x, y) && disparityAt(planes[i], x, y) > largest) {
      largest = disparityAt(planes[i], x, y);
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

// Where the ray of right pixel (xr, y) meets each plane: left x with
// x - d(x, y) = xr.  Returns the nearest plane hit and that left x.
int nearestFromRight(const std::vector<ScenePlane>& planes, double xr, double y, double* leftX) {
  int nearest = -1;
  double largest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const ScenePlane& plane = planes[i];
    const double x = (xr + plane.dy * y + plane.d0) / (1.0 - plane.dx);
    if (covers(plane, x, y) && disparityAt(plane, x, y) > largest) {
      largest = disparityAt(plane, x, y);
      nearest = static_cast<int>(i);
      *leftX = x;
    }
  }
  return nearest;
}

StereoPair renderWithNoise(int rows, int cols, const std::vector<ScenePlane>& planes, Noise leftNoise,
                           Noise rightNoise, double rightGain, double rightOffset);

// Scenes are designed at 240 x 320; other sizes scale positions and
// disparities.  dy is per 240-row pixel and d0 per 320-column pixel: both
// scale with the width, as disparity does.
struct SceneScale {
  int rows, cols;
  ScenePlane operator()(const Texture& texture, double dx, double dy, double d0, double left, double top,
                        double right, double bottom, double scale, double tx, double ty) const {
    const double sx = cols / 320.0;
    const double sy = rows / 240.0;
    return ScenePlane{&texture, dx, dy * sx / sy, d0 * sx, left * sx, top * sy, right * sx, bottom * sy,
                      scale / sx, tx, ty};
  }
};

// The pixels showing planes first..end-1.
std::vector<bool> pixelsOfPlanes(const StereoPair& pair, int first, int end) {
  std::vector<bool> focus(pair.planeOf.size());
  for (std::size_t i = 0; i < focus.size(); ++i) {
    focus[i] = pair.planeOf[i] >= first && pair.planeOf[i] < end;
  }
  return focus;
}

}  // namespace

Texture readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Texture texture;
  int maxValue = 0;
  in >> magic >> texture.width >> texture.height >> maxValue;
  if (!in || magic != "P6" || maxValue != 255 || texture.width <= 0 || texture.height <= 0) {
    throw std::runtime_error("not a readable binary PPM: " + path);
  }
  in.get();
  texture.rgb.resize(static_cast<std::size_t>(texture.width) * texture.height * 3);
  in.read(reinterpret_cast<char*>(texture.rgb.data()), static_cast<std::streamsize>(texture.rgb.size()));
  if (!in) {
    throw std::runtime_error("truncated PPM: " + path);
  }
  return texture;
}

Texture plainTexture(unsigned char red, unsigned char green, unsigned char blue) {
  return Texture{1, 1, {red, green, blue}};
}

namespace {

// Pixel (u, v) of a photograph, repeated beyond its edges.
const unsigned char* photoAt(const Texture& photo, int u, int v) {
  return &photo.rgb[(static_cast<std::size_t>(v % photo.height) * photo.width + u % photo.width) * 3];
}

}  // namespace

Texture checkerTexture(const Texture& photo, int square) {
  const int size = 80 * square;
  Texture texture{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)};
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u) {
      const bool dark = ((u / square) + (v / square)) % 2 == 1;
      const unsigned char* from = photoAt(photo, u, v);
      unsigned char* pixel = &texture.rgb[(static_cast<std::size_t>(v) * size + u) * 3];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<unsigned char>(dark ? from[c] / 4 : 128 + from[c] / 2);
      }
    }
  }
  return texture;
}

Texture plainCheckerTexture(const unsigned char* light, const unsigned char* dark, int square) {
  // Large enough for any scene: a texture's edge repeats beyond it.
  const int size = 64 * square;
  Texture texture{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)};
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u) {
      const unsigned char* from = ((u / square) + (v / square)) % 2 == 1 ? dark : light;
      std::copy(from, from + 3, &texture.rgb[(static_cast<std::size_t>(v) * size + u) * 3]);
    }
  }
  return texture;
}

Texture fadedTexture(const Texture& photo, double contrast) {
  Texture texture = photo;
  double mean[3] = {0, 0, 0};
  const std::size_t pixels = photo.rgb.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      mean[c] += photo.rgb[3 * i + c];
    }
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double m = mean[c] / static_cast<double>(pixels);
      texture.rgb[3 * i + c] =
          static_cast<unsigned char>(std::lround(std::clamp(m + (photo.rgb[3 * i + c] - m) * contrast, 0.0, 255.0)));
    }
  }
  return texture;
}

Texture windowGridTexture(const Texture& facade, const Texture& glass, int period, int window) {
  const int size = 24 * period;
  Texture texture{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)};
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u) {
      const bool inWindow = u % period < window && v % period < window;
      const unsigned char* from = inWindow ? photoAt(glass, u, v) : photoAt(facade, u, v);
      unsigned char* pixel = &texture.rgb[(static_cast<std::size_t>(v) * size + u) * 3];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<unsigned char>(inWindow ? from[c] / 3 : from[c]);
      }
    }
  }
  return texture;
}

StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes, int noise, double rightGain) {
  return renderWithNoise(rows, cols, planes, Noise(noise, 1), Noise(noise, 2), rightGain, 0.0);
}

StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes, const ViewResponse& response) {
  return renderWithNoise(rows, cols, planes, Noise(response.noiseSigma, 1), Noise(response.noiseSigma, 2),
                     response.rightGain, response.rightOffset);
}

namespace {

StereoPair renderWithNoise(int rows, int cols, const std::vector<ScenePlane>& planes, Noise leftNoise,
                           Noise rightNoise, double rightGain, double rightOffset) {
  StereoPair pair;
  pair.rows = rows;
  pair.cols = cols;
  const std::size_t count = static_cast<std::size_t>(rows) * cols;
  pair.left.assign(count * 4, 0);
  pair.right.assign(count * 4, 0);
  pair.truth.assign(count, std::numeric_limits<float>::quiet_NaN());
  pair.visibleInRight.assign(count, false);
  pair.planeOf.assign(count, -1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * cols + x;
      const int plane = nearestAt(planes, x, y);
      pair.planeOf[i] = plane;
      if (plane >= 0) {
        sample(planes[plane], x, y, &pair.left[i * 4], leftNoise, 1.0, 0.0);
        const double d = disparityAt(planes[plane], x, y);
        pair.truth[i] = static_cast<float>(d);
        double seenX = 0;
        const double rightX = x - d;
        pair.visibleInRight[i] = rightX >= 0 && nearestFromRight(planes, rightX, y, &seenX) == plane &&
                                 std::fabs(seenX - x) < 1e-6;
      }
      double leftX = 0;
      const int seen = nearestFromRight(planes, x, y, &leftX);
      if (seen >= 0) {
        sample(planes[seen], leftX, y, &pair.right[i * 4], rightNoise, rightGain, rightOffset);
      }
    }
  }
  return pair;
}

// The photographs every scene is made of, read once.
struct Photographs {
  Texture rose, granite, wizard, logo, clouds;
};

const Photographs& photographsIn(const std::string& folder) {
  static const Photographs photographs{readPpm(folder + "/rose.ppm"), readPpm(folder + "/granite.ppm"),
                                       readPpm(folder + "/wizard.ppm"), readPpm(folder + "/logo.ppm"),
                                       readPpm(folder + "/clouds.ppm")};
  return photographs;
}

}  // namespace

std::vector<int32_t> planarOf(const std::vector<unsigned char>& packed, int rows, int cols) {
  const std::size_t plane = static_cast<std::size_t>(rows) * cols;
  std::vector<int32_t> planar(3 * plane);
  for (std::size_t i = 0; i < plane; ++i) {
    planar[i] = packed[i * 4 + 2];
    planar[plane + i] = packed[i * 4 + 1];
    planar[2 * plane + i] = packed[i * 4];
  }
  return planar;
}

std::vector<NamedScene> makeTestScenes(const std::string& textureFolder, int rows, int cols) {
  // Designed at 240 x 320; other sizes scale positions and disparities.
  const auto& [rose, granite, wizard, logo, clouds] = photographsIn(textureFolder);
  static const Texture red = plainTexture(200, 40, 30);
  static const Texture green = plainTexture(40, 170, 60);
  static const Texture blue = plainTexture(30, 60, 190);
  static const Texture cream = plainTexture(235, 225, 200);
  const SceneScale plane{rows, cols};
  const double far = 1e9;
  // Sensor noise of 2 grey levels either way, the right view 3 % brighter.
  const int noise = 2;
  const double gain = 1.03;
  std::vector<NamedScene> scenes;
  // A box in front of a wall, both facing the camera.
  scenes.push_back({"fronto", renderScene(rows, cols,
                                          {plane(rose, 0, 0, 10, -far, -far, far, far, 1.0, 40, 0),
                                           plane(granite, 0, 0, 38, 110, 60, 230, 180, 1.1, 20, 30)},
                                          noise, gain)});
  // A floor tilting towards the camera, a slanted board and a near box
  // cut by the image's left edge.
  scenes.push_back({"slanted", renderScene(rows, cols,
                                           {plane(granite, 0, 0.1, 6, -far, -far, far, far, 1.0, 0, 0),
                                            plane(wizard, 0.06, 0, 20, 40, 30, 200, 200, 1.2, 40, 60),
                                            plane(rose, 0, 0, 52, -far, 130, 90, 225, 0.9, 60, 80)},
                                           noise, gain)});
  // Three layers: a cloudy wall with a plain poster on it, a leaning panel
  // with a drawing, a box.
  scenes.push_back({"layers", renderScene(rows, cols,
                                          {plane(clouds, 0, 0, 8, -far, -far, far, far, 0.8, 40, 40),
                                           plane(cream, 0, 0, 8.2, 10, 150, 50, 230, 1.0, 0, 0),
                                           plane(logo, 0.04, -0.03, 18, 60, 20, 260, 220, 1.0, 50, 0),
                                           plane(granite, 0, 0, 46, 200, 100, 300, 200, 1.0, 50, 20)},
                                          noise, gain)});
  // Plain coloured squares on a wall (as the simulated camera shows), the
  // first cut by the image's left edge: textureless areas held only by
  // their edges.
  scenes.push_back({"patches", renderScene(rows, cols,
                                           {plane(wizard, 0, 0, 8, -far, -far, far, far, 1.1, 0, 0),
                                            plane(red, 0, 0, 8.1, -far, 40, 80, 120, 1.0, 0, 0),
                                            plane(green, 0, 0, 8.1, 120, 40, 200, 120, 1.0, 0, 0),
                                            plane(blue, 0, 0, 8.1, 230, 140, 310, 220, 1.0, 0, 0),
                                            plane(rose, 0, 0, 30, 100, 150, 180, 230, 0.8, 30, 20)},
                                           noise, gain)});
  return scenes;
}

NamedScene makeClutteredScene(const std::string& textureFolder, int rows, int cols) {
  const auto& [rose, granite, wizard, logo, clouds] = photographsIn(textureFolder);
  const SceneScale plane{rows, cols};
  const double far = 1e9;
  const int noise = 2;
  const double gain = 1.03;
  // Clutter: a slanted cloudy floor-to-wall, and many small objects at
  // different depths and slants, several overlapping: many depth edges,
  // as in a room full of things.
  return {"clutter", renderScene(rows, cols,
                                 {plane(clouds, -0.02, 0.05, 10, -far, -far, far, far, 0.9, 20, 10),
                                  plane(granite, 0, 0, 24, 20, 20, 70, 90, 1.3, 10, 10),
                                  plane(wizard, 0.05, 0, 16, 90, 10, 170, 100, 0.7, 60, 40),
                                  plane(rose, 0, -0.04, 40, 140, 60, 200, 130, 1.1, 20, 30),
                                  plane(logo, 0, 0, 30, 230, 30, 310, 110, 0.6, 120, 80),
                                  plane(granite, -0.05, 0, 34, 30, 130, 110, 220, 0.8, 40, 60),
                                  plane(clouds, 0, 0, 48, 80, 170, 130, 235, 1.4, 200, 100),
                                  plane(wizard, 0, 0.03, 22, 180, 150, 300, 230, 0.8, 80, 120),
                                  plane(rose, 0, 0, 56, 250, 170, 290, 210, 0.7, 100, 100)},
                                 noise, gain)};
}

std::vector<NamedScene> makeHardScenes(const std::string& textureFolder, int rows, int cols) {
  const auto& [rose, granite, wizard, logo, clouds] = photographsIn(textureFolder);
  static const Texture checker = checkerTexture(wizard, 6);
  static const Texture windows = windowGridTexture(granite, clouds, 20, 12);
  static const Texture grey = plainTexture(128, 128, 128);
  const SceneScale plane{rows, cols};
  const double far = 1e9;
  const int noise = 2;
  const double gain = 1.03;
  std::vector<NamedScene> scenes;

  // Poles 2, 3 and 4 px wide, some full height, some standing on the
  // floor, at different depths in front of a cloudy wall.
  {
    std::vector<ScenePlane> planes = {plane(clouds, 0, 0, 9, -far, -far, far, far, 0.8, 30, 20)};
    const double widths[] = {2, 3, 4, 2, 3, 4, 2, 3, 4};
    const double depths[] = {22, 30, 40, 34, 26, 18, 46, 38, 28};
    const Texture* textures[] = {&rose, &wizard, &logo, &granite, &rose, &wizard, &granite, &logo, &rose};
    for (int i = 0; i < 9; ++i) {
      const double left = 70 + 28 * i;
      const double top = i % 3 == 1 ? 60 : 0;
      planes.push_back(plane(*textures[i], 0, 0, depths[i], left, top, left + widths[i], far, 1.0, 17 * i, 5 * i));
    }
    NamedScene scene{"poles", renderScene(rows, cols, planes, noise, gain)};
    scene.focus = pixelsOfPlanes(scene.pair, 1, static_cast<int>(planes.size()));
    scenes.push_back(std::move(scene));
  }

  // Small near objects, 8 to 30 px, scattered over a granite floor.
  {
    std::vector<ScenePlane> planes = {plane(granite, 0, 0.05, 8, -far, -far, far, far, 1.0, 0, 0)};
    const Texture* textures[] = {&rose, &wizard, &logo, &clouds};
    unsigned seed = 11;
    auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 24; ++i) {
      const double size = 8 + next(23);
      const double left = 72 + next(static_cast<int>(240 - size));
      const double top = 4 + next(static_cast<int>(232 - size));
      planes.push_back(plane(*textures[i % 4], 0, 0, 18 + next(32), left, top, left + size, top + size,
                             0.8 + 0.1 * next(5), next(200), next(150)));
    }
    NamedScene scene{"objects", renderScene(rows, cols, planes, noise, gain)};
    scene.focus = pixelsOfPlanes(scene.pair, 1, static_cast<int>(planes.size()));
    scenes.push_back(std::move(scene));
  }

  // A checkerboard held in front of a wall of windows: both repeat within
  // the search range.
  scenes.push_back({"repetitive", renderScene(rows, cols,
                                              {plane(windows, 0, 0, 10, -far, -far, far, far, 1.0, 3, 7),
                                               plane(checker, 0, 0, 27, 90, 50, 250, 190, 1.0, 2, 2)},
                                              noise, gain)});

  // The slanted scene with another exposure in the right camera and
  // stronger noise in both: what it loses against "slanted" is the
  // exposure's doing.
  ViewResponse exposure;
  exposure.noiseSigma = 2;
  exposure.rightGain = 0.8;
  exposure.rightOffset = 10;
  scenes.push_back({"exposure", renderScene(rows, cols,
                                            {plane(granite, 0, 0.1, 6, -far, -far, far, far, 1.0, 0, 0),
                                             plane(wizard, 0.06, 0, 20, 40, 30, 200, 200, 1.2, 40, 60),
                                             plane(rose, 0, 0, 52, -far, 130, 90, 225, 0.9, 60, 80)},
                                            exposure)});

  // Nothing to match at all: one grey image for both views.
  scenes.push_back({"textureless", renderScene(rows, cols, {plane(grey, 0, 0, 10, -far, -far, far, far, 1.0, 0, 0)})});
  return scenes;
}

std::vector<NamedScene> makeQualityScenes(const std::string& textureFolder, int rows, int cols) {
  const auto& [rose, granite, wizard, logo, clouds] = photographsIn(textureFolder);
  static const unsigned char light[3] = {205, 195, 180};
  static const unsigned char dark[3] = {95, 85, 80};
  static const Texture tiles = plainCheckerTexture(light, dark, 20);
  static const Texture windows = windowGridTexture(rose, granite, 24, 14);
  static const Texture plainWall = fadedTexture(clouds, 0.1);
  const SceneScale plane{rows, cols};
  const double far = 1e9;
  const int noise = 2;
  const double gain = 1.03;
  std::vector<NamedScene> scenes;

  // A nearly plain wall, slightly slanted, with three posters on it.
  scenes.push_back({"posters", renderScene(rows, cols,
                                           {plane(plainWall, 0.01, 0, 11, -far, -far, far, far, 1.0, 30, 20),
                                            plane(wizard, 0.01, 0, 11.1, 30, 40, 100, 140, 1.2, 10, 30),
                                            plane(logo, 0.01, 0, 11.1, 140, 30, 230, 100, 1.0, 60, 90),
                                            plane(rose, 0.01, 0, 11.1, 200, 150, 290, 220, 0.9, 40, 40)},
                                           noise, gain)});

  // Objects at the top of the range before a granite wall.
  {
    std::vector<ScenePlane> planes = {plane(granite, 0, 0.03, 20, -far, -far, far, far, 1.0, 20, 0)};
    const Texture* textures[] = {&rose, &wizard, &logo, &clouds};
    unsigned seed = 29;
    auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 7; ++i) {
      const double width = 30 + next(50);
      const double height = 30 + next(60);
      const double left = 70 + next(static_cast<int>(250 - width));
      const double top = 5 + next(static_cast<int>(230 - height));
      planes.push_back(plane(*textures[i % 4], 0, 0, 48 + next(15), left, top, left + width, top + height,
                             0.8 + 0.1 * next(5), next(200), next(150)));
    }
    scenes.push_back({"near", renderScene(rows, cols, planes, noise, gain)});
  }

  // Another exposure and stronger noise: the right camera at 1.3 x - 25.
  ViewResponse response;
  response.noiseSigma = 3;
  response.rightGain = 1.3;
  response.rightOffset = -25;
  scenes.push_back({"photometric", renderScene(rows, cols,
                                               {plane(logo, 0, 0.04, 9, -far, -far, far, far, 0.9, 10, 10),
                                                plane(clouds, -0.03, 0, 24, 30, 20, 170, 160, 1.1, 50, 30),
                                                plane(granite, 0, 0, 40, 190, 90, 300, 210, 0.9, 20, 20)},
                                               response)});

  // A facade of plain tiles beside a wall of windows, both repeating within
  // the search range.
  scenes.push_back({"tiles", renderScene(rows, cols,
                                         {plane(windows, 0, 0, 12, -far, -far, far, far, 1.0, 5, 3),
                                          plane(tiles, 0, 0, 16, -far, -far, 170, far, 1.0, 7, 11)},
                                         noise, gain)});

  // A fence: bars 1, 2 and 3 px wide every 12 px before a cloudy wall.
  {
    std::vector<ScenePlane> planes = {plane(clouds, 0, 0, 9, -far, -far, far, far, 0.9, 40, 30)};
    const Texture* textures[] = {&wizard, &granite, &logo};
    int i = 0;
    for (double left = 6; left < 320; left += 12, ++i) {
      planes.push_back(plane(*textures[i % 3], 0, 0, 26, left, -far, left + 1 + i % 3, far, 1.0, 9 * i, 0));
    }
    NamedScene scene{"fence", renderScene(rows, cols, planes, noise, gain)};
    scene.focus = pixelsOfPlanes(scene.pair, 1, static_cast<int>(planes.size()));
    scenes.push_back(std::move(scene));
  }

  // Plain patches on one plane: edges between flat areas, horizontal ones
  // saying nothing about a horizontal shift.
  {
    static const Texture colours[] = {
        plainTexture(30, 20, 10),    plainTexture(255, 0, 0),     plainTexture(0, 255, 0),
        plainTexture(0, 0, 255),     plainTexture(255, 255, 0),   plainTexture(0, 255, 255),
        plainTexture(255, 0, 255),   plainTexture(255, 255, 255), plainTexture(0, 0, 0),
        plainTexture(128, 128, 128), plainTexture(255, 128, 0),   plainTexture(64, 64, 64)};
    std::vector<ScenePlane> planes;
    for (int k = 0; k < 12; ++k) {
      const double left = 80 * (k % 4);
      const double top = 80 * (k / 4);
      // Each patch 0.001 px apart in depth, so that one plane holds them
      // all without ties.
      planes.push_back(plane(colours[k], 0, 0, 8 + 0.001 * k, left, top, left + 80, top + 80, 1.0, 0, 0));
    }
    scenes.push_back({"edges", renderScene(rows, cols, planes, noise, gain)});
  }
  return scenes;
}

}  // namespace brimlet
