// What the matcher's depth is worth, scene by scene, beside OpenCV's
// StereoSGBM on the same pairs (where OpenCV was found): the share of the
// known pixels measured and right (within 2 px), how often measured pixels
// are wrong, the dense figures, how often pixels at each confidence or more
// are wrong, and the simulated camera's flat scene (one plane at 2.4 m)
// through the whole capture.  Prints Markdown tables; nothing is timed.
//
//   depth_quality [sizes...]   sizes as 240x320 or 480x640 (default both)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_session.h"
#include "matcher/disparity_matcher.h"
#include "tests/cpp/matcher/disparity_score.h"
#include "tests/cpp/matcher/stereo_scene.h"

#if BRIMLET_BENCH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Shape of one run: the rectified pair's rows and columns and the disparity range given to both
// matchers. main takes the range as cols / 5, so 320 columns gives 64 and 640 gives 128, the same
// as the defaults.
struct Size {
  int rows, cols, disparities;
};

// The confidence thresholds of the calibration table.
constexpr int thresholds[] = {1, 20, 40, 60, 80, 95};
// The number of thresholds, 6. Every Tally array is this long, and index 4 (threshold 80) is the
// one printScenes shows in its "conf >= 80" column.
constexpr int thresholdCount = sizeof thresholds / sizeof thresholds[0];

// Counts over one scene's pixels with known truth. Always known >= measured >= right, and
// atLeast[k] <= measured. add sums these counts field by field, so per-scene tallies can be pooled
// into the group rows.
struct Tally {
  long known = 0;
  long measured = 0;
  long right = 0;  // measured and within 2 px
  // atLeast[k] counts measured pixels with confidence >= thresholds[k], and wrongAtLeast[k] counts
  // those among them that are more than 2 px off. The thresholds rise, so both arrays never grow
  // with k.
  long atLeast[thresholdCount] = {};
  long wrongAtLeast[thresholdCount] = {};
  void add(const Tally& other) {
    known += other.known;
    measured += other.measured;
    right += other.right;
    for (int k = 0; k < thresholdCount; ++k) {
      atLeast[k] += other.atLeast[k];
      wrongAtLeast[k] += other.wrongAtLeast[k];
    }
  }
};

// A pixel with non-finite truth is skipped entirely, and so is one outside focus when a focus mask
// is given; neither counts as known. A known pixel with confidence 0 or a NaN disparity counts as
// known but not measured. With focus null, every pixel with finite truth counts. disparity and
// confidence must hold at least truth.size() entries.
Tally tally(const std::vector<float>& disparity, const std::vector<uint8_t>& confidence,
            const std::vector<float>& truth, const std::vector<bool>* focus = nullptr) {
  Tally t;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    if (!std::isfinite(truth[i]) || (focus != nullptr && !(*focus)[i])) {
      continue;
    }
    ++t.known;
    if (confidence[i] == 0 || std::isnan(disparity[i])) {
      continue;
    }
    ++t.measured;
    // The ≤ test is negated so that an infinite disparity counts as wrong. With truth 10, a
    // disparity of 12.0 is right and 12.1 is wrong.
    const bool wrong = !(std::fabs(disparity[i] - truth[i]) <= 2.0f);
    t.right += wrong ? 0 : 1;
    // A measured pixel is counted at every threshold it reaches. Confidence 65 adds to k = 0..3
    // (1, 20, 40, 60), not to 80 or 95.
    for (int k = 0; k < thresholdCount; ++k) {
      if (confidence[i] >= thresholds[k]) {
        ++t.atLeast[k];
        t.wrongAtLeast[k] += wrong ? 1 : 0;
      }
    }
  }
  return t;
}

// Gives 0 when whole is 0, so a scene with nothing measured prints 0.00 rather than dividing by
// zero.
double percent(long part, long whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

#if BRIMLET_BENCH_OPENCV
// StereoSGBM with the settings the bars name (one thread, block 5, P1
// 8 x 3 x 25, P2 32 x 3 x 25, uniqueness 10, speckle window 100 range 2,
// disp12MaxDiff 1), on colour input; NaN where it gives nothing.
std::vector<float> openCvMatch(const brimlet::StereoPair& pair, int disparities) {
  // One OpenCV thread, so SGBM's output does not depend on OpenCV's worker pool. The setting is
  // process-wide.
  cv::setNumThreads(1);
  // Arguments in order: min disparity 0, the range, block 5, P1, P2, disp12MaxDiff 1, preFilterCap
  // 0, uniqueness 10, speckle window 100, speckle range 2. P1 and P2 are 8 and 32 times 3 channels
  // times the 5 x 5 block area.
  cv::Ptr<cv::StereoSGBM> sgbm =
      cv::StereoSGBM::create(0, disparities, 5, 8 * 3 * 25, 32 * 3 * 25, 1, 0, 10, 100, 2, cv::StereoSGBM::MODE_SGBM);
  // Wraps the packed 4-byte pixels in a Mat header over the vector's own bytes, with no copy. The
  // const_cast is there only because that Mat constructor takes a non-const pointer; cvtColor only
  // reads it and writes a new 3-channel Mat.
  auto bgr = [&](const std::vector<unsigned char>& packed) {
    cv::Mat bgra(pair.rows, pair.cols, CV_8UC4, const_cast<unsigned char*>(packed.data()));
    cv::Mat out;
    cv::cvtColor(bgra, out, cv::COLOR_BGRA2BGR);
    return out;
  };
  cv::Mat fixedPoint;
  sgbm->compute(bgr(pair.left), bgr(pair.right), fixedPoint);
  // SGBM's output has 4 fractional bits, so a value of 40 becomes 2.5 px. Negative values mark no
  // result and become NaN, which tally counts as not measured.
  std::vector<float> out(fixedPoint.total());
  for (int y = 0; y < fixedPoint.rows; ++y) {
    for (int x = 0; x < fixedPoint.cols; ++x) {
      const short value = fixedPoint.at<short>(y, x);
      out[static_cast<std::size_t>(y) * fixedPoint.cols + x] = value < 0 ? NAN : value / 16.0f;
    }
  }
  return out;
}
#endif

// Our matcher's per-pixel output. ours sizes both vectors to the scene's truth.size().
struct Matched {
  std::vector<float> disparity;
  std::vector<uint8_t> confidence;
};

// With BRIMLET_DEPTH_PICTURES set to a folder, each scene's verdict per
// pixel as a PPM: measured and right green (brighter with confidence),
// measured and wrong red, filled grey, nothing black, the left view beside.
void writePicture(const std::string& name, const brimlet::StereoPair& pair, const std::vector<float>& disparity,
                  const std::vector<uint8_t>& confidence) {
  // No folder set means no picture. A file that cannot be opened is skipped without a message.
  const char* folder = std::getenv("BRIMLET_DEPTH_PICTURES");
  if (folder == nullptr) {
    return;
  }
  const std::string path = std::string(folder) + "/" + name + "-" + std::to_string(pair.rows) + ".ppm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return;
  }
  // The image is twice the pair's width: the verdict on the left half, the left view on the right
  // half.
  std::fprintf(file, "P6\n%d %d\n255\n", 2 * pair.cols, pair.rows);
  for (int y = 0; y < pair.rows; ++y) {
    for (int x = 0; x < pair.cols; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * pair.cols + x;
      unsigned char rgb[3] = {0, 0, 0};
      const bool wrong = !(std::fabs(disparity[i] - pair.truth[i]) <= 2.0f);
      if (confidence[i] > 0) {
        // Index 0 (red) holds wrong pixels at 255. Index 1 (green) holds right ones at 80 +
        // confidence * 175 / 100, so confidence 60 gives 185 and 100 gives 255.
        rgb[wrong ? 0 : 1] = static_cast<unsigned char>(wrong ? 255 : 80 + confidence[i] * 175 / 100);
      } else if (!std::isnan(disparity[i])) {
        rgb[0] = rgb[1] = rgb[2] = wrong ? 200 : 90;
        rgb[2] = wrong ? 40 : 90;
      }
      std::fwrite(rgb, 1, 3, file);
    }
    for (int x = 0; x < pair.cols; ++x) {
      const unsigned char* p = &pair.left[(static_cast<std::size_t>(y) * pair.cols + x) * 4];
      // The packed bytes are read as B, G, R, unused (the order the SGBM path converts with
      // BGRA2BGR), and PPM wants R, G, B.
      const unsigned char rgb[3] = {p[2], p[1], p[0]};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
}

// Builds a new matcher for every pair; nothing here is timed. It writes disparity and confidence
// for truth.size() pixels, which must equal rows * cols.
Matched ours(const brimlet::StereoPair& pair, int disparities) {
  brimlet::DisparityMatcher matcher(pair.rows, pair.cols, disparities);
  Matched out{std::vector<float>(pair.truth.size()), std::vector<uint8_t>(pair.truth.size())};
  matcher.matchPacked(pair.left.data(), pair.right.data(), out.disparity.data(), out.confidence.data());
  return out;
}

// Each cell reads "wrong % (share %)": wrongAtLeast / atLeast, then atLeast / known. For example 9
// wrong among 900 pixels at the threshold, out of 1000 known, prints "1.00 (90.0)".
void printConfidenceRow(const char* what, const Tally& t) {
  std::printf("| %s |", what);
  for (int k = 0; k < thresholdCount; ++k) {
    std::printf(" %.2f (%.1f) |", percent(t.wrongAtLeast[k], t.atLeast[k]), percent(t.atLeast[k], t.known));
  }
  std::printf("\n");
}

void printScenes(const Size& size) {
  std::printf("\n### %d x %d / %d\n\n", size.rows, size.cols, size.disparities);
  std::printf("| scene | measured %% | measured and right %% | measured wrong %% | conf >= 80 wrong %% | dense bad2 %% | "
              "dense MAE px | focus bad2 %% | SGBM valid %% | SGBM valid and right %% | SGBM wrong %% | coverage bar |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  // Quality scenes go first, so qualityScenes marks the prefix that the "new kinds together" row
  // sums.
  std::vector<brimlet::NamedScene> scenes = brimlet::makeQualityScenes(BRIMLET_TEXTURE_DIR, size.rows, size.cols);
  const std::size_t qualityScenes = scenes.size();
  // Both makers take the same arguments; their scenes are moved onto the end, after the quality
  // scenes and before the cluttered one.
  for (auto* make : {&brimlet::makeTestScenes, &brimlet::makeHardScenes}) {
    for (brimlet::NamedScene& scene : make(BRIMLET_TEXTURE_DIR, size.rows, size.cols)) {
      scenes.push_back(std::move(scene));
    }
  }
  scenes.push_back(brimlet::makeClutteredScene(BRIMLET_TEXTURE_DIR, size.rows, size.cols));
  Tally newKinds;
  Tally all;
  std::vector<std::pair<std::string, Tally>> perScene;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const brimlet::NamedScene& scene = scenes[s];
    const brimlet::StereoPair& pair = scene.pair;
    const Matched out = ours(pair, size.disparities);
    const Tally t = tally(out.disparity, out.confidence, pair.truth);
    writePicture(scene.name, pair, out.disparity, out.confidence);
    const brimlet::DisparityScore dense = brimlet::scoreDisparity(out.disparity.data(), pair.truth.data(), pair.truth.size());
    std::string focus = "-";
    if (!scene.focus.empty()) {
      // The focus mask is copied to one byte per pixel so that a contiguous array can be passed
      // where scoreDisparity takes a const bool pointer.
      std::vector<char> include(scene.focus.begin(), scene.focus.end());
      const brimlet::DisparityScore onFocus = brimlet::scoreDisparity(
          out.disparity.data(), pair.truth.data(), reinterpret_cast<const bool*>(include.data()), pair.truth.size());
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", onFocus.bad2All);
      focus = text;
    }
    std::string sgbm = "- | - | -";
    std::string bar = "-";
#if BRIMLET_BENCH_OPENCV
    const std::vector<float> theirs = openCvMatch(pair, size.disparities);
    std::vector<uint8_t> valid(theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      // SGBM has no confidence, so each value it gives gets confidence 1: it counts as measured,
      // but only at threshold 1.
      valid[i] = std::isnan(theirs[i]) ? 0 : 1;
    }
    const Tally o = tally(theirs, valid, pair.truth);
    char text[96];
    std::snprintf(text, sizeof text, "%.1f | %.1f | %.1f", percent(o.measured, o.known), percent(o.right, o.known),
                  percent(o.measured - o.right, o.measured));
    sgbm = text;
    // Compares counts of right pixels rather than percentages; both tallies cover the same known
    // pixels, so this is the same test. A tie is "met".
    bar = t.right >= o.right ? "met" : "**not met**";
#endif
    // Scenes with no known pixel are still matched and pictured, but are neither printed nor added
    // to any total.
    if (pair.truth.empty() || t.known == 0) {
      continue;
    }
    // The "conf >= 80" column uses index 4 of the tally arrays, whose threshold is 80.
    std::printf("| %s | %.1f | %.1f | %.2f | %.2f | %.2f | %.3f | %s | %s | %s |\n", scene.name.c_str(),
                percent(t.measured, t.known), percent(t.right, t.known), percent(t.measured - t.right, t.measured),
                percent(t.wrongAtLeast[4], t.atLeast[4]), dense.bad2All, dense.mae, focus.c_str(), sgbm.c_str(),
                bar.c_str());
    if (s < qualityScenes) {
      newKinds.add(t);
    }
    // The textureless scene is left out of the "all scenes" total but still gets its own row.
    if (scene.name != "textureless") {
      all.add(t);
    }
    perScene.emplace_back(scene.name, t);
  }
  std::printf("\nWrong share %% of the measured pixels at confidence >= c (in brackets: their share %% of the known "
              "pixels):\n\n| scenes |");
  for (int c : thresholds) {
    std::printf(" >= %d |", c);
  }
  std::printf("\n|---|");
  for (int k = 0; k < thresholdCount; ++k) {
    std::printf("---:|");
  }
  std::printf("\n");
  for (const auto& [name, t] : perScene) {
    printConfidenceRow(name.c_str(), t);
  }
  printConfidenceRow("**new kinds together**", newKinds);
  printConfidenceRow("**all scenes together**", all);
}

// The simulated camera's built-in scene (plain patches, one plane 2.4 m
// away) through the capture: 8 px at 320 columns.
void printFlatScene(const Size& size) {
  brimlet::CaptureSession session;
  // A true result from bringUp is taken as failure, and the size is skipped.
  if (session.bringUp(size.rows, size.cols)) {
    std::printf("\n(the simulated camera could not be brought up at %d x %d)\n", size.rows, size.cols);
    return;
  }
  const brimlet::GrabResult grab = session.grab(true);
  if (grab.failure) {
    std::printf("\n(no frame from the simulated camera)\n");
    return;
  }
  // The plane's disparity grows with width: 8 px at 320 columns, 16 at 640, 6 at 240.
  const float plane = 8.0f * static_cast<float>(size.cols) / 320.0f;
  brimlet::StereoPair pair;
  pair.rows = size.rows;
  pair.cols = size.cols;
  const std::size_t bytes = grab.frame.pixelCount() * 4;
  pair.left.assign(grab.frame.packedPixels, grab.frame.packedPixels + bytes);
  pair.right.assign(grab.secondFrame.packedPixels, grab.secondFrame.packedPixels + bytes);
  // Every pixel gets the plane as truth, so the whole frame counts as known.
  pair.truth.assign(grab.frame.pixelCount(), plane);
  const Matched out = ours(pair, size.disparities);
  writePicture("camera", pair, out.disparity, out.confidence);
  long measured = 0;
  long within = 0;
  long measuredOff2 = 0;
  float worst = 0;
  // The 3 x 4 patches of 80 x 80 scene pixels: the mean error of each
  // patch's pixels with a value, measured or filled.
  double patchError[12] = {};
  long patchPixels[12] = {};
  long patchOff1[12] = {};
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.cols; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * size.cols + x;
      const float d = out.disparity[i];
      const float error = std::fabs(d - plane);
      // Counts every pixel, measured or filled, within 2 % of the plane: 0.16 px at 320 columns. A
      // NaN disparity fails the comparison and is not counted.
      within += error <= 0.02f * plane ? 1 : 0;
      if (out.confidence[i] > 0) {
        ++measured;
        measuredOff2 += error > 2.0f ? 1 : 0;
        worst = std::max(worst, error);
      }
      // Patch index = row band y * 3 / rows (0..2) times 4, plus column x * 4 / cols (0..3). At
      // 240 x 320, pixel y 100, x 250 falls in band 1, column 3, patch 7.
      if (std::isfinite(d)) {
        const int patch = (y * 3 / size.rows) * 4 + x * 4 / size.cols;
        // A signed sum, so the mean shows which way the patch is biased; positive means more
        // disparity than the plane.
        patchError[patch] += d - plane;
        ++patchPixels[patch];
        patchOff1[patch] += error > 1.0f ? 1 : 0;
      }
    }
  }
  const long count = static_cast<long>(pair.truth.size());
  std::printf("\n### The simulated camera's flat scene at %d x %d / %d (one plane at %.1f px)\n\n", size.rows,
              size.cols, size.disparities, plane);
  std::printf("| measured %% | measured > 2 px off | worst measured error px | all pixels within 2 %% of the plane |\n"
              "|---:|---:|---:|---:|\n| %.1f | %ld | %.2f | %.1f %% |\n\n",
              percent(measured, count), measuredOff2, worst, percent(within, count));
  std::printf("Pixels by patch (mean error px, %% more than 1 px off):\n\n| row | column 0 | column 1 | "
              "column 2 | column 3 |\n|---|---|---|---|---|\n");
  for (int r = 0; r < 3; ++r) {
    std::printf("| %d |", r);
    for (int c = 0; c < 4; ++c) {
      const int p = r * 4 + c;
      // A patch with no finite pixel prints +0.00 and 0 %.
      std::printf(" %+.2f, %.0f %% |", patchPixels[p] == 0 ? 0.0 : patchError[p] / patchPixels[p],
                  percent(patchOff1[p], patchPixels[p]));
    }
    std::printf("\n");
  }
  (void)session.closeCamera();
  (void)session.destroyStereoContext();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Size> sizes;
  for (int a = 1; a < argc; ++a) {
    int rows = 0;
    int cols = 0;
    // Each argument must read as two positive numbers around an x, such as 120x160, which gets
    // range 32.
    if (std::sscanf(argv[a], "%dx%d", &rows, &cols) != 2 || rows < 1 || cols < 1) {
      std::fprintf(stderr, "usage: %s [ROWSxCOLS ...]\n", argv[0]);
      return 1;
    }
    sizes.push_back({rows, cols, cols / 5});
  }
  if (sizes.empty()) {
    sizes = {{240, 320, 64}, {480, 640, 128}};
  }
  // BRIMLET_BENCH_OPENCV is used as a value here, so it has to be defined as 0 or 1.
  std::printf("## Depth quality (brimlet against OpenCV StereoSGBM%s)\n", BRIMLET_BENCH_OPENCV ? "" : ": not built in");
  for (const Size& size : sizes) {
    printScenes(size);
    printFlatScene(size);
  }
  return 0;
}
