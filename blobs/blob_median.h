#ifndef BRIMLET_BLOBS_BLOB_MEDIAN_H
#define BRIMLET_BLOBS_BLOB_MEDIAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blobs/run_labelling.h"

namespace brimlet {

// The median disparity of the measured pixels of each reported region.  A
// pixel is measured where its disparity is finite and above 0 and, when
// confidences are given, its confidence (a signed byte) is above 0.  The
// median of an even count is the mean of the two middle values, (a + b) / 2
// computed in double; NaN when no pixel of the region is measured.  Holds
// its buffers (one float per pixel, a few ints per region) from
// construction on, so medians allocates nothing.
class BlobMedians {
 public:
  BlobMedians(int rows, int cols, int maxRegions);

  // For the `kept` regions named in order (RunLabelling's numbers), writes
  // median[k] of region order[k].  disparity has one float per pixel of
  // the labelled mask, confidence (may be null) one byte.
  void medians(const RunLabelling& labelling, const int32_t* order, int kept,
               const float* disparity, const int8_t* confidence, double* median) noexcept;

  std::size_t bytes() const noexcept;

 private:
  int cols_;
  std::vector<float> values_;      // the measured disparities, region after region
  std::vector<int32_t> slot_;      // per region: its place in order, or -1
  std::vector<int32_t> offset_;    // per kept region: where its values start, then the next free place
};

}  // namespace brimlet

#endif
