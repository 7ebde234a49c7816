/*
 * Finds each kept region's median disparity by bucketing. slot_ maps region numbers to kept
 * places. A first pass over the runs counts measured pixels per region, and the counts become
 * starting places in offset_. A second pass copies the disparities into values_ region after
 * region, and nth_element picks the middle of each segment. slot_ is set back to all -1 at the
 * end, so the next call sees only its own kept regions.
 */
#include "blobs/blob_median.h"

#include <algorithm>
#include <limits>

namespace brimlet {

namespace {

// disparity > 0 drops zero, negatives and NaN; <= max drops +infinity.
bool measured(float disparity, const int8_t* confidence, std::size_t i) noexcept {
  // NaN fails both comparisons.
  return disparity > 0.0f && disparity <= std::numeric_limits<float>::max() &&
         (confidence == nullptr || confidence[i] > 0);
}

}  // namespace

BlobMedians::BlobMedians(int rows, int cols, int maxRegions)
    : cols_(cols),
      values_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)),
      slot_(static_cast<std::size_t>(maxRegions), -1),
      offset_(static_cast<std::size_t>(maxRegions) + 1) {}

std::size_t BlobMedians::bytes() const noexcept {
  return sizeof(float) * values_.size() + sizeof(int32_t) * (slot_.size() + offset_.size());
}

void BlobMedians::medians(const RunLabelling& labelling, const int32_t* order, int kept,
                          const float* disparity, const int8_t* confidence, double* median) noexcept {
  for (int k = 0; k < kept; ++k) {
    slot_[order[k]] = k;
    offset_[k] = 0;
  }
  const MaskRun* runs = labelling.runs();
  const int32_t* regionOfRun = labelling.regionOfRun();
  const int runCount = labelling.runCount();
  // Count the measured pixels of each kept region, then place the values
  // region after region.
  for (int pass = 0; pass < 2; ++pass) {
    for (int run = 0; run < runCount; ++run) {
      const int32_t k = slot_[regionOfRun[run]];
      if (k < 0) {
        continue;
      }
      const std::size_t rowStart = static_cast<std::size_t>(runs[run].row) * static_cast<std::size_t>(cols_);
      int32_t& next = offset_[k];
      for (std::size_t i = rowStart + runs[run].start; i <= rowStart + runs[run].end; ++i) {
        if (measured(disparity[i], confidence, i)) {
          if (pass == 1) {
            values_[next] = disparity[i];
          }
          // next is a count in pass 0 and a write place in pass 1; both passes visit the same
          // pixels in the same order, so they agree.
          ++next;
        }
      }
    }
    if (pass == 0) {
      // Counts to starting places.
      int32_t start = 0;
      // Example: counts 3, 0, 2 become starts 0, 3, 3 with offset_[3] = 5; after pass 1 they read
      // 3, 3, 5.
      for (int k = 0; k < kept; ++k) {
        const int32_t count = offset_[k];
        offset_[k] = start;
        start += count;
      }
      offset_[kept] = start;
    }
  }
  // Now offset_[k] is where region k's values end, and the start of k + 1.
  int32_t begin = 0;
  for (int k = 0; k < kept; ++k) {
    const int32_t end = offset_[k];
    const int32_t n = end - begin;
    float* first = values_.data() + begin;
    if (n == 0) {
      median[k] = std::numeric_limits<double>::quiet_NaN();
    } else {
      float* middle = first + n / 2;
      std::nth_element(first, middle, first + n);
      // Example: values 4, 1, 3, 2 give n = 4, with middle holding 3 and lower 2, so the median is
      // 2.5.
      if (n % 2 == 1) {
        median[k] = *middle;
      } else {
        // The lower middle value is the largest of those before it.
        const float lower = *std::max_element(first, middle);
        median[k] = (static_cast<double>(lower) + static_cast<double>(*middle)) / 2.0;
      }
    }
    begin = end;
  }
  for (int k = 0; k < kept; ++k) {
    slot_[order[k]] = -1;
  }
}

}  // namespace brimlet
