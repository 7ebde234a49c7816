#include "blobs/run_labelling.h"

#include <algorithm>
#include <cstring>

namespace brimlet {

namespace {

constexpr uint64_t allZero = 0;
constexpr uint64_t allOne = 0x0101010101010101ull;

uint64_t eightBytes(const uint8_t* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

RunLabelling::RunLabelling(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      // At most one run per two columns (runs are separated by a gap), and
      // at most one region per two rows and two columns (8-connectivity).
      runs_(static_cast<std::size_t>(rows) * static_cast<std::size_t>((cols + 1) / 2)),
      rowFirstRun_(static_cast<std::size_t>(rows) + 1),
      parent_(runs_.size()),
      region_(runs_.size()),
      stats_(static_cast<std::size_t>((rows + 1) / 2) * static_cast<std::size_t>((cols + 1) / 2)) {}

std::size_t RunLabelling::bytes() const noexcept {
  return sizeof(MaskRun) * runs_.size() + sizeof(int32_t) * (rowFirstRun_.size() + parent_.size() + region_.size()) +
         sizeof(RegionStats) * stats_.size();
}

void RunLabelling::findRuns(const uint8_t* mask) noexcept {
  // Mask bytes are 0 or 1 (the threshold writes nothing else); eight at a
  // time skip the long stretches inside and outside regions.
  int32_t count = 0;
  for (int row = 0; row < rows_; ++row) {
    rowFirstRun_[row] = count;
    const uint8_t* line = mask + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_);
    int col = 0;
    while (col < cols_) {
      while (col + 8 <= cols_ && eightBytes(line + col) == allZero) {
        col += 8;
      }
      while (col < cols_ && line[col] == 0) {
        ++col;
      }
      if (col == cols_) {
        break;
      }
      const int start = col;
      while (col + 8 <= cols_ && eightBytes(line + col) == allOne) {
        col += 8;
      }
      while (col < cols_ && line[col] != 0) {
        ++col;
      }
      runs_[count] = MaskRun{row, start, col - 1};
      parent_[count] = count;
      ++count;
    }
  }
  rowFirstRun_[rows_] = count;
  runCount_ = count;
}

int32_t RunLabelling::root(int32_t run) noexcept {
  // Path halving.
  while (parent_[run] != run) {
    parent_[run] = parent_[parent_[run]];
    run = parent_[run];
  }
  return run;
}

void RunLabelling::joinRuns() noexcept {
  for (int row = 1; row < rows_; ++row) {
    int32_t above = rowFirstRun_[row - 1];
    const int32_t aboveEnd = rowFirstRun_[row];
    for (int32_t run = rowFirstRun_[row]; run < rowFirstRun_[row + 1]; ++run) {
      const MaskRun& current = runs_[run];
      // Runs above that end left of this one's left diagonal touch neither
      // it nor any later run of this row.
      while (above < aboveEnd && runs_[above].end < current.start - 1) {
        ++above;
      }
      for (int32_t other = above; other < aboveEnd && runs_[other].start <= current.end + 1; ++other) {
        const int32_t a = root(run);
        const int32_t b = root(other);
        // The smaller index stays the root: the region's first run.
        if (a < b) {
          parent_[b] = a;
        } else if (b < a) {
          parent_[a] = b;
        }
      }
    }
  }
}

int RunLabelling::numberRegions() noexcept {
  int regions = 0;
  for (int32_t run = 0; run < runCount_; ++run) {
    const MaskRun& r = runs_[run];
    const int32_t first = root(run);
    int32_t id;
    if (first == run) {
      // A region's root is its first run in raster order: its number
      // follows the raster order of first pixels.
      id = regions++;
      stats_[id] = RegionStats{0, 0, 0, r.row, r.start, r.row, r.end, r.row * cols_ + r.start};
    } else {
      id = region_[first];
    }
    region_[run] = id;
    RegionStats& s = stats_[id];
    const int32_t length = r.end - r.start + 1;
    s.area += length;
    s.sumRow += static_cast<int64_t>(r.row) * length;
    // start + ... + end; (start + end) * length is always even.
    s.sumCol += (static_cast<int64_t>(r.start) + r.end) * length / 2;
    s.left = std::min(s.left, r.start);
    s.right = std::max(s.right, r.end);
    s.bottom = r.row;
  }
  return regions;
}

int RunLabelling::label(const uint8_t* mask) noexcept {
  findRuns(mask);
  joinRuns();
  return numberRegions();
}

}  // namespace brimlet
