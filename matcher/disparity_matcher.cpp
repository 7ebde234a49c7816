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

// Keeping the cost and sum volumes costs 3 bytes per disparity evaluation;
// past this many evaluations (48 MB) one pass of five paths is used instead.
constexpr std::size_t largestKeptVolume = std::size_t{16} << 20;

// A second thread takes the up pass into a volume of its own, added to the
// down pass's afterwards: at the sizes that keep their volumes it saves a
// tenth of the wall time for a third more CPU time (bench/RESULTS.md), so
// by default a match takes one thread.

int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

uint8_t grey(int red, int green, int blue) noexcept {
  return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

int clampByte(int32_t value) noexcept { return value < 0 ? 0 : value > 255 ? 255 : value; }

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
  bool onePass() const noexcept { return onePass_; }
  const char* kernelName() const noexcept { return kernels_.name; }
  std::size_t bufferBytes() const noexcept;
  const uint16_t* aggregatedCosts() const noexcept { return onePass_ || !keepSums_ ? nullptr : sums_.data(); }
  int costStride() const noexcept { return stride_; }

 private:
  // The grey images, padded by censusRadiusX on both sides.
  uint8_t* greyRow(std::vector<uint8_t>& image, int y) noexcept {
    return image.data() + static_cast<std::size_t>(y) * paddedCols_ + censusRadiusX;
  }

  const int rows_;
  const int cols_;
  const int disparities_;
  const MatcherKernels& kernels_;
  const int stride_;
  const bool onePass_;
  const int threads_;
  const std::size_t rowVolume_;  // cols x stride
  const bool keepSums_;
  const PathPenalties penalties_;
  HelperPool& helpers_;

  const int paddedCols_;
  std::vector<uint8_t> greyLeft_;
  std::vector<uint8_t> greyRight_;
  std::vector<uint8_t> colourLeft_;  // rows x cols packed pixels, 4 bytes each

  // The paths of one pass, one per thread.
  struct PassScratch {
    std::vector<uint8_t> paths[2];
    std::vector<uint8_t> mins[2];
    std::vector<uint8_t> costRow;  // one pass only
  };

  void makeCensus() noexcept;
  void censusRow(std::vector<uint8_t>& image, int y, uint64_t* out) noexcept;
  const uint8_t* costsOf(int y) noexcept { return costs_.data() + y * rowVolume_; }
  uint16_t* sumsOf(std::vector<uint16_t>& volume, int y) noexcept { return volume.data() + y * rowVolume_; }
  // The planes of step penalties: P2 of the step reaching pixel (y, x)
  // from its neighbour up-left, above, up-right or left.
  enum StepPlane { fromUpLeftSteps, fromAboveSteps, fromUpRightSteps, fromLeftSteps };
  uint8_t* stepPenaltyRow(StepPlane plane, int y) noexcept {
    return stepPenalties_.data() + (static_cast<std::size_t>(plane) * (rows_ + 1) + y) * (cols_ + 2) + 1;
  }
  void makeStepPenalties() noexcept;
  RowPenalties downPenalties(int y) noexcept;
  RowPenalties upPenalties(int y) noexcept;
  // Row y's sweep in the pass down the image (continuing the paths of row
  // y - 1, diagonals too, and along the row from the left) or up it
  // (continuing row y + 1's path straight up, and along the row from the
  // right), each row's paths written over those of the row before last.
  RowAggregation downRow(PassScratch& scratch, int y, const uint8_t* costs, uint16_t* sums) noexcept;
  RowAggregation upRow(PassScratch& scratch, int y, const uint16_t* addTo, uint16_t* sums) noexcept;
  void startPass(PassScratch& scratch) noexcept;
  void costRow(int y) noexcept;
  void passDown(PassScratch& scratch, bool withCosts) noexcept;
  void passUp(PassScratch& scratch, bool alone) noexcept;
  void matchOnePass(PassScratch& scratch) noexcept;
  void finishRow(int y, const uint16_t* sums) noexcept;
  void finishRows(int first, int end) noexcept;
  static void upJob(void* context) noexcept;
  static void finishJob(void* context) noexcept;

  std::vector<uint8_t> stepPenalties_;         // 4 planes x (rows + 1) x (cols + 2)
  std::vector<uint64_t> censusLeft_;           // rows x cols
  std::vector<uint64_t> censusRightReversed_;  // rows x (cols + stride)
  std::vector<uint64_t> censusScratch_;        // cols
  std::vector<uint8_t> costs_;                 // rows x cols x stride, kept volumes only
  std::vector<uint16_t> sums_;                 // rows x cols x stride, or one row
  std::vector<uint16_t> upSums_;               // the second thread's, two threads only
  std::vector<uint16_t> rowSums_;              // one row, for a match on one thread
  PassScratch scratch_[2];
  std::vector<uint16_t> leftBest_;      // rows x cols
  std::vector<uint16_t> leftSecond_;    // cols per thread
  std::vector<uint16_t> rightBest_;     // cols per thread
  std::vector<uint16_t> rightScratch_;  // (cols + stride) per thread
  LocalTexture texture_;
  DisparityRefinement refinement_;
  float* output_ = nullptr;
  bool sharing_ = false;  // the match in progress has a helper
  int lastThreads_ = 0;
};

DisparityMatcher::State::State(int rows, int cols, int disparities, const MatcherOptions& options)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kernels_(options.kernels != nullptr ? *options.kernels : selectedMatcherKernels(disparities)),
      stride_(roundUp(disparities, kernels_.lanes)),
      onePass_(options.onePass ||
               static_cast<std::size_t>(rows) * cols * roundUp(disparities, kernels_.lanes) > largestKeptVolume),
      threads_(onePass_ || options.threads == 0 ? 1 : std::clamp(options.threads, 1, 2)),
      rowVolume_(static_cast<std::size_t>(cols) * stride_),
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
      censusScratch_(cols),
      leftBest_(static_cast<std::size_t>(rows) * cols),
      leftSecond_(static_cast<std::size_t>(2) * cols),
      rightBest_(static_cast<std::size_t>(2) * cols),
      rightScratch_(static_cast<std::size_t>(4) * (cols + stride_)),
      texture_(rows, cols),
      refinement_(rows, cols, disparities) {
  if (onePass_) {
    sums_.resize(rowVolume_);
  } else {
    costs_.resize(rows * rowVolume_);
    sums_.resize(rows * rowVolume_);
    if (threads_ == 2) {
      upSums_.resize(rows * rowVolume_);
    }
    // A two-thread matcher too: it matches alone when no helper can be had.
    if (!keepSums_) {
      rowSums_.resize(rowVolume_);
    }
  }
  for (int t = 0; t < threads_; ++t) {
    PassScratch& scratch = scratch_[t];
    for (int b = 0; b < 2; ++b) {
      // cols + 2 pixels a plane: an all-zero pixel on either side.
      scratch.paths[b].resize(pathsFromRowBefore * (rowVolume_ + 2 * stride_));
      scratch.mins[b].resize(pathsFromRowBefore * static_cast<std::size_t>(cols + 2));
    }
    if (onePass_) {
      scratch.costRow.resize(rowVolume_);
    }
  }
}

void DisparityMatcher::State::censusRow(std::vector<uint8_t>& image, int y, uint64_t* out) noexcept {
  const uint8_t* rows[2 * censusRadiusY + 1];
  for (int i = 0; i <= 2 * censusRadiusY; ++i) {
    rows[i] = greyRow(image, std::clamp(y + i - censusRadiusY, 0, rows_ - 1));
  }
  kernels_.census(rows, cols_, out);
}

void DisparityMatcher::State::makeCensus() noexcept {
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
  const std::size_t reversedCols = cols_ + stride_;
  for (int y = 0; y < rows_; ++y) {
    censusRow(greyLeft_, y, censusLeft_.data() + y * static_cast<std::size_t>(cols_));
    censusRow(greyRight_, y, censusScratch_.data());
    uint64_t* reversed = censusRightReversed_.data() + y * reversedCols;
    std::reverse_copy(censusScratch_.begin(), censusScratch_.end(), reversed);
  }
}

void DisparityMatcher::State::startPass(PassScratch& scratch) noexcept {
  // All-zero previous paths start every path afresh on the first row.
  for (int b = 0; b < 2; ++b) {
    std::fill(scratch.paths[b].begin(), scratch.paths[b].end(), uint8_t{0});
    std::fill(scratch.mins[b].begin(), scratch.mins[b].end(), uint8_t{0});
  }
}

void DisparityMatcher::State::makeStepPenalties() noexcept {
  // Every step between neighbours is taken once going down and once going
  // up: its P2 is looked up here, once.
  for (int y = 0; y < rows_; ++y) {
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

RowAggregation DisparityMatcher::State::downRow(PassScratch& scratch, int y, const uint8_t* costs,
                                                uint16_t* sums) noexcept {
  const int now = y & 1;
  return {costs, downPenalties(y), scratch.paths[now ^ 1].data(), scratch.mins[now ^ 1].data(),
          scratch.paths[now].data(), scratch.mins[now].data(), cols_, stride_, leftToRight, true, nullptr, sums};
}

RowAggregation DisparityMatcher::State::upRow(PassScratch& scratch, int y, const uint16_t* addTo,
                                              uint16_t* sums) noexcept {
  const int now = y & 1;
  return {costsOf(y), upPenalties(y), scratch.paths[now ^ 1].data(), scratch.mins[now ^ 1].data(),
          scratch.paths[now].data(), scratch.mins[now].data(), cols_, stride_, rightToLeft, false, addTo, sums};
}

void DisparityMatcher::State::costRow(int y) noexcept {
  kernels_.cost(censusLeft_.data() + y * static_cast<std::size_t>(cols_),
                censusRightReversed_.data() + y * (static_cast<std::size_t>(cols_) + stride_), cols_, disparities_,
                stride_, costs_.data() + y * rowVolume_);
}

void DisparityMatcher::State::passDown(PassScratch& scratch, bool withCosts) noexcept {
  startPass(scratch);
  for (int y = 0; y < rows_; ++y) {
    if (withCosts) {
      // Still in the caches when the paths read them.
      costRow(y);
    }
    kernels_.row(downRow(scratch, y, costsOf(y), sumsOf(sums_, y)));
  }
}

void DisparityMatcher::State::passUp(PassScratch& scratch, bool alone) noexcept {
  startPass(scratch);
  for (int y = rows_ - 1; y >= 0; --y) {
    // Alone, the pass completes each row's sums and finishes the row; the
    // sums go to a row buffer unless the volume is to be kept.  Beside the
    // down pass, it fills a volume of its own.
    const uint16_t* addTo = alone ? sumsOf(sums_, y) : nullptr;
    uint16_t* rowSums = !alone ? sumsOf(upSums_, y) : keepSums_ ? sumsOf(sums_, y) : rowSums_.data();
    kernels_.row(upRow(scratch, y, addTo, rowSums));
    if (alone) {
      finishRow(y, rowSums);
    }
  }
}

void DisparityMatcher::State::matchOnePass(PassScratch& scratch) noexcept {
  const std::size_t reversedCols = cols_ + stride_;
  uint8_t* costs = scratch.costRow.data();
  uint16_t* sums = sums_.data();
  startPass(scratch);
  for (int y = 0; y < rows_; ++y) {
    kernels_.cost(censusLeft_.data() + y * static_cast<std::size_t>(cols_), censusRightReversed_.data() + y * reversedCols,
                  cols_, disparities_, stride_, costs);
    kernels_.row(downRow(scratch, y, costs, sums));
    kernels_.alongRow(costs, penalties_.small, stepPenaltyRow(fromLeftSteps, y) + 1, cols_, stride_, rightToLeft, sums,
                      true);
    finishRow(y, sums);
  }
}

void DisparityMatcher::State::finishRow(int y, const uint16_t* sums) noexcept {
  // Each thread finishes its own rows: the right winners are per row.
  const int thread = sharing_ && y >= rows_ / 2 ? 1 : 0;
  uint16_t* rightBest = rightBest_.data() + thread * static_cast<std::size_t>(cols_);
  uint16_t* leftSecond = leftSecond_.data() + thread * static_cast<std::size_t>(cols_);
  uint16_t* leftBest = leftBest_.data() + y * static_cast<std::size_t>(cols_);
  kernels_.best(sums, cols_, disparities_, stride_, leftBest, leftSecond, rightBest,
                rightScratch_.data() + thread * static_cast<std::size_t>(2 * (cols_ + stride_)));
  refinement_.checkRow(y, sums, stride_, leftBest, leftSecond, rightBest,
                       texture_.scaledVariances() + y * static_cast<std::size_t>(cols_),
                       output_ + y * static_cast<std::size_t>(cols_));
}

void DisparityMatcher::State::finishRows(int first, int end) noexcept {
  for (int y = first; y < end; ++y) {
    uint16_t* sums = sumsOf(sums_, y);
    kernels_.addSums(sums, sumsOf(upSums_, y), rowVolume_);
    finishRow(y, sums);
  }
}

void DisparityMatcher::State::upJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.passUp(state.scratch_[1], false);
}

void DisparityMatcher::State::finishJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.finishRows(state.rows_ / 2, state.rows_);
}

void DisparityMatcher::State::match(float* disparity, uint8_t* confidence) noexcept {
  output_ = disparity;
  makeCensus();
  makeStepPenalties();
  texture_.measure(greyRow(greyLeft_, 0), paddedCols_);
  if (onePass_) {
    lastThreads_ = 1;
    matchOnePass(scratch_[0]);
  } else {
    HelperPool::Lease helper;
    if (threads_ == 2) {
      helper = helpers_.lend();
    }
    sharing_ = static_cast<bool>(helper);
    lastThreads_ = sharing_ ? 2 : 1;
    if (sharing_) {
      // The up pass starts from the last row at once: every cost first.
      for (int y = 0; y < rows_; ++y) {
        costRow(y);
      }
      helper->start(upJob, this);
      passDown(scratch_[0], false);
      helper->finish();
      helper->start(finishJob, this);
      finishRows(0, rows_ / 2);
      helper->finish();
    } else {
      passDown(scratch_[0], true);
      passUp(scratch_[0], true);
    }
  }
  refinement_.fill(disparity, colourLeft_.data(), GreyViews{greyRow(greyLeft_, 0), greyRow(greyRight_, 0), paddedCols_});
  if (confidence != nullptr) {
    refinement_.writeConfidence(confidence);
  }
}

std::size_t DisparityMatcher::State::bufferBytes() const noexcept {
  std::size_t bytes = greyLeft_.size() + greyRight_.size() + costs_.size() + stepPenalties_.size() +
                      sizeof(uint64_t) * (censusLeft_.size() + censusRightReversed_.size() + censusScratch_.size()) +
                      sizeof(uint16_t) * (sums_.size() + upSums_.size() + rowSums_.size() + leftBest_.size() + leftSecond_.size() +
                                          rightBest_.size() +
                                          rightScratch_.size()) +
                      colourLeft_.size() + texture_.bufferBytes() + refinement_.bufferBytes();
  for (const PassScratch& scratch : scratch_) {
    bytes += scratch.paths[0].size() + scratch.paths[1].size() + scratch.mins[0].size() + scratch.mins[1].size() +
             scratch.costRow.size();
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
bool DisparityMatcher::onePass() const noexcept { return state_->onePass(); }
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
