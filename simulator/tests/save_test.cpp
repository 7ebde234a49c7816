/*
 * Tests saving a packed colour image as a PPM and the atomic file writer beneath it. A packed
 * image holds four bytes per pixel in blue, green, red order plus a fourth byte, with rows
 * possibly longer than the pixels; the file gets only red, green, blue of the real pixels. Failed
 * or refused saves must leave the folder as it was, and a process killed mid-save leaves at most
 * one temporary carrying its process id, which the next save into that folder removes while
 * sparing a live process's temporary and unrelated files. Every test checks the listing of the
 * fixture's temporary folder tmp_.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "simcam/files.h"
#include "support.h"
#include "triclops_errors.h"

namespace {

namespace tc = simcam::tc;

class Save : public simtest::SimcamTest {
 protected:
  // 3 x 2 pixels in rows of 4 pixels: the fourth pixel of each row is padding
  // that must not reach the file.
  std::vector<unsigned char> pixels = {
      1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255, 99, 99, 99, 99,
      10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 0,   99, 99, 99, 99,
  };
  // Fields are rows, columns, row increment in bytes, then data: 2 rows of 3 pixels, each row 16
  // bytes long, so the last 4 bytes per row are skipped.
  TriclopsPackedColorImage image{2, 3, 16, reinterpret_cast<TriclopsPackedColorPixel*>(pixels.data())};
  // The same pixels as a PPM: red, green, blue.
  const std::string expected =
      std::string("P6\n3 2\n255\n") + "\x03\x02\x01\x06\x05\x04\x09\x08\x07\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10";
};

// An existing file is replaced whole, no temporary is left beside it, and the result has mode
// 0644.
TEST_F(Save, WritesTheImageAsRgbAndLeavesNothingElse) {
  const std::string path = tmp_.file("frame.ppm");
  simtest::writeFile(path, "an older frame");
  ASSERT_EQ(triclopsSavePackedColorImage(&image, path.c_str()), TriclopsErrorOk);
  EXPECT_EQ(simtest::readFile(path), expected);
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"frame.ppm"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// The pipeline saves rectified.ppm into tmp_; byte c of pixel i in the file is byte 2 - c of that
// pixel's four rectified bytes.
TEST_F(Save, RectifiedFrameIsSavedWhole) {
  const simtest::PipelineResult result = simtest::runPipeline({}, tmp_.path());
  ASSERT_TRUE(result.allSucceeded());
  const std::string file = simtest::readFile(tmp_.file("rectified.ppm"));
  const std::string header = "P6\n320 240\n255\n";
  ASSERT_EQ(file.size(), header.size() + 320u * 240u * 3u);
  EXPECT_EQ(file.substr(0, header.size()), header);
  size_t mismatches = 0;
  for (size_t i = 0; i < 320u * 240u; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      mismatches += static_cast<uint8_t>(file[header.size() + i * 3 + c]) != result.rectified.pixels[i * 4 + 2 - c];
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// One target has no parent folder and the other is itself a folder; neither save may leave a
// temporary, and the folder must stay empty so rmdir succeeds.
TEST_F(Save, FailureLeavesNoFileAndNoTemporary) {
  ::mkdir(tmp_.file("folder.ppm").c_str(), 0755);
  for (const std::string& target : {tmp_.file("missing/frame.ppm"), tmp_.file("folder.ppm")}) {
    EXPECT_EQ(triclopsSavePackedColorImage(&image, target.c_str()), tc::kSaveFailed) << target;
    EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"folder.ppm"}) << target;
  }
  EXPECT_TRUE(tmp_.entries().size() == 1 && ::rmdir(tmp_.file("folder.ppm").c_str()) == 0);  // still empty
}

// Null data or name give kNullPointer; an empty name, zero rows, negative columns, a row increment
// of 11 (below 3 pixels times 4 bytes) or 9000 rows give kBadImage, and nothing is written.
TEST_F(Save, RejectsImpossibleImages) {
  const std::string path = tmp_.file("frame.ppm");
  struct Case {
    TriclopsPackedColorImage image;
    const char* name;
    TriclopsError code;
  };
  auto* data = image.data;
  const Case cases[] = {
      {{2, 3, 16, nullptr}, path.c_str(), tc::kNullPointer},
      {{2, 3, 16, data}, nullptr, tc::kNullPointer},
      {{2, 3, 16, data}, "", tc::kBadImage},
      {{0, 3, 16, data}, path.c_str(), tc::kBadImage},
      {{2, -3, 16, data}, path.c_str(), tc::kBadImage},
      {{2, 3, 11, data}, path.c_str(), tc::kBadImage},
      {{9000, 3, 16, data}, path.c_str(), tc::kBadImage},
  };
  // Each case is copied so the call gets a non-const image address.
  for (Case c : cases) {
    EXPECT_EQ(triclopsSavePackedColorImage(&c.image, c.name), c.code)
        << c.image.nrows << " x " << c.image.ncols << " rowinc " << c.image.rowinc;
  }
  EXPECT_EQ(triclopsSavePackedColorImage(nullptr, path.c_str()), tc::kNullPointer);
  EXPECT_TRUE(tmp_.entries().empty());
}

// A process that dies in the middle of a save (here by writing past its
// file size limit, which kills it with SIGXFSZ) leaves at most one
// temporary, named after it; the next save into that folder removes it,
// with unnamed files or without them.
class AbandonedSave : public Save, public ::testing::WithParamInterface<bool> {};

// The child turns off core files, caps file size at 4096 bytes and restores the default SIGXFSZ
// action, so writing 1 MiB kills it mid-save; _exit is reached only if the write somehow
// completes, and then the parent's signal check fails.
TEST_P(AbandonedSave, IsRemovedByTheNextSave) {
  const bool unnamed = GetParam();
  const std::string path = tmp_.file("pic0.ppm");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_DFL);
    simcam::writeFileAtomically(path, std::string(1 << 20, 'x'), unnamed);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::vector<std::string> left = tmp_.entries();
  // Unnamed writing leaves nothing behind; named writing leaves exactly one entry whose name
  // starts with the prefix, the child's id and a dash.
  if (unnamed) {
    EXPECT_TRUE(left.empty());  // the data never had a name
  } else {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(std::string(simcam::kTemporaryPrefix) + std::to_string(child) + "-", 0), 0u) << left[0];
  }
  // A live process's temporary and other files stay.
  const std::string live = std::string(simcam::kTemporaryPrefix) + std::to_string(::getppid()) + "-0123456789abcdef";
  simtest::writeFile(tmp_.file(live), "still being written");
  // A name that does not follow the temporary pattern must be left alone.
  simtest::writeFile(tmp_.file(".simcam-save-x"), "not a temporary's name");
  ASSERT_EQ(triclopsSavePackedColorImage(&image, path.c_str()), TriclopsErrorOk);
  EXPECT_EQ(tmp_.entries(), (std::vector<std::string>{live, ".simcam-save-x", "pic0.ppm"}));
  EXPECT_EQ(simtest::readFile(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AbandonedSave, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "unnamed" : "named"); });

// Repeated writes without unnamed files leave only the target; a missing parent folder returns
// ENOENT and adds nothing.
TEST_F(Save, WithoutUnnamedFilesLeavesOnlyTheTarget) {
  const std::string path = tmp_.file("frame.ppm");
  EXPECT_EQ(simcam::writeFileAtomically(path, expected, false), 0);
  EXPECT_EQ(simcam::writeFileAtomically(path, expected, false), 0);
  EXPECT_EQ(simtest::readFile(path), expected);
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"frame.ppm"});
  EXPECT_EQ(simcam::writeFileAtomically(tmp_.file("missing/frame.ppm"), expected, false), ENOENT);
  EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"frame.ppm"});
}

}  // namespace
