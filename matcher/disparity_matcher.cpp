#include "matcher/disparity_matcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "matcher/disparity_refinement.h"
#include "matcher/helper_thread.h"
#include "matcher/matcher_kernels.h"

namespace brimlet {

namespace {

constexpr int maxRows = 960;
constexpr int maxCols = 1280;
constexpr int maxDisparities = 256;

static_assert(62 + largeStepPenalty < impossibleCost, "paths must stay below the impossible cost");

// Keeping the cost and sum volumes costs 3 bytes per disparity evaluation;
// past this many evaluations (48 MB) one pass of five paths is used instead.
constexpr std::size_t largestKeptVolume = std::size_t{16} << 20;

// Below this many evaluations a second thread costs more than it saves.
constexpr std::size_t smallestSharedVolume = std::size_t{1} << 20;

int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

uint8_t grey(int red, int green, int blue) noexcept {
  return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

int clampByte(int32_t value) noexcept { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

const char* unsupportedMatcherSize(int rows, int cols, int disparities) noexcept {
  if (rows < 1 || rows > maxRows) {
    return "rows must be from 1 to 960";
  }
  if (cols < 1 || cols > maxCols) {
    return "cols must be from 1 to 1280";
  }
  if (disparities < 1 || disparities > maxDisparities) {
    return "disparities must be from 1 to 256";
  }
  return nullptr;
}

class DisparityMatcher::State {
 public:
  State(int rows, int cols, int disparities, const MatcherOptions& options);

  void match(float* disparity) noexcept;
  std::size_t bufferBytes() const noexcept;
  const uint16_t* aggregatedCosts() const noexcept { return sums_.data(); }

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

  int paddedCols_;
  std::vector<uint8_t> greyLeft_;
  std::vector<uint8_t> greyRight_;

 private:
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
  void passDown(PassScratch& scratch) noexcept;
  void passUp(PassScratch& scratch, std::vector<uint16_t>& sums, bool finishRows) noexcept;
  void matchOnePass(PassScratch& scratch) noexcept;
  void finishRow(int y, const uint16_t* sums) noexcept;
  void finishRows(int first, int end) noexcept;
  static void upJob(void* context) noexcept;
  static void finishJob(void* context) noexcept;

  std::vector<uint64_t> censusLeft_;           // rows x cols
  std::vector<uint64_t> censusRightReversed_;  // rows x (cols + stride)
  std::vector<uint64_t> censusScratch_;        // cols
  std::vector<uint8_t> costs_;                 // rows x cols x stride, kept volumes only
  std::vector<uint16_t> sums_;                 // rows x cols x stride, or one row
  std::vector<uint16_t> upSums_;               // the second thread's, two threads only
  PassScratch scratch_[2];
  std::vector<uint16_t> leftBest_;     // rows x cols
  std::vector<uint16_t> rightBest_;    // cols per thread
  std::vector<uint16_t> rightScratch_;  // (cols + stride) per thread
  DisparityRefinement refinement_;
  float* output_ = nullptr;
  std::unique_ptr<HelperThread> helper_;
};

DisparityMatcher::State::State(int rows, int cols, int disparities, const MatcherOptions& options)
    : rows_(rows),
      cols_(cols),
      disparities_(disparities),
      kernels_(options.kernels != nullptr ? *options.kernels : selectedMatcherKernels(disparities)),
      stride_(roundUp(disparities, kernels_.lanes)),
      onePass_(options.onePass ||
               static_cast<std::size_t>(rows) * cols * roundUp(disparities, kernels_.lanes) > largestKeptVolume),
      threads_(onePass_ ? 1
               : options.threads == 0
                   ? (static_cast<std::size_t>(rows) * cols * disparities >= smallestSharedVolume &&
                              std::thread::hardware_concurrency() >= 2
                          ? 2
                          : 1)
                   : std::clamp(options.threads, 1, 2)),
      rowVolume_(static_cast<std::size_t>(cols) * stride_),
      paddedCols_(cols + 2 * censusRadiusX),
      greyLeft_(static_cast<std::size_t>(rows) * paddedCols_),
      greyRight_(static_cast<std::size_t>(rows) * paddedCols_),
      censusLeft_(static_cast<std::size_t>(rows) * cols),
      censusRightReversed_(static_cast<std::size_t>(rows) * (cols + stride_)),
      censusScratch_(cols),
      leftBest_(static_cast<std::size_t>(rows) * cols),
      rightBest_(static_cast<std::size_t>(2) * cols),
      rightScratch_(static_cast<std::size_t>(4) * (cols + stride_)),
      refinement_(rows, cols, disparities) {
  if (onePass_) {
    sums_.resize(rowVolume_);
  } else {
    costs_.resize(rows * rowVolume_);
    sums_.resize(rows * rowVolume_);
    if (threads_ == 2) {
      upSums_.resize(rows * rowVolume_);
    }
  }
  for (int t = 0; t < threads_; ++t) {
    PassScratch& scratch = scratch_[t];
    for (int b = 0; b < 2; ++b) {
      scratch.paths[b].resize(3 * rowVolume_);
      scratch.mins[b].resize(3 * static_cast<std::size_t>(cols));
    }
    if (onePass_) {
      scratch.costRow.resize(rowVolume_);
    }
  }
  if (threads_ == 2) {
    helper_ = std::make_unique<HelperThread>();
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

void DisparityMatcher::State::passDown(PassScratch& scratch) noexcept {
  for (int y = 0; y < rows_; ++y) {
    const int now = y & 1;
    uint16_t* sums = sumsOf(sums_, y);
    kernels_.fromRow(costsOf(y), scratch.paths[now ^ 1].data(), scratch.mins[now ^ 1].data(),
                     scratch.paths[now].data(), scratch.mins[now].data(), cols_, stride_, smallStepPenalty,
                     largeStepPenalty, y == 0, sums, false);
    kernels_.alongRow(costsOf(y), cols_, stride_, 1, smallStepPenalty, largeStepPenalty, sums,
                      true);
  }
}

void DisparityMatcher::State::passUp(PassScratch& scratch, std::vector<uint16_t>& sums, bool finishRows) noexcept {
  const bool add = &sums == &sums_;
  for (int y = rows_ - 1; y >= 0; --y) {
    const int now = y & 1;
    uint16_t* rowSums = sumsOf(sums, y);
    kernels_.fromRow(costsOf(y), scratch.paths[now ^ 1].data(), scratch.mins[now ^ 1].data(),
                     scratch.paths[now].data(), scratch.mins[now].data(), cols_, stride_, smallStepPenalty,
                     largeStepPenalty, y == rows_ - 1, rowSums, add);
    kernels_.alongRow(costsOf(y), cols_, stride_, -1, smallStepPenalty, largeStepPenalty, rowSums,
                      true);
    if (finishRows) {
      finishRow(y, rowSums);
    }
  }
}

void DisparityMatcher::State::matchOnePass(PassScratch& scratch) noexcept {
  const std::size_t reversedCols = cols_ + stride_;
  uint8_t* costs = scratch.costRow.data();
  uint16_t* sums = sums_.data();
  for (int y = 0; y < rows_; ++y) {
    kernels_.cost(censusLeft_.data() + y * static_cast<std::size_t>(cols_), censusRightReversed_.data() + y * reversedCols,
                  cols_, disparities_, stride_, costs);
    const int now = y & 1;
    kernels_.fromRow(costs, scratch.paths[now ^ 1].data(), scratch.mins[now ^ 1].data(), scratch.paths[now].data(),
                     scratch.mins[now].data(), cols_, stride_, smallStepPenalty, largeStepPenalty, y == 0, sums, false);
    kernels_.alongRow(costs, cols_, stride_, 1, smallStepPenalty, largeStepPenalty, sums, true);
    kernels_.alongRow(costs, cols_, stride_, -1, smallStepPenalty, largeStepPenalty, sums,
                      true);
    finishRow(y, sums);
  }
}

void DisparityMatcher::State::finishRow(int y, const uint16_t* sums) noexcept {
  // Each thread finishes its own rows: the right winners are per row.
  const int thread = helper_ != nullptr && y >= rows_ / 2 ? 1 : 0;
  uint16_t* rightBest = rightBest_.data() + thread * static_cast<std::size_t>(cols_);
  uint16_t* leftBest = leftBest_.data() + y * static_cast<std::size_t>(cols_);
  kernels_.best(sums, cols_, disparities_, stride_, leftBest, rightBest,
                rightScratch_.data() + thread * static_cast<std::size_t>(2 * (cols_ + stride_)));
  refinement_.checkRow(y, sums, stride_, leftBest, rightBest, output_ + y * static_cast<std::size_t>(cols_));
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
  state.passUp(state.scratch_[1], state.upSums_, false);
}

void DisparityMatcher::State::finishJob(void* context) noexcept {
  State& state = *static_cast<State*>(context);
  state.finishRows(state.rows_ / 2, state.rows_);
}

void DisparityMatcher::State::match(float* disparity) noexcept {
  output_ = disparity;
  makeCensus();
  if (onePass_) {
    matchOnePass(scratch_[0]);
  } else {
    const std::size_t reversedCols = cols_ + stride_;
    for (int y = 0; y < rows_; ++y) {
      kernels_.cost(censusLeft_.data() + y * static_cast<std::size_t>(cols_),
                    censusRightReversed_.data() + y * reversedCols, cols_, disparities_, stride_,
                    costs_.data() + y * rowVolume_);
    }
    if (helper_ != nullptr) {
      helper_->start(upJob, this);
      passDown(scratch_[0]);
      helper_->finish();
      helper_->start(finishJob, this);
      finishRows(0, rows_ / 2);
      helper_->finish();
    } else {
      passDown(scratch_[0]);
      passUp(scratch_[0], sums_, true);
    }
  }
  refinement_.fill(disparity);
}

std::size_t DisparityMatcher::State::bufferBytes() const noexcept {
  std::size_t bytes = greyLeft_.size() + greyRight_.size() + costs_.size() +
                      sizeof(uint64_t) * (censusLeft_.size() + censusRightReversed_.size() + censusScratch_.size()) +
                      sizeof(uint16_t) * (sums_.size() + upSums_.size() + leftBest_.size() + rightBest_.size() +
                                          rightScratch_.size()) +
                      refinement_.bufferBytes();
  for (const PassScratch& scratch : scratch_) {
    bytes += scratch.paths[0].size() + scratch.paths[1].size() + scratch.mins[0].size() + scratch.mins[1].size() +
             scratch.costRow.size();
  }
  return bytes;
}

DisparityMatcher::DisparityMatcher(int rows, int cols, int disparities)
    : DisparityMatcher(rows, cols, disparities, MatcherOptions{}) {}

DisparityMatcher::DisparityMatcher(int rows, int cols, int disparities, const MatcherOptions& options)
    : state_(std::make_unique<State>(rows, cols, disparities, options)) {}

DisparityMatcher::~DisparityMatcher() = default;

int DisparityMatcher::rows() const noexcept { return state_->rows_; }
int DisparityMatcher::cols() const noexcept { return state_->cols_; }
int DisparityMatcher::disparities() const noexcept { return state_->disparities_; }
int DisparityMatcher::threads() const noexcept { return state_->threads_; }
bool DisparityMatcher::onePass() const noexcept { return state_->onePass_; }
const char* DisparityMatcher::kernelName() const noexcept { return state_->kernels_.name; }

std::size_t DisparityMatcher::bufferBytes() const noexcept { return state_->bufferBytes(); }

const uint16_t* DisparityMatcher::aggregatedCosts() const noexcept {
  return state_->onePass_ ? nullptr : state_->aggregatedCosts();
}

int DisparityMatcher::costStride() const noexcept { return state_->stride_; }

void DisparityMatcher::matchPacked(const unsigned char* left, const unsigned char* right, float* disparity) noexcept {
  State& state = *state_;
  for (int y = 0; y < state.rows_; ++y) {
    uint8_t* leftGrey = state.greyRow(state.greyLeft_, y);
    uint8_t* rightGrey = state.greyRow(state.greyRight_, y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * state.cols_ * 4;
    for (int x = 0; x < state.cols_; ++x) {
      const unsigned char* l = left + rowStart + 4 * x;
      const unsigned char* r = right + rowStart + 4 * x;
      leftGrey[x] = grey(l[2], l[1], l[0]);
      rightGrey[x] = grey(r[2], r[1], r[0]);
    }
  }
  state.match(disparity);
}

void DisparityMatcher::matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity) noexcept {
  State& state = *state_;
  const std::size_t plane = static_cast<std::size_t>(state.rows_) * state.cols_;
  for (int y = 0; y < state.rows_; ++y) {
    uint8_t* leftGrey = state.greyRow(state.greyLeft_, y);
    uint8_t* rightGrey = state.greyRow(state.greyRight_, y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * state.cols_;
    for (int x = 0; x < state.cols_; ++x) {
      const std::size_t i = rowStart + x;
      leftGrey[x] = grey(clampByte(leftRgb[i]), clampByte(leftRgb[plane + i]), clampByte(leftRgb[2 * plane + i]));
      rightGrey[x] = grey(clampByte(rightRgb[i]), clampByte(rightRgb[plane + i]), clampByte(rightRgb[2 * plane + i]));
    }
  }
  state.match(disparity);
}

}  // namespace brimlet
