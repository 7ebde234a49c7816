#ifndef BRIMLET_MATCHER_DISPARITY_MATCHER_H
#define BRIMLET_MATCHER_DISPARITY_MATCHER_H

// Dense disparity of the left view of a rectified pair: census costs,
// semi-global aggregation along eight paths (five in one pass for volumes too
// big to keep), a left-right check, sub-pixel refinement and occlusion
// filling from the background side.  Bytes in, disparities out: no camera,
// stereo library or JNI type here.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brimlet {

struct MatcherKernels;

// Penalties of the semi-global aggregation for census costs of 0..62: a
// one-pixel step costs about a sixth of a full mismatch, a larger jump about
// two mismatches (as is usual for 9 x 7 census).
constexpr int smallStepPenalty = 10;
constexpr int largeStepPenalty = 120;

// nullptr when rows x cols with `disparities` is supported, else a static text
// saying why.  Every size from 1 x 1 to 960 x 1280 is supported, with 1 to 256
// disparities.
const char* unsupportedMatcherSize(int rows, int cols, int disparities) noexcept;

// How a matcher works; the defaults are what the library uses.  Tests and
// benchmarks pick a kernel set, a thread count or the one-pass path set.
struct MatcherOptions {
  const MatcherKernels* kernels = nullptr;  // nullptr: selectedMatcherKernels()
  int threads = 0;                          // 1 or 2; 0: 2 where it pays
  bool onePass = false;                     // force the five-path single pass
};

class DisparityMatcher {
 public:
  // Allocates every buffer (and starts the helper thread, if any) once;
  // throws std::bad_alloc (or std::system_error) only here.
  // Precondition: unsupportedMatcherSize(rows, cols, disparities) == nullptr.
  DisparityMatcher(int rows, int cols, int disparities);
  DisparityMatcher(int rows, int cols, int disparities, const MatcherOptions& options);
  ~DisparityMatcher();
  DisparityMatcher(const DisparityMatcher&) = delete;
  DisparityMatcher& operator=(const DisparityMatcher&) = delete;

  int rows() const noexcept;
  int cols() const noexcept;
  int disparities() const noexcept;
  int threads() const noexcept;
  bool onePass() const noexcept;
  const char* kernelName() const noexcept;
  // Bytes held by the matcher's buffers.
  std::size_t bufferBytes() const noexcept;
  // After a match with the kept volume (not onePass()): the summed path
  // costs, rows x cols x costStride() uint16, disparity d of pixel (y, x) at
  // (y * cols + x) * costStride() + d.  For tests of the aggregation.
  const uint16_t* aggregatedCosts() const noexcept;
  int costStride() const noexcept;

  // Packed pixels, 4 bytes each (byte 0 blue, 1 green, 2 red, 3 not read),
  // pixel (y, x) at byte (y * cols + x) * 4.  Writes rows * cols floats: the
  // disparity of the left view in pixels (left column minus right column),
  // NaN where there is no reliable match.  Allocates nothing; thread-safe
  // only across different matchers.
  void matchPacked(const unsigned char* left, const unsigned char* right, float* disparity) noexcept;
  // Planar RGB, 3 x rows x cols int32 (plane 0 red, 1 green, 2 blue).
  // Values below 0 count as 0 and values above 255 as 255.
  void matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity) noexcept;

  class State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace brimlet

#endif
