#ifndef BRIMLET_BLOBS_BLOB_FINDER_H
#define BRIMLET_BLOBS_BLOB_FINDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blobs/blob_median.h"
#include "blobs/run_labelling.h"
#include "blobs/threshold_kernels.h"

namespace brimlet {

// Finds the regions of one colour range in planar HSV images of one size,
// in three steps so that a caller can hold each input only while a step
// reads it: threshold, label, medians.  Every buffer is allocated in the
// constructor (the worst case of the size); the steps allocate nothing.
class BlobFinder {
 public:
  // Per blob: area, top, left, bottom, right.
  static constexpr int intsPerBlob = 5;
  // Per blob: centre row, centre column (means of its pixels' rows and
  // columns, sum / area in double), median disparity.
  static constexpr int doublesPerBlob = 3;

  BlobFinder(int rows, int cols);

  // planes: hue, saturation and value planes of rows x cols each, one after the other.
  void threshold(const int32_t* planes, const HsvBounds& bounds) noexcept;

  // Labels the mask of the last threshold and keeps the largest `capacity`
  // regions of at least minimumArea pixels (blob_order.h); returns how many.
  // Their medians are NaN until medians() is called.
  int label(int minimumArea, int capacity) noexcept;

  // The median disparity of each kept blob's measured pixels (blob_median.h).
  void medians(const float* disparity, const int8_t* confidence) noexcept;

  // The kept blobs, intsPerBlob and doublesPerBlob values each.
  const int32_t* ints() const noexcept { return ints_.data(); }
  const double* doubles() const noexcept { return doubles_.data(); }

  int rows() const noexcept { return rows_; }
  int cols() const noexcept { return cols_; }
  std::size_t bytes() const noexcept;

 private:
  int rows_;
  int cols_;
  int kept_ = 0;
  std::vector<uint8_t> mask_;
  RunLabelling labelling_;
  BlobMedians medians_;
  std::vector<int32_t> order_;
  std::vector<double> median_;
  std::vector<int32_t> ints_;
  std::vector<double> doubles_;
};

}  // namespace brimlet

#endif
