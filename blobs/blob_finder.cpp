/*
 * Finds blobs in three steps over buffers sized once: threshold writes mask_ from the HSV planes;
 * label splits mask_ into regions, keeps and orders some with orderBlobs and fills their ints_ and
 * doubles_ rows; medians fills each kept blob's third double. Each step reads what the one before
 * left (mask_, then labelling_, order_ and kept_), so calls go threshold, label, medians.
 */
#include "blobs/blob_finder.h"

#include <limits>

#include "blobs/blob_order.h"

namespace brimlet {

// medians_ and order_ take their size from labelling_.maxRegions(), and median_, ints_ and
// doubles_ from order_.size(); this holds only because labelling_ and order_ are declared before
// the members that use them.
BlobFinder::BlobFinder(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      mask_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)),
      labelling_(rows, cols),
      medians_(rows, cols, labelling_.maxRegions()),
      order_(static_cast<std::size_t>(labelling_.maxRegions())),
      median_(order_.size()),
      ints_(intsPerBlob * order_.size()),
      doubles_(doublesPerBlob * order_.size()) {}

std::size_t BlobFinder::bytes() const noexcept {
  return sizeof(BlobFinder) + mask_.size() + labelling_.bytes() + medians_.bytes() +
         sizeof(int32_t) * (order_.size() + ints_.size()) + sizeof(double) * (median_.size() + doubles_.size());
}

void BlobFinder::threshold(const int32_t* planes, const HsvBounds& bounds) noexcept {
  const std::size_t pixels = mask_.size();
  thresholdHsv(planes, planes + pixels, planes + 2 * pixels, pixels, bounds, mask_.data());
}

int BlobFinder::label(int minimumArea, int capacity) noexcept {
  const int regionCount = labelling_.label(mask_.data());
  kept_ = orderBlobs(labelling_.regions(), regionCount, minimumArea, capacity, order_.data());
  const RegionStats* regions = labelling_.regions();
  for (int k = 0; k < kept_; ++k) {
    const RegionStats& r = regions[order_[k]];
    int32_t* i = ints_.data() + intsPerBlob * k;
    i[0] = r.area;
    i[1] = r.top;
    i[2] = r.left;
    i[3] = r.bottom;
    i[4] = r.right;
    double* d = doubles_.data() + doublesPerBlob * k;
    // Example: one run on row 3, columns 2..4 gives area 3, sumRow 9 and sumCol 9, so the centre
    // is (3.0, 3.0).
    d[0] = static_cast<double>(r.sumRow) / r.area;
    d[1] = static_cast<double>(r.sumCol) / r.area;
    d[2] = std::numeric_limits<double>::quiet_NaN();
  }
  return kept_;
}

void BlobFinder::medians(const float* disparity, const int8_t* confidence) noexcept {
  medians_.medians(labelling_, order_.data(), kept_, disparity, confidence, median_.data());
  for (int k = 0; k < kept_; ++k) {
    doubles_[doublesPerBlob * k + 2] = median_[k];
  }
}

}  // namespace brimlet
