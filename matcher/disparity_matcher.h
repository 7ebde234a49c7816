#ifndef BRIMLET_MATCHER_DISPARITY_MATCHER_H
#define BRIMLET_MATCHER_DISPARITY_MATCHER_H

// Dense disparity of the left view of a rectified pair, and which of its
// values were measured: census costs, semi-global aggregation along six
// paths (down the image: along the row from the left and from the three
// pixels above; up: along the row from the right and from below) in bands
// of rows, each with its paths started above and below it, then the checks that make a
// value measured (left-right, uniqueness, evidence of a horizontal shift or
// agreement with the fill, depth edges) with its
// confidence, sub-pixel refinement, the fill of everything else from the
// surface it belongs to, and a 3 x 3 median.  Bytes in, disparities out: no
// camera, stereo library or JNI type here.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brimlet {

struct MatcherKernels;
class HelperPool;

// Penalties of the semi-global aggregation for census costs of 0..62: a
// one-pixel step costs about a sixth of a full mismatch, a larger jump about
// two mismatches (as is usual for 9 x 7 census) between pixels of equal
// grey, and less across an intensity edge: halved where the two pixels
// differ by penaltyHalvingStep grey levels, never below the small step.
constexpr int smallStepPenalty = 10;
constexpr int largeStepPenalty = 120;
constexpr int penaltyHalvingStep = 16;

// nullptr when rows x cols with `disparities` is supported, else a static text
// saying why.  Every size from 1 x 1 to 960 x 1280 is supported, with 1 to 256
// disparities.
const char* unsupportedMatcherSize(int rows, int cols, int disparities) noexcept;

// How a matcher works; the defaults are what the library uses.  Tests and
// benchmarks pick a kernel set, a thread count or the bands.
struct MatcherOptions {
  const MatcherKernels* kernels = nullptr;  // nullptr: selectedMatcherKernels()
  int threads = 0;                          // 1 or 2; 0: 2
  int bandRows = 0;                         // rows per band (the last may have fewer); 0: from the size
  bool keepSums = false;                    // keep the summed volume for aggregatedCosts()
  HelperPool* helpers = nullptr;            // where a second thread comes from; nullptr: sharedHelperPool()
};

class DisparityMatcher {
 public:
  // Allocates every buffer once; throws std::bad_alloc only here.  A
  // matcher owns no thread: a two-thread match borrows a helper from the
  // pool for its duration.
  // Precondition: unsupportedMatcherSize(rows, cols, disparities) == nullptr.
  DisparityMatcher(int rows, int cols, int disparities);
  DisparityMatcher(int rows, int cols, int disparities, const MatcherOptions& options);
  ~DisparityMatcher();
  DisparityMatcher(const DisparityMatcher&) = delete;
  DisparityMatcher& operator=(const DisparityMatcher&) = delete;

  int rows() const noexcept;
  int cols() const noexcept;
  int disparities() const noexcept;
  // 1 or 2: the threads a match uses when a helper can be had.
  int threads() const noexcept;
  // The threads the last match ran on: 2 with a helper, 1 alone (a
  // one-thread matcher, or no helper could be started), 0 before the first.
  // The disparities are the same either way.
  int threadsOfLastMatch() const noexcept;
  // The bands of rows matched each on its own: two (one for a single row),
  // more where a band's kept path would pass 24 MB.
  int bands() const noexcept;
  // The census margin of the last match (see CensusRow), 0 before the
  // first: about 2.5 times the sensor noise of its noisier view, at most
  // mostCensusMargin.
  int censusMargin() const noexcept;
  const char* kernelName() const noexcept;
  // Bytes held by the matcher's buffers.
  std::size_t bufferBytes() const noexcept;
  // After a match with options.keepSums: the summed
  // path costs of every path, rows x cols x costStride() uint16, disparity d of pixel (y, x) at
  // (y * cols + x) * costStride() + d.  For tests of the aggregation.
  const uint16_t* aggregatedCosts() const noexcept;
  int costStride() const noexcept;

  // Packed pixels, 4 bytes each (byte 0 blue, 1 green, 2 red, 3 not read),
  // pixel (y, x) at byte (y * cols + x) * 4.  Writes rows * cols floats: the
  // disparity of the left view in pixels (left column minus right column),
  // NaN where there is no reliable match.  Unless confidence is nullptr it
  // gets rows * cols bytes: 0 where the disparity was not measured (filled
  // in from around, or NaN), 1..100 where it was, higher meaning more
  // reliable.  Allocates nothing once the pool has a helper for it (only a
  // two-thread match finding none idle starts one); thread-safe only across
  // different matchers.
  void matchPacked(const unsigned char* left, const unsigned char* right, float* disparity,
                   uint8_t* confidence = nullptr) noexcept;
  // Planar RGB, 3 x rows x cols int32 (plane 0 red, 1 green, 2 blue).
  // Values below 0 count as 0 and values above 255 as 255.
  void matchPlanar(const int32_t* leftRgb, const int32_t* rightRgb, float* disparity,
                   uint8_t* confidence = nullptr) noexcept;

  // matchPlanar in steps, for a caller that can lend its images only
  // briefly (a JVM's pinned arrays): loadPlanar copies one planar view into
  // the matcher's own buffer, matchLoaded matches the views loaded last and
  // reads nothing of the caller's.  loadPlanar allocates nothing.
  enum class View { left, right };
  void loadPlanar(View view, const int32_t* rgb) noexcept;
  void matchLoaded(float* disparity, uint8_t* confidence = nullptr) noexcept;

 private:
  // Everything a match works on, behind this class's stable surface.
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace brimlet

#endif
