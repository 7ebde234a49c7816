// What another user can do to shared folders: plant a FIFO, a symlink, a
// folder or a file of their own at any name the stand-ins use.  None of it
// may hang a call, stop it, or steer what it reads or writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "simcam/calibration.h"
#include "support.h"

namespace {

using simtest::PipelineOptions;
using simtest::PipelineResult;
using simtest::SimcamTest;

// A calibration that, if read, would rectify through very different lenses.
const std::string kForeignCalibration =
    "simcam-stereo-calibration 1\nsensors 2\nsensor 0 0.2 0.09 0.09 0\nsensor 1 0.2 -0.09 0.09 0.12\n";

// Any call that blocks on a planted FIFO ends the test process instead of
// hanging it.
struct HangGuard {
  HangGuard() { ::alarm(60); }
  ~HangGuard() { ::alarm(0); }
};

enum class Obstacle { Fifo, Symlink, Folder, OtherUsersFile };

const char* describe(Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::Fifo:
      return "fifo";
    case Obstacle::Symlink:
      return "symlink";
    case Obstacle::Folder:
      return "folder";
    case Obstacle::OtherUsersFile:
      return "other_users_file";
  }
  return "?";
}

// Plants `obstacle` at `path`; `bait` is a file of the planter's a symlink points at.
void plant(Obstacle obstacle, const std::string& path, const std::string& bait) {
  switch (obstacle) {
    case Obstacle::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Obstacle::Symlink:
      simtest::writeFile(bait, kForeignCalibration);
      ASSERT_EQ(::symlink(bait.c_str(), path.c_str()), 0);
      break;
    case Obstacle::Folder:
      ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
      break;
    case Obstacle::OtherUsersFile:
      simtest::writeFile(path, kForeignCalibration);
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
      // Only root can give a file away; others plant their own read-only file.
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
      break;
  }
}

struct Place {
  const char* what;
  // The name, given the temporary folder and the snapshot folder.
  std::function<std::string(const simtest::TempFolder&, const std::string&)> name;
  bool snapshot;  // the name is the snapshot's target
};

std::vector<Place> places() {
  std::vector<Place> all;
  // The names the camera once kept its calibration under, for every kind of
  // camera, and the temporaries beside them.
  for (const char* kind : {"model12-2", "model12-3", "model11-2", "model11-3"}) {
    for (const char* suffix : {".cal", ".cal.tmp000000"}) {
      all.push_back({"calibration", [kind, suffix](const simtest::TempFolder& tmp, const std::string&) {
                       return tmp.file("simcam-" + std::to_string(::getuid()) + "-" + kind + suffix);
                     }, false});
    }
  }
  all.push_back({"mkdtemp name", [](const simtest::TempFolder& tmp, const std::string&) {
                   return tmp.file("simcam-XXXXXX");
                 }, false});
  all.push_back({"snapshot", [](const simtest::TempFolder&, const std::string& folder) {
                   return folder + "/rectified.ppm";
                 }, true});
  return all;
}

struct Row {
  Obstacle obstacle;
  size_t place;
};

class Obstacles : public SimcamTest, public ::testing::WithParamInterface<Row> {};

TEST_P(Obstacles, NeitherHangNorStopNorSteerACall) {
  const Place place = places()[GetParam().place];
  simtest::TempFolder saves;
  simtest::TempFolder planter;  // the other user's own folder
  const PipelineResult reference = simtest::runPipeline({}, saves.path());
  ASSERT_TRUE(reference.allSucceeded());
  ASSERT_EQ(::unlink((saves.path() + "/rectified.ppm").c_str()), 0);

  const std::string target = place.name(tmp_, saves.path());
  plant(GetParam().obstacle, target, planter.file("bait"));
  const std::vector<std::string> tmpBefore = tmp_.entries();
  const std::string bait = GetParam().obstacle == Obstacle::Symlink ? simtest::readFile(planter.file("bait")) : "";

  PipelineResult result;
  {
    HangGuard guard;
    result = simtest::runPipeline({}, saves.path());
  }
  // Rectified with the camera's own calibration, not the planted one.
  EXPECT_EQ(result.rectified.pixels, reference.rectified.pixels);
  EXPECT_EQ(result.calibration, reference.calibration);
  for (const auto& [operation, code] : result.codes) {
    // A folder in the snapshot's place cannot be replaced by a file; the save
    // says so and nothing else is touched.
    if (place.snapshot && GetParam().obstacle == Obstacle::Folder && operation == "triclopsSavePackedColorImage") {
      EXPECT_NE(code, 0);
    } else {
      EXPECT_EQ(code, 0) << operation;
    }
  }
  // Nothing of the stand-ins left in the temporary folder, the obstacle untouched.
  EXPECT_EQ(tmp_.entries(), tmpBefore);
  if (GetParam().obstacle == Obstacle::Symlink) {
    EXPECT_EQ(simtest::readFile(planter.file("bait")), bait);  // written through no link
  }
  if (place.snapshot && GetParam().obstacle != Obstacle::Folder) {
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(simtest::readFile(target).substr(0, 2), "P6");
  }
  if (place.snapshot) {
    // No temporary beside the snapshot either.
    for (const std::string& name : saves.entries()) EXPECT_EQ(name, "rectified.ppm");
  }
}

std::vector<Row> rows() {
  std::vector<Row> all;
  for (Obstacle obstacle : {Obstacle::Fifo, Obstacle::Symlink, Obstacle::Folder, Obstacle::OtherUsersFile}) {
    for (size_t place = 0; place < places().size(); ++place) all.push_back({obstacle, place});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Table, Obstacles, ::testing::ValuesIn(rows()), [](const auto& info) {
  return std::string(describe(info.param.obstacle)) + "_at_" + simtest::testName(places()[info.param.place].what) +
         "_" + std::to_string(info.index);
});

class SceneObstacles : public SimcamTest {};

// A FIFO as the scene would block a reader forever; it is refused at once.
TEST_F(SceneObstacles, AFifoSceneIsOneClearFailureAtOnce) {
  const std::string fifo = tmp_.file("scene.ppm");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  env_.set("SIMCAM_SCENE", fifo);
  HangGuard guard;
  FlyCaptureContext camera = nullptr;
  ASSERT_EQ(flycaptureCreateContext(&camera), 0);
  const FlyCaptureError code = flycaptureInitialize(camera, 0);
  EXPECT_EQ(flycaptureErrorToString(code), "SIMCAM_SCENE " + fifo + " is not a regular file (a FIFO)");
  EXPECT_EQ(flycaptureDestroyContext(camera), 0);
}

class Umasks : public SimcamTest, public ::testing::WithParamInterface<mode_t> {};

// A snapshot gets the mode any file the user makes gets: 0666 less the umask.
TEST_P(Umasks, SnapshotModeFollowsTheUmask) {
  const mode_t previous = ::umask(GetParam());
  PipelineOptions options;
  options.savePath = tmp_.file("snapshot.ppm");
  const PipelineResult result = simtest::runPipeline(options, tmp_.path());
  ::umask(previous);
  ASSERT_TRUE(result.allSucceeded());
  struct stat info {};
  ASSERT_EQ(::stat(options.savePath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~GetParam());
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"snapshot.ppm"});
}

INSTANTIATE_TEST_SUITE_P(Table, Umasks, ::testing::Values(mode_t{077}, mode_t{022}, mode_t{0}),
                         [](const auto& info) { return "umask_0" + std::to_string(info.param / 8) +
                                                       std::to_string(info.param % 8); });

// Ended through a failure line (exit) in the middle of a call, with the
// calibration handed out and a stereo context open: nothing is left behind.
TEST_F(SceneObstacles, NothingIsLeftInTheTemporaryFolderWhenACallEndsTheProcess) {
  EXPECT_EXIT(
      {
        FlyCaptureContext camera = nullptr;
        flycaptureCreateContext(&camera);
        flycaptureInitialize(camera, 0);
        char* path = nullptr;
        flycaptureGetCalibrationFileFromCamera(camera, &path);
        TriclopsContext stereo = nullptr;
        triclopsGetDefaultContextFromFile(&stereo, path);
        std::exit(stereo != nullptr ? 1 : 2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{});
}

}  // namespace
