#ifndef BRIMLET_BLOBS_RUN_LABELLING_H
#define BRIMLET_BLOBS_RUN_LABELLING_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimlet {

// A horizontal run of set mask pixels: columns start..end (inclusive) of one row.
struct MaskRun {
  int32_t row;
  int32_t start;
  int32_t end;
};

// What the labelling knows of one region.
struct RegionStats {
  int64_t sumRow;   // of its pixels' rows
  int64_t sumCol;   // of its pixels' columns
  int32_t area;     // pixels
  int32_t top, left, bottom, right;  // inclusive bounding box
  int32_t first;    // raster index (row * cols + col) of its first pixel
};

// The 8-connected regions of a rows x cols mask, found over runs: each row
// is cut into runs of set pixels, a run is joined (union-find) with every
// run of the row above that touches it or one of its diagonal neighbours,
// and the regions are numbered in the raster order of their first pixels.
// Holds the buffers of the worst case (a checkerboard) from construction
// on, so label allocates nothing.
class RunLabelling {
 public:
  RunLabelling(int rows, int cols);

  // Labels mask (rows x cols bytes, non-zero = set); returns the number of
  // regions.  Afterwards runs() holds runCount() runs in raster order,
  // regionOfRun() the region of each, and regions() the regions in the
  // order of their first pixels.
  int label(const uint8_t* mask) noexcept;

  int runCount() const noexcept { return runCount_; }
  const MaskRun* runs() const noexcept { return runs_.data(); }
  const int32_t* regionOfRun() const noexcept { return region_.data(); }
  const RegionStats* regions() const noexcept { return stats_.data(); }

  // The most regions a mask of this size can have.
  int maxRegions() const noexcept { return static_cast<int>(stats_.size()); }
  std::size_t bytes() const noexcept;

 private:
  void findRuns(const uint8_t* mask) noexcept;
  void joinRuns() noexcept;
  int numberRegions() noexcept;
  int32_t root(int32_t run) noexcept;

  int rows_;
  int cols_;
  int runCount_ = 0;
  std::vector<MaskRun> runs_;
  std::vector<int32_t> rowFirstRun_;  // rows + 1 entries: the runs of row r are rowFirstRun_[r] .. [r + 1] - 1
  std::vector<int32_t> parent_;       // union-find over runs; a root is its region's first run
  std::vector<int32_t> region_;
  std::vector<RegionStats> stats_;
};

}  // namespace brimlet

#endif
