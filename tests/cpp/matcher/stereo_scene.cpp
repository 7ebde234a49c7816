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

// Bilinear sample of the plane's texture at left-image point (x, y); the
// texture's edge repeats beyond it.
void sample(const ScenePlane& plane, double x, double y, unsigned char* pixel) {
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
    pixel[2 - c] = static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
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

StereoPair renderScene(int rows, int cols, const std::vector<ScenePlane>& planes) {
  StereoPair pair;
  pair.rows = rows;
  pair.cols = cols;
  const std::size_t count = static_cast<std::size_t>(rows) * cols;
  pair.left.assign(count * 4, 0);
  pair.right.assign(count * 4, 0);
  pair.truth.assign(count, std::numeric_limits<float>::quiet_NaN());
  pair.visibleInRight.assign(count, false);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * cols + x;
      const int plane = nearestAt(planes, x, y);
      if (plane >= 0) {
        sample(planes[plane], x, y, &pair.left[i * 4]);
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
        sample(planes[seen], leftX, y, &pair.right[i * 4]);
      }
    }
  }
  return pair;
}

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
  static const Texture rose = readPpm(textureFolder + "/rose.ppm");
  static const Texture granite = readPpm(textureFolder + "/granite.ppm");
  static const Texture wizard = readPpm(textureFolder + "/wizard.ppm");
  static const Texture logo = readPpm(textureFolder + "/logo.ppm");
  const double sx = cols / 320.0;
  const double sy = rows / 240.0;
  const double far = 1e9;
  auto plane = [&](const Texture& texture, double dx, double dy, double d0, double left, double top, double right,
                   double bottom, double scale, double tx, double ty) {
    // dy is per 240-row pixel and d0 per 320-column pixel: both scale with
    // the width, as disparity does.
    return ScenePlane{&texture, dx, dy * sx / sy, d0 * sx, left * sx, top * sy, right * sx, bottom * sy,
                      scale / sx, tx, ty};
  };
  std::vector<NamedScene> scenes;
  // A box in front of a wall, both facing the camera.
  scenes.push_back({"fronto", renderScene(rows, cols,
                                          {plane(rose, 0, 0, 10, -far, -far, far, far, 1.0, 40, 0),
                                           plane(granite, 0, 0, 38, 110, 60, 230, 180, 1.1, 20, 30)})});
  // A floor tilting towards the camera, a slanted board and a near box
  // cut by the image's left edge.
  scenes.push_back({"slanted", renderScene(rows, cols,
                                           {plane(granite, 0, 0.1, 6, -far, -far, far, far, 1.0, 0, 0),
                                            plane(wizard, 0.06, 0, 20, 40, 30, 200, 200, 1.2, 40, 60),
                                            plane(rose, 0, 0, 52, -far, 130, 90, 225, 0.9, 60, 80)})});
  // Three layers: a wall with large plain areas, a leaning panel, a box.
  scenes.push_back({"layers", renderScene(rows, cols,
                                          {plane(logo, 0, 0, 8, -far, -far, far, far, 0.8, 40, 40),
                                           plane(rose, 0.04, -0.03, 18, 60, 20, 260, 220, 1.0, 50, 0),
                                           plane(granite, 0, 0, 46, 200, 100, 300, 200, 1.0, 50, 20)})});
  return scenes;
}

}  // namespace brimlet
