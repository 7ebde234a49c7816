// simcam_scene_pair DIR: writes the simulated camera's built-in objects pair
// (SIMCAM_BUILTIN_SCENE=objects) as DIR/objects-left.png and
// DIR/objects-right.png, 640 x 480, for trying a stereo matcher on a pair
// whose depths are known.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "png_writer.h"
#include "simcam/objects_scene.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: simcam_scene_pair DIR (writes DIR/objects-left.png and DIR/objects-right.png)\n");
    return 2;
  }
  const simcam::RgbPair pair = simcam::objectsScene();
  const std::string folder = argv[1];
  for (const auto& [image, name] : {std::pair{&pair.left, "objects-left.png"}, std::pair{&pair.right, "objects-right.png"}}) {
    const std::string path = folder + "/" + name;
    errno = 0;
    if (!simcam::writePng(*image, path)) {
      std::fprintf(stderr, "simcam_scene_pair: cannot write %s: %s\n", path.c_str(),
                   errno != 0 ? std::strerror(errno) : "write failed");
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
