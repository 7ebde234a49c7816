#include "matcher/disparity_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "matcher/disparity_refinement.h"
#include "matcher/helper_thread.h"
#include "matcher/local_texture.h"
#include "matcher/matcher_kernels.h"
#include "matcher/matcher_limits.h"

namespace brimlet {

namespace {

// The texts below name the limits.
static_assert(maxMatcherRows == 960 && maxMatcherCols == 1280 && maxMatcherDisparities == 256,
              "unsupportedMatcherSize's messages and disparity_matcher.h name the limits");

static_assert(62 + largeStepPenalty < impossibleCost, "paths must stay below the impossible cost");

// The rows are matched in bands, each on its own, so that two threads can
// share a match and the memory stays bounded at every size; the bands
// depend on the size alone, never on the threads, so a match gives the same
// disparities on one thread or two.  A band's paths start this many rows
// beyond it (above for those running down, below for the one running up),
// far enough for a path to settle before it reaches the band's own rows.
constexpr int bandOverlapRows = 48;

// The most bytes one band keeps of its pass up the image: the bands are
// made small enough for it (two at least, where there are two rows).
constexpr std::size_t bandPathBudget = std::size_t{24} << 20;

int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

uint8_t grey(int red, int green, int blue) noexcept {
  return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

int clampByte(int32_t value) noexcept { return value < 0 ? 0 : value > 255 ? 255 : value; }

int bandCountFor(int rows, int cols, int disparities, int bandRows) noexcept {
  if (bandRows > 0) {
    return (rows + bandRows - 1) / bandRows;
  }
  // From the widest kernel's stride, so that every kernel set makes the same bands.
  const std::size_t rowBytes = static_cast<std::size_t>(cols + 2) * roundUp(disparities, maxKernelLanes);
  const int mostRows = static_cast<int>(std::max<std::size_t>(1, bandPathBudget / rowBytes));
  return std::max(std::min(rows, 2), (rows + mostRows - 1) / mostRows);
}

}  // namespace

const char* unsupportedMatcherSize(int rows, int cols, int disparities) noexcept {
  if (rows < 1 || rows > maxMatcherRows) {
    return "rows must be from 1 to 960";
  }
  if (cols < 1 || cols > maxMatcherCols) {
    return "cols must be from 1 to 1280";
  }
  if (disparities < 1 || disparities > maxMatcherDisparities) {
    return "disparities must be from 1 to 256";
  }
  return nullptr;
}


class DisparityMatcher::State {
 public:
  State(int rows, int cols, int disparities, const MatcherOptions& options);

  void matchPacked(const unsigned char* left, const unsigned char* right, float* disparity,
                   uint8_t* confidence) noexcept;
  void loadPlanar(View view, const int32_t* rgb) noexcept;
  void matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity, uint8_t* confidence) noexcept;
  // Matches the grey and colour images loaded last.
  void match(float* disparity, uint8_t* confidence) noexcept;

  int rows() const noexcept { return rows_; }
  int cols() const noexcept { return cols_; }
  int disparities() const noexcept { return disparities_; }
  int threads() const noexcept { return threads_; }
  int threadsOfLastMatch() const noexcept { return lastThreads_; }
  int censusMargin() const noexcept { return censusMargin_; }
  int bands() const noexcept { return bands_; }
  const char* kernelName() const noexcept { return kernels_.name; }
  std::size_t bufferBytes() const noexcept;
  const uint16_t* aggregatedCosts() const noexcept { return keepSums_ ? keptSums_.data() : nullptr; }
  int costStride() const noexcept { return stride_; }

 private:
  // The grey images, padded by censusRadiusX on both sides.
  uint8_t* greyRow(std::vector<uint8_t>& image, int y) noexcept {
    return image.data() + static_cast<std::size_t>(y) * paddedCols_ + censusRadiusX;
  }

  // What one thread works with while it matches its bands.  Path planes
  // hold cols + 2 pixels, the two outside all zero, never written.
  struct Worker {
    int part = 0;  // 0 or 1: which of the match's threads, for the refinement's buffers
    // The vertical path up the image of each row of the band, a plane per
    // row after one that is never read (see storedPaths).
    std::vector<uint8_t> pathsUp;
    std::vector<uint8_t> costs;          // one row
    // The costs of each row of the band, made in the pass up and read
    // again in the pass down, where the budget allows; else made twice.
    std::vector<uint8_t> bandCosts;
    std::vector<uint16_t> sums;          // one row
    std::vector<uint8_t> paths[2];       // pathsFromRowBefore planes, rows in turn
    std::vector<uint8_t> mins[2];
    std::vector<uint8_t> zeroPaths;      // the row before a pass's first
    std::vector<uint8_t> zeroMins;
    std::vector<uint16_t> leftSecond;    // cols
    std::vector<uint16_t> rightBest;     // cols
    std::vector<uint16_t> rightScratch;  // 2 x (cols + stride)
    std::vector<uint8_t> evidence;       // cols: of both views' windows at each winner
  };

  int bandFirst(int band) const noexcept { return static_cast<int>(static_cast<long long>(band) * rows_ / bands_); }
  // The pointer a kernel takes as a row's path planes so that its vertical
  // plane (plane 1, the only one taken without diagonals) is row y's in
  // pathsUp: the planes before and after it are other rows', never touched.
  uint8_t* storedPaths(Worker& worker, int y, int first) noexcept {
    return worker.pathsUp.data() + static_cast<std::size_t>(y - first) * plane_;
  }
  uint8_t* storedPath(Worker& worker, int y, int first) noexcept { return storedPaths(worker, y, first) + plane_; }
  // Where row y of the band starting at `first` has its costs.
  uint8_t* bandCostRow(Worker& worker, int y, int first) noexcept {
    return worker.bandCosts.empty() ? worker.costs.data()
                                    : worker.bandCosts.data() + static_cast<std::size_t>(y - first) * rowVolume_;
  }

  void prepareRows(int first, int end) noexcept;
  // The census margin for a view's noise (0 .. mostCensusMargin).
  int censusMarginOf(std::vector<uint8_t>& image) noexcept;
  // Both views' LocalTexture over rows [first, end).
  void measureTexture(int first, int end, int part) noexcept;
  void censusRow(std::vector<uint8_t>& image, int y, uint64_t* out) noexcept;
  // The planes of step penalties: P2 of the step reaching pixel (y, x)
  // from its neighbour up-left, above, up-right or left.
  enum StepPlane { fromUpLeftSteps, fromAboveSteps, fromUpRightSteps, fromLeftSteps };
  uint8_t* stepPenaltyRow(StepPlane plane, int y) noexcept {
    return stepPenalties_.data() + (static_cast<std::size_t>(plane) * (rows_ + 1) + y) * (cols_ + 2) + 1;
  }
  RowPenalties downPenalties(int y) noexcept;
  RowPenalties upPenalties(int y) noexcept;
  void costRow(int y, uint8_t* costs) noexcept;
  void passUp(Worker& worker, int first, int end) noexcept;
  void passDown(Worker& worker, int first, int end) noexcept;
  void finishRow(Worker& worker, int y, const uint16_t* sums) noexcept;
  void matchBands(int worker, int workers) noexcept;
  static void prepareJob(void* context) noexcept;
  static void bandsJob(void* context) noexcept;
  static void fillJob(void* context) noexcept;

  const int rows_;
  const int cols_;
  const int disparities_;
  const MatcherKernels& kernels_;
  const int stride_;
  const int threads_;
  const int bands_;
  const std::size_t rowVolume_;  // cols x stride
  const std::size_t plane_;      // (cols + 2) x stride
  const bool keepSums_;
  const PathPenalties penalties_;
  HelperPool& helpers_;

  const int paddedCols_;
  std::vector<uint8_t> greyLeft_;
  std::vector<uint8_t> greyRight_;
  std::vector<uint8_t> colourLeft_;  // rows x cols packed pixels, 4 bytes each

  std::vector<uint8_t> stepPenalties_;         // 4 planes x (rows + 1) x (cols + 2)
  std::vector<uint64_t> censusLeft_;           // rows x cols
  std::vector<uint64_t> censusRightReversed_;  // rows x (cols + stride)
  std::vector<uint64_t> censusScratch_;        // 2 x cols
  std::vector<uint16_t> keptSums_;             // rows x cols x stride, keepSums only
  Worker workers_[2];
  std::vector<uint16_t> leftBest_;             // rows x cols
  LocalTexture texture_;
  LocalTexture rightTexture_;
  DisparityRefinement refinement_;
  float* output_ = nullptr;
  int fillStep_ = 0;  // the refinement's step in progress
  int censusMargin_ = 0;  // of the match in progress, from its views' noise
  int lastThreads_ = 0;
};

DisparityMatcher::State::State(int rows, int cols, int disparities, const MatcherOptions& options)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kernels_(options.kernels != nullptr ? *options.kernels : selectedMatcherKernels(disparities)),
      stride_(roundUp(disparities, kernels_.lanes)),
      threads_(options.threads == 0 ? 2 : std::clamp(options.threads, 1, 2)),
      bands_(bandCountFor(rows, cols, disparities, options.bandRows)),
      rowVolume_(static_cast<std::size_t>(cols) * stride_),
      plane_(static_cast<std::size_t>(cols + 2) * stride_),
      keepSums_(options.keepSums),
      penalties_(pathPenaltiesFor(smallStepPenalty, largeStepPenalty, penaltyHalvingStep)),
      helpers_(options.helpers != nullptr ? *options.helpers : sharedHelperPool()),
      paddedCols_(cols + 2 * censusRadiusX),
      greyLeft_(static_cast<std::size_t>(rows) * paddedCols_),
      greyRight_(static_cast<std::size_t>(rows) * paddedCols_),
      colourLeft_(static_cast<std::size_t>(rows) * cols * 4),
      stepPenalties_(static_cast<std::size_t>(4) * (rows + 1) * (cols + 2)),
      censusLeft_(static_cast<std::size_t>(rows) * cols),
      censusRightReversed_(static_cast<std::size_t>(rows) * (cols + stride_)),
      censusScratch_(static_cast<std::size_t>(2) * cols),
      leftBest_(static_cast<std::size_t>(rows) * cols),
      texture_(rows, cols),
      rightTexture_(rows, cols),
      refinement_(rows, cols, disparities) {
  if (keepSums_) {
    keptSums_.resize(rows * rowVolume_);
  }
  const int mostBandRows = (rows + bands_ - 1) / bands_;
  for (int t = 0; t < threads_; ++t) {
    Worker& worker = workers_[t];
    worker.part = t;
    worker.pathsUp.resize((mostBandRows + 1) * plane_);
    if (worker.pathsUp.size() + mostBandRows * rowVolume_ <= bandPathBudget) {
      worker.bandCosts.resize(mostBandRows * rowVolume_);
    }
    worker.costs.resize(rowVolume_);
    worker.sums.resize(rowVolume_);
    for (int b = 0; b < 2; ++b) {
      worker.paths[b].resize(pathsFromRowBefore * plane_);
      worker.mins[b].resize(pathsFromRowBefore * static_cast<std::size_t>(cols + 2));
    }
    worker.zeroPaths.resize(pathsFromRowBefore * plane_);
    worker.zeroMins.resize(pathsFromRowBefore * static_cast<std::size_t>(cols + 2));
    worker.leftSecond.resize(cols);
    worker.rightBest.resize(cols);
    worker.rightScratch.resize(static_cast<std::size_t>(2) * (cols + stride_));
    worker.evidence.resize(cols);
  }
}

void DisparityMatcher::State::censusRow(std::vector<uint8_t>& image, int y, uint64_t* out) noexcept {
  const uint8_t* rows[2 * censusRadiusY + 1];
  for (int i = 0; i <= 2 * censusRadiusY; ++i) {
    rows[i] = greyRow(image, std::clamp(y + i - censusRadiusY, 0, rows_ - 1));
  }
  kernels_.census(rows, cols_, censusMargin_, out);
}

int DisparityMatcher::State::censusMarginOf(std::vector<uint8_t>& image) noexcept {
  // Sensor noise from the median absolute second difference along the
  // rows, |g(x-1) - 2 g(x) + g(x+1)|: noise of sigma s gives a median of
  // about 1.65 s, and flat or smooth areas, which every picture has some
  // of, give little else.  The margin is about 2.5 times the noise: a
  // noise-free picture (a rendered scene, a camera's plain patches) keeps
  // every grey step, a noisy one loses its noise.
  uint32_t histogram[256] = {};
  for (int y = 0; y < rows_; ++y) {
    const uint8_t* grey = greyRow(image, y);
    for (int x = 0; x < cols_; ++x) {
      const int second = std::abs(grey[x - 1] - 2 * grey[x] + grey[x + 1]);
      ++histogram[std::min(second, 255)];
    }
  }
  const uint64_t half = (static_cast<uint64_t>(rows_) * cols_ + 1) / 2;
  uint64_t seen = 0;
  int median = 0;
  while (median < 255 && seen + histogram[median] < half) {
    seen += histogram[median++];
  }
  // 2.5 / 1.65, rounded: integers only.
  return std::min(mostCensusMargin, (median * 152 + 50) / 100);
}

void DisparityMatcher::State::prepareRows(int first, int end) noexcept {
  // Everything of a row that the paths read: both censuses (the right one
  // reversed) and the P2 of every step into the row.  Rows are independent
  // once the grey images have their borders.
  const std::size_t reversedCols = cols_ + stride_;
  uint64_t* scratch = censusScratch_.data() + (first == 0 ? 0 : cols_);
  for (int y = first; y < end; ++y) {
    censusRow(greyLeft_, y, censusLeft_.data() + y * static_cast<std::size_t>(cols_));
    censusRow(greyRight_, y, scratch);
    std::reverse_copy(scratch, scratch + cols_, censusRightReversed_.data() + y * reversedCols);

    const uint8_t* grey = greyRow(greyLeft_, y);
    const uint8_t* above = greyRow(greyLeft_, y > 0 ? y - 1 : y);
    uint8_t* fromUpLeft = stepPenaltyRow(fromUpLeftSteps, y);
    uint8_t* fromAbove = stepPenaltyRow(fromAboveSteps, y);
    uint8_t* fromUpRight = stepPenaltyRow(fromUpRightSteps, y);
    uint8_t* fromLeft = stepPenaltyRow(fromLeftSteps, y);
    for (int x = 0; x < cols_; ++x) {
      const int g = grey[x];
      fromUpLeft[x] = penalties_.large[std::abs(g - above[x - 1])];
      fromAbove[x] = penalties_.large[std::abs(g - above[x])];
      fromUpRight[x] = penalties_.large[std::abs(g - above[x + 1])];
      fromLeft[x] = penalties_.large[std::abs(g - grey[x - 1])];
    }
  }
}

RowPenalties DisparityMatcher::State::downPenalties(int y) noexcept {
  // Going down, every path steps into row y from above or from the left.
  RowPenalties penalties{penalties_.small, {}};
  penalties.large[rightwardDiagonal] = stepPenaltyRow(fromUpLeftSteps, y);
  penalties.large[vertical] = stepPenaltyRow(fromAboveSteps, y);
  penalties.large[leftwardDiagonal] = stepPenaltyRow(fromUpRightSteps, y);
  penalties.large[horizontal] = stepPenaltyRow(fromLeftSteps, y);
  return penalties;
}

RowPenalties DisparityMatcher::State::upPenalties(int y) noexcept {
  // Going up, the same steps taken the other way: from row y + 1 (whose
  // step from up-right, one column left, is the step up-right into (y, x))
  // and along the row from the right.  Row rows_ of every plane is all zero
  // (no row below).
  RowPenalties penalties{penalties_.small, {}};
  penalties.large[rightwardDiagonal] = stepPenaltyRow(fromUpRightSteps, y + 1) - 1;
  penalties.large[vertical] = stepPenaltyRow(fromAboveSteps, y + 1);
  penalties.large[leftwardDiagonal] = stepPenaltyRow(fromUpLeftSteps, y + 1) + 1;
  penalties.large[horizontal] = stepPenaltyRow(fromLeftSteps, y) + 1;
  return penalties;
}

void DisparityMatcher::State::costRow(int y, uint8_t* costs) noexcept {
  kernels_.cost(censusLeft_.data() + y * static_cast<std::size_t>(cols_),
                censusRightReversed_.data() + y * (static_cast<std::size_t>(cols_) + stride_), cols_, disparities_,
                stride_, costs);
  // A pixel's costs count as much as its window says about a horizontal
  // shift: over a flat window or along a horizontal edge the census bits
  // are noise or name a wrong shift, and the paths carry the disparity in
  // from where the evidence is, as over a plain wall.
  // Only the left window's evidence scales the costs, the same for every
  // disparity of the pixel: a per-disparity weight from the right view
  // would favour the flat candidates (tried: it lost a third of the
  // measured pixels).  The right view's evidence counts where the winner
  // is judged (finishRow).
  static_assert(LocalTexture::fullEvidence == 16, "the weighting below shifts by 4");
  const uint8_t* evidence = texture_.evidence() + y * static_cast<std::size_t>(cols_);
  for (int x = 0; x < cols_; ++x) {
    const unsigned weight = evidence[x];
    uint8_t* pixel = costs + static_cast<std::size_t>(x) * stride_;
    if (weight == 0) {
      std::fill(pixel, pixel + disparities_, uint8_t{0});
    } else if (weight < LocalTexture::fullEvidence) {
      for (int d = 0; d < disparities_; ++d) {
        pixel[d] = static_cast<uint8_t>((pixel[d] * weight + 8u) >> 4);
      }
    }
  }
}

void DisparityMatcher::State::passUp(Worker& worker, int first, int end) noexcept {
  // The vertical path up the image, from bandOverlapRows below the band,
  // kept for each of the band's rows: one byte per disparity evaluation.
  // The path along the row from the right is taken in the pass down.
  const uint8_t* previousPaths = worker.zeroPaths.data();
  const uint8_t* previousMins = worker.zeroMins.data();
  int turn = 0;
  for (int y = std::min(rows_, end + bandOverlapRows) - 1; y >= first; --y, turn ^= 1) {
    uint8_t* costs = y < end ? bandCostRow(worker, y, first) : worker.costs.data();
    costRow(y, costs);
    uint8_t* paths = y < end ? storedPaths(worker, y, first) : worker.paths[turn].data();
    uint8_t* mins = worker.mins[turn].data();
    kernels_.row({costs, upPenalties(y), previousPaths, previousMins, paths, mins, cols_, stride_, rightToLeft,
                  false, nullptr, nullptr, nullptr});
    previousPaths = paths;
    previousMins = mins;
  }
}

void DisparityMatcher::State::passDown(Worker& worker, int first, int end) noexcept {
  // The four paths down the image, from bandOverlapRows above the band; on
  // the band's rows with the path along the row from the right and the
  // kept path up: all six, summed, and the row finished at once.
  const uint8_t* previousPaths = worker.zeroPaths.data();
  const uint8_t* previousMins = worker.zeroMins.data();
  int turn = 0;
  for (int y = std::max(0, first - bandOverlapRows); y < end; ++y, turn ^= 1) {
    const bool inBand = y >= first;
    uint8_t* costs = inBand ? bandCostRow(worker, y, first) : worker.costs.data();
    if (!inBand || worker.bandCosts.empty()) {
      costRow(y, costs);
    }
    uint8_t* paths = worker.paths[turn].data();
    uint8_t* mins = worker.mins[turn].data();
    uint16_t* sums = inBand ? worker.sums.data() : nullptr;
    kernels_.row({costs, downPenalties(y), previousPaths, previousMins, paths, mins, cols_, stride_, leftToRight,
                  true, nullptr, sums, inBand ? storedPath(worker, y, first) : nullptr});
    previousPaths = paths;
    previousMins = mins;
    if (inBand) {
      kernels_.alongRow(costs, penalties_.small, stepPenaltyRow(fromLeftSteps, y) + 1, cols_, stride_, rightToLeft,
                        sums, true);
      finishRow(worker, y, sums);
    }
  }
}

void DisparityMatcher::State::finishRow(Worker& worker, int y, const uint16_t* sums) noexcept {
  if (keepSums_) {
    std::copy(sums, sums + rowVolume_, keptSums_.begin() + y * rowVolume_);
  }
  uint16_t* leftBest = leftBest_.data() + y * static_cast<std::size_t>(cols_);
  kernels_.best(sums, cols_, disparities_, stride_, leftBest, worker.leftSecond.data(), worker.rightBest.data(),
                worker.rightScratch.data());
  float* out = output_ + y * static_cast<std::size_t>(cols_);
  // What both views' windows say about the shift at each winner.
  const uint8_t* own = texture_.evidence() + y * static_cast<std::size_t>(cols_);
  const uint8_t* theirs = rightTexture_.evidence() + y * static_cast<std::size_t>(cols_);
  for (int x = 0; x < cols_; ++x) {
    const int rightX = x - leftBest[x];
    worker.evidence[x] = rightX >= 0 ? std::min(own[x], theirs[rightX]) : own[x];
  }
  refinement_.checkRow(y, sums, stride_, leftBest, worker.leftSecond.data(), worker.rightBest.data(),
                       worker.evidence.data(), out);
  refinement_.settleRow(y, out, greyRow(greyLeft_, y), greyRow(greyRight_, y), worker.part);
}

void DisparityMatcher::State::matchBands(int worker, int workers) noexcept {
  // Every band is matched from scratch, whichever thread takes it.
  for (int band = worker; band < bands_; band += workers) {
    const int first = bandFirst(band);
    const int end = bandFirst(band + 1);
    passUp(workers_[worker], first, end);
    passDown(workers_[worker], first, end);
  }
}

void DisparityMatcher::State::prepareJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.prepareRows(state.rows_ / 2, state.rows_);
  state.measureTexture(state.rows_ / 2, state.rows_, 1);
}

void DisparityMatcher::State::measureTexture(int first, int end, int part) noexcept {
  texture_.measure(greyRow(greyLeft_, 0), paddedCols_, first, end, part);
  rightTexture_.measure(greyRow(greyRight_, 0), paddedCols_, first, end, part);
}

void DisparityMatcher::State::fillJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.refinement_.fillStep(state.fillStep_, state.output_, state.colourLeft_.data(), 1, 2);
}

void DisparityMatcher::State::bandsJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.matchBands(1, 2);
}

void DisparityMatcher::State::match(float* disparity, uint8_t* confidence) noexcept {
  output_ = disparity;
  for (int y = 0; y < rows_; ++y) {
    uint8_t* left = greyRow(greyLeft_, y);
    uint8_t* right = greyRow(greyRight_, y);
    // The border repeats the edge pixels, so the census ignores the outside.
    for (int x = 1; x <= censusRadiusX; ++x) {
      left[-x] = left[0];
      left[cols_ - 1 + x] = left[cols_ - 1];
      right[-x] = right[0];
      right[cols_ - 1 + x] = right[cols_ - 1];
    }
  }
  censusMargin_ = std::max(censusMarginOf(greyLeft_), censusMarginOf(greyRight_));
  HelperPool::Lease helper;
  if (threads_ == 2 && rows_ > 1) {
    helper = helpers_.lend();
  }
  lastThreads_ = helper ? 2 : 1;
  // Each stage split between the threads, the next begun once both have
  // finished it.
  if (helper) {
    helper->start(prepareJob, this);
    prepareRows(0, rows_ / 2);
    measureTexture(0, rows_ / 2, 0);
    helper->finish();
    helper->start(bandsJob, this);
    matchBands(0, 2);
    helper->finish();
    for (fillStep_ = 0; fillStep_ < DisparityRefinement::fillSteps; ++fillStep_) {
      helper->start(fillJob, this);
      refinement_.fillStep(fillStep_, disparity, colourLeft_.data(), 0, 2);
      helper->finish();
    }
  } else {
    prepareRows(0, rows_);
    measureTexture(0, rows_, 0);
    matchBands(0, 1);
    for (int step = 0; step < DisparityRefinement::fillSteps; ++step) {
      refinement_.fillStep(step, disparity, colourLeft_.data(), 0, 1);
    }
  }
  if (confidence != nullptr) {
    refinement_.writeConfidence(disparity, confidence);
  }
}

std::size_t DisparityMatcher::State::bufferBytes() const noexcept {
  std::size_t bytes = greyLeft_.size() + greyRight_.size() + stepPenalties_.size() + colourLeft_.size() +
                      sizeof(uint64_t) * (censusLeft_.size() + censusRightReversed_.size() + censusScratch_.size()) +
                      sizeof(uint16_t) * (keptSums_.size() + leftBest_.size()) + texture_.bufferBytes() +
                      rightTexture_.bufferBytes() +
                      refinement_.bufferBytes();
  for (const Worker& worker : workers_) {
    bytes += worker.evidence.size() + worker.pathsUp.size() + worker.costs.size() + worker.bandCosts.size() + worker.zeroPaths.size() + worker.zeroMins.size() +
             sizeof(uint16_t) * (worker.sums.size() + worker.leftSecond.size() + worker.rightBest.size() +
                                 worker.rightScratch.size());
    for (int b = 0; b < 2; ++b) {
      bytes += worker.paths[b].size() + worker.mins[b].size();
    }
  }
  return bytes;
}

void DisparityMatcher::State::matchPacked(const unsigned char* left, const unsigned char* right, float* disparity,
                                          uint8_t* confidence) noexcept {
  for (int y = 0; y < rows_; ++y) {
    uint8_t* leftGrey = greyRow(greyLeft_, y);
    uint8_t* rightGrey = greyRow(greyRight_, y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * cols_ * 4;
    for (int x = 0; x < cols_; ++x) {
      const unsigned char* l = left + rowStart + 4 * x;
      const unsigned char* r = right + rowStart + 4 * x;
      leftGrey[x] = grey(l[2], l[1], l[0]);
      rightGrey[x] = grey(r[2], r[1], r[0]);
    }
  }
  std::copy(left, left + colourLeft_.size(), colourLeft_.begin());
  match(disparity, confidence);
}

void DisparityMatcher::State::loadPlanar(View view, const int32_t* rgb) noexcept {
  std::vector<uint8_t>& image = view == View::left ? greyLeft_ : greyRight_;
  const std::size_t plane = static_cast<std::size_t>(rows_) * cols_;
  for (int y = 0; y < rows_; ++y) {
    uint8_t* greys = greyRow(image, y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * cols_;
    for (int x = 0; x < cols_; ++x) {
      const std::size_t i = rowStart + x;
      const int red = clampByte(rgb[i]);
      const int green = clampByte(rgb[plane + i]);
      const int blue = clampByte(rgb[2 * plane + i]);
      greys[x] = grey(red, green, blue);
      if (view == View::left) {
        uint8_t* packed = colourLeft_.data() + 4 * i;
        packed[0] = static_cast<uint8_t>(blue);
        packed[1] = static_cast<uint8_t>(green);
        packed[2] = static_cast<uint8_t>(red);
      }
    }
  }
}

void DisparityMatcher::State::matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity,
                                          uint8_t* confidence) noexcept {
  loadPlanar(View::left, leftRgb);
  loadPlanar(View::right, rightRgb);
  match(disparity, confidence);
}

DisparityMatcher::DisparityMatcher(int rows, int cols, int disparities)
    : DisparityMatcher(rows, cols, disparities, MatcherOptions{}) {}

DisparityMatcher::DisparityMatcher(int rows, int cols, int disparities, const MatcherOptions& options)
    : state_(std::make_unique<State>(rows, cols, disparities, options)) {}

DisparityMatcher::~DisparityMatcher() = default;

int DisparityMatcher::rows() const noexcept { return state_->rows(); }
int DisparityMatcher::cols() const noexcept { return state_->cols(); }
int DisparityMatcher::disparities() const noexcept { return state_->disparities(); }
int DisparityMatcher::threads() const noexcept { return state_->threads(); }
int DisparityMatcher::threadsOfLastMatch() const noexcept { return state_->threadsOfLastMatch(); }
int DisparityMatcher::censusMargin() const noexcept { return state_->censusMargin(); }
int DisparityMatcher::bands() const noexcept { return state_->bands(); }
const char* DisparityMatcher::kernelName() const noexcept { return state_->kernelName(); }
std::size_t DisparityMatcher::bufferBytes() const noexcept { return state_->bufferBytes(); }
const uint16_t* DisparityMatcher::aggregatedCosts() const noexcept { return state_->aggregatedCosts(); }
int DisparityMatcher::costStride() const noexcept { return state_->costStride(); }

void DisparityMatcher::matchPacked(const unsigned char* left, const unsigned char* right, float* disparity,
                                   uint8_t* confidence) noexcept {
  state_->matchPacked(left, right, disparity, confidence);
}

void DisparityMatcher::matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity,
                                   uint8_t* confidence) noexcept {
  state_->matchPlanar(leftRgb, rightRgb, disparity, confidence);
}

void DisparityMatcher::loadPlanar(View view, const int32_t* rgb) noexcept { state_->loadPlanar(view, rgb); }

void DisparityMatcher::matchLoaded(float* disparity, uint8_t* confidence) noexcept {
  state_->match(disparity, confidence);
}

}  // namespace brimlet
