// The disparity matcher against OpenCV's StereoSGBM on the test scenes, at
// both rectified sizes: first the accuracy table (the scoring of
// tests/cpp/matcher/disparity_score.h), then CPU time per pair with one
// thread, wall time with two, million disparity evaluations per second, and
// heap allocations per match (counted by the tests' replaced operator new, counting_allocator.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matcher/disparity_matcher.h"
#include "matcher/matcher_kernels.h"
#include "tests/cpp/matcher/disparity_score.h"
#include "tests/cpp/matcher/counting_allocator.h"
#include "tests/cpp/matcher/stereo_scene.h"

#if BRIMLET_BENCH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// evaluations is rows * cols * range per match, so 240 x 320 / 64 is 4,915,200; setRates turns it
// into Mevals/s.
struct Size {
  int rows, cols, disparities;
  std::string label() const {
    return std::to_string(rows) + "x" + std::to_string(cols) + "/d" + std::to_string(disparities);
  }
  double evaluations() const { return static_cast<double>(rows) * cols * disparities; }
};

constexpr Size sizes[] = {{240, 320, 64}, {120, 160, 32}, {480, 640, 128}};

// On the first call all three function statics are built in turn, whatever the size asked for, and
// they live until exit. Any rows value other than 480 or 240 gets the 120 x 160 scenes, so a new
// entry in sizes needs its own branch here.
const std::vector<brimlet::NamedScene>& scenesOf(const Size& size) {
  static std::vector<brimlet::NamedScene> largest = brimlet::makeTestScenes(BRIMLET_TEXTURE_DIR, 480, 640);
  static std::vector<brimlet::NamedScene> large = brimlet::makeTestScenes(BRIMLET_TEXTURE_DIR, 240, 320);
  static std::vector<brimlet::NamedScene> small = brimlet::makeTestScenes(BRIMLET_TEXTURE_DIR, 120, 160);
  return size.rows == 480 ? largest : size.rows == 240 ? large : small;
}

#if BRIMLET_BENCH_OPENCV
// StereoSGBM with the settings the bars name, on colour input.
class OpenCvMatcher {
 public:
  // Same SGBM settings as depth_quality except speckle window and range, both 0 here.
  OpenCvMatcher(const Size& size)
      : sgbm_(cv::StereoSGBM::create(0, size.disparities, 5, 8 * 3 * 25, 32 * 3 * 25, 1, 0, 10, 0, 0,
                                     cv::StereoSGBM::MODE_SGBM)) {}
  void match(const cv::Mat& left, const cv::Mat& right, cv::Mat& fixedPoint) { sgbm_->compute(left, right, fixedPoint); }
  // The fixed-point output has 4 fractional bits, so 40 becomes 2.5 px; negative values become
  // NaN.
  static std::vector<float> toFloat(const cv::Mat& fixedPoint) {
    std::vector<float> out(fixedPoint.total());
    for (int y = 0; y < fixedPoint.rows; ++y) {
      for (int x = 0; x < fixedPoint.cols; ++x) {
        const short value = fixedPoint.at<short>(y, x);
        out[static_cast<std::size_t>(y) * fixedPoint.cols + x] = value < 0 ? NAN : value / 16.0f;
      }
    }
    return out;
  }

 private:
  cv::Ptr<cv::StereoSGBM> sgbm_;
};

// Makes a new 3-channel copy on every call; openCvMatch does this before its timed loop.
cv::Mat bgrOf(const brimlet::StereoPair& pair, const std::vector<unsigned char>& packed) {
  cv::Mat bgra(pair.rows, pair.cols, CV_8UC4, const_cast<unsigned char*>(packed.data()));
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}
#endif

// One row of the accuracy table: dense (every pixel with known truth),
// measured (confidence > 0: coverage of the known pixels and bad2 among
// them), and on the scene's focus pixels (poles, small objects) if any.
void printScore(const std::string& what, const brimlet::NamedScene& scene, const std::vector<float>& disparity,
                const std::vector<uint8_t>& confidence) {
  const brimlet::StereoPair& pair = scene.pair;
  const std::size_t count = pair.truth.size();
  const brimlet::DisparityScore dense = brimlet::scoreDisparity(disparity.data(), pair.truth.data(), count);
  // Unmeasured pixels are set to NaN in a copy, so that this second scoring covers only what
  // confidence claims; its density is the coverage.
  std::vector<float> measured(disparity);
  for (std::size_t i = 0; i < count; ++i) {
    if (confidence[i] == 0) {
      measured[i] = NAN;
    }
  }
  const brimlet::DisparityScore onlyMeasured = brimlet::scoreDisparity(measured.data(), pair.truth.data(), count);
  std::string focus = "-";
  if (!scene.focus.empty()) {
    std::vector<char> include(scene.focus.begin(), scene.focus.end());
    const brimlet::DisparityScore onFocus = brimlet::scoreDisparity(
        disparity.data(), pair.truth.data(), reinterpret_cast<const bool*>(include.data()), count);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", onFocus.bad2All);
    focus = text;
  }
  // Counts finite outputs over all pixels, whether or not their truth is known.
  std::size_t finite = 0;
  for (float d : disparity) {
    finite += std::isfinite(d) ? 1 : 0;
  }
  std::printf("| %-30s | %6.2f | %5.3f | %6.2f | %6.2f | %6.2f | %5.3f | %6s | %6.2f |\n", what.c_str(), dense.bad2All,
              dense.mae, dense.density, onlyMeasured.density, onlyMeasured.bad2Out, onlyMeasured.mae, focus.c_str(),
              100.0 * static_cast<double>(finite) / static_cast<double>(count));
}

void printAccuracy() {
  std::printf("| scene, size, matcher | dense bad2_all %% | dense MAE px | density %% | measured %% | measured bad2 %% "
              "| measured MAE px | focus bad2_all %% | finite %% |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Size& size : sizes) {
    // The test scenes, the cluttered one, then the hard ones.
    std::vector<brimlet::NamedScene> scenes = scenesOf(size);
    scenes.push_back(brimlet::makeClutteredScene(BRIMLET_TEXTURE_DIR, size.rows, size.cols));
    for (brimlet::NamedScene& scene : brimlet::makeHardScenes(BRIMLET_TEXTURE_DIR, size.rows, size.cols)) {
      scenes.push_back(std::move(scene));
    }
    for (const brimlet::NamedScene& scene : scenes) {
      const brimlet::StereoPair& pair = scene.pair;
      const std::size_t count = pair.truth.size();
      std::vector<float> disparity(count);
      std::vector<uint8_t> confidence(count);
      brimlet::DisparityMatcher matcher(size.rows, size.cols, size.disparities);
      matcher.matchPacked(pair.left.data(), pair.right.data(), disparity.data(), confidence.data());
      const std::string prefix = scene.name + " " + size.label() + " ";
      printScore(prefix + "brimlet", scene, disparity, confidence);
#if BRIMLET_BENCH_OPENCV
      OpenCvMatcher opencv(size);
      cv::Mat fixedPoint;
      opencv.match(bgrOf(pair, pair.left), bgrOf(pair, pair.right), fixedPoint);
      const std::vector<float> theirs = OpenCvMatcher::toFloat(fixedPoint);
      // Everything OpenCV outputs is what it measured.
      std::vector<uint8_t> theirConfidence(count);
      for (std::size_t i = 0; i < count; ++i) {
        theirConfidence[i] = std::isnan(theirs[i]) ? 0 : 1;
      }
      printScore(prefix + "opencv", scene, theirs, theirConfidence);
#endif
    }
  }
  std::printf("\n");
}

// Bytes each matcher keeps, at every size the library matches at.
void printMemory() {
  // Each size gets two matchers, one forced to one thread and one with default options.
  // bufferBytes is shown in MB of 1e6 bytes. The 960 x 1280 size is only built, never matched.
  std::printf("| size / range | bands | one thread | two threads |\n|---|---:|---:|---:|\n");
  const Size all[] = {{120, 160, 32}, {240, 320, 64}, {480, 640, 128}, {960, 1280, 256}};
  for (const Size& size : all) {
    brimlet::MatcherOptions one;
    one.threads = 1;
    brimlet::DisparityMatcher alone(size.rows, size.cols, size.disparities, one);
    brimlet::DisparityMatcher shared(size.rows, size.cols, size.disparities);
    std::printf("| %s | %d | %.1f MB | %.1f MB |\n", size.label().c_str(), shared.bands(), alone.bufferBytes() / 1e6,
                shared.bufferBytes() / 1e6);
  }
  std::printf("\n");
}

// kIsIterationInvariantRate multiplies the per-match figure by the iterations and divides by
// elapsed time, giving millions of evaluations per second. allocs/match is the allocations made
// since allocationsBefore, divided by iterations.
void setRates(benchmark::State& state, const Size& size, long allocationsBefore) {
  const long made = brimlet::allocationCount() - allocationsBefore;
  state.counters["Mevals/s"] =
      benchmark::Counter(size.evaluations() * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["allocs/match"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}

// Always times the first test scene, the one writePairs saves as fronto. kernels goes into options
// as given, and the two-thread run passes null.
void brimletMatch(benchmark::State& state, Size size, const brimlet::MatcherKernels* kernels, int threads) {
  const brimlet::StereoPair& pair = scenesOf(size)[0].pair;
  brimlet::MatcherOptions options;
  options.kernels = kernels;
  options.threads = threads;
  brimlet::DisparityMatcher matcher(size.rows, size.cols, size.disparities, options);
  std::vector<float> disparity(pair.truth.size());
  // One untimed match before the count starts, so allocations made only on the first match are not
  // charged to every match.
  matcher.matchPacked(pair.left.data(), pair.right.data(), disparity.data());
  const long before = brimlet::allocationCount();
  for (auto _ : state) {
    matcher.matchPacked(pair.left.data(), pair.right.data(), disparity.data());
    benchmark::DoNotOptimize(disparity.data());
    benchmark::ClobberMemory();
  }
  setRates(state, size, before);
}

#if BRIMLET_BENCH_OPENCV
// Same warm-up match before counting; the thread setting is process-wide.
void openCvMatch(benchmark::State& state, Size size) {
  const brimlet::StereoPair& pair = scenesOf(size)[0].pair;
  cv::setNumThreads(1);
  OpenCvMatcher opencv(size);
  const cv::Mat left = bgrOf(pair, pair.left);
  const cv::Mat right = bgrOf(pair, pair.right);
  cv::Mat fixedPoint;
  opencv.match(left, right, fixedPoint);
  const long before = brimlet::allocationCount();
  for (auto _ : state) {
    opencv.match(left, right, fixedPoint);
    benchmark::DoNotOptimize(fixedPoint.data);
    benchmark::ClobberMemory();
  }
  setRates(state, size, before);
}
#endif

// On a shared machine other work only ever adds time: the least of the
// repetitions is the steadiest figure, reported beside the median.
double least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void registerAll() {
  for (const Size& size : sizes) {
    const std::string prefix = size.label() + "/";
#if BRIMLET_BENCH_OPENCV
    // "min" is added with ComputeStatistics, which reports it when the benchmark runs with
    // repetitions.
    benchmark::RegisterBenchmark((prefix + "opencv_sgbm/threads:1").c_str(), openCvMatch, size)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", least);
#endif
    // One single-thread run per kernel set the library reports as supported on this machine.
    for (const brimlet::MatcherKernels* kernels : brimlet::supportedMatcherKernels()) {
      benchmark::RegisterBenchmark((prefix + "brimlet_" + kernels->name + "/threads:1").c_str(), brimletMatch, size,
                                   kernels, 1)
          ->Unit(benchmark::kMillisecond)
          ->ComputeStatistics("min", least);
    }
    // Two threads: CPU time counts the calling thread only, so wall time.
    benchmark::RegisterBenchmark((prefix + "brimlet/threads:2").c_str(), brimletMatch, size, nullptr, 2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", least);
  }
}

// With BRIMLET_WRITE_PAIRS set to a folder, the fronto pairs go there as
// PPM, fronto-ROWSxCOLS-left.ppm and -right.ppm, for MatcherCpuBenchmark.
void writePairs() {
  // Does nothing without the variable; a file it cannot open stops the program with status 1.
  const char* folder = std::getenv("BRIMLET_WRITE_PAIRS");
  if (folder == nullptr) {
    return;
  }
  for (const Size& size : sizes) {
    const brimlet::StereoPair& pair = scenesOf(size)[0].pair;
    for (const char* view : {"left", "right"}) {
      const std::vector<unsigned char>& packed = std::string(view) == "left" ? pair.left : pair.right;
      const std::string path = std::string(folder) + "/fronto-" + std::to_string(size.rows) + "x" +
                               std::to_string(size.cols) + "-" + view + ".ppm";
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
      }
      std::fprintf(file, "P6\n%d %d\n255\n", pair.cols, pair.rows);
      // Steps 4 bytes per pixel, drops the fourth byte and writes B, G, R reversed as R, G, B.
      for (std::size_t i = 0; i < packed.size(); i += 4) {
        const unsigned char rgb[3] = {packed[i + 2], packed[i + 1], packed[i]};
        std::fwrite(rgb, 1, 3, file);
      }
      std::fclose(file);
    }
  }
}

}  // namespace

// The tables go to stdout before any timing: the pairs, the memory table, then accuracy (skipped
// when BRIMLET_SKIP_ACCURACY is set to any value), then the registered benchmarks.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  writePairs();
  printMemory();
  if (std::getenv("BRIMLET_SKIP_ACCURACY") == nullptr) {
    printAccuracy();
  }
  registerAll();
  // Records in the benchmark context the name of the kernel set that selectedMatcherKernels
  // returns for 64.
  benchmark::AddCustomContext("dispatched kernel", brimlet::selectedMatcherKernels(64).name);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
