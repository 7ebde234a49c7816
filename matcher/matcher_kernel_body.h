#ifndef BRIMLET_MATCHER_MATCHER_KERNEL_BODY_H
#define BRIMLET_MATCHER_MATCHER_KERNEL_BODY_H

// The one body of every vector matcher kernel, written over a small traits
// type per instruction set.  Include it only from a kernel source, which
// defines its traits type and builds its MatcherKernels with
// matcherKernelsWith<Isa>, compiled with its instruction set's flags.  As in
// channels/fill_kernel_body.h, everything is in an unnamed namespace so that
// no copy built with wider instructions can be merged into code run
// elsewhere, and the body calls no inline function of another header but
// its traits', which are in an unnamed namespace too.
//
// What a traits type Isa must provide (all static, all inline):
//
//   lanes                 constexpr int: uint8 lanes of a Bytes vector (16,
//                         32 or 64); Words has lanes / 2 uint16 lanes
//   Bytes, Words          the two vector types
//   load(p), store(p, v)  lanes bytes at p, any alignment
//   splat(x)              x in every byte lane
//   addSat(a, b)          lane-wise unsigned saturating a + b
//   sub(a, b)             lane-wise a - b (a >= b)
//   min(a, b)             lane-wise unsigned minimum
//   minAcross(v)          the least lane
//   minSplat(v)           the least lane in every lane
//   sumAcross(v)          the sum of all lanes
//   withLower(v, below)   lane i gets v[i - 1], lane 0 below[lanes - 1]
//   withUpper(v, above)   lane i gets v[i + 1], the last lane above[0]
//   fillFrom(v, n, x)     lanes n.. set to x (0 <= n <= lanes)
//   censusCosts(r, l)     lane i: popcount(l ^ r[i]) for lanes uint64 at r
//   addWidened(s, v, add) s[0 .. lanes) = (add ? s : 0) + v, as uint16
//   widenLow(v), widenHigh(v)  the lower and upper half of v as uint16
//   loadWords(p), storeWords(p, w), addWords(a, b), minWords(a, b),
//   minAcrossWords(w)
//   firstEqualWord(w, x)  the first lane of w equal to x, or -1
//   lessWords(a, b)       lanes where a < b (both below 32768), as a mask
//   selectWords(m, a, b)  a where m is set, else b
//   wordIndices(first)    first + lane index in every Words lane
//   splatWord(x)          x in every Words lane
//   shiftWordsUp(w, below)  lane i gets w[i - 1], lane 0 below's last lane
//   lastWord(w)           the last lane of w
//   Census                the census traits type (see censusBlockWith),
//                         which may be another set's
//
// A port to another instruction set writes those, in a source of its own
// compiled with its flags, and adds its kernel set to matcher_kernels.cpp.

#include <cstddef>
#include <cstdint>

#include "matcher/matcher_kernels.h"
#include "matcher/matcher_limits.h"

namespace brimlet {
namespace {

// The census of Census::pixels pixels from x on (see CensusRow), over a
// census traits type Census providing (all static, all inline):
//
//   pixels                 constexpr int: pixels of one block, one a lane
//   Bytes                  the vector type
//   key(p)                 the pixels at p, in whatever form orDarker compares
//   loweredKey(p, margin)  key of the pixels at p less margin (never below 0)
//   zero()                 all lanes zero
//   orDarker(plane, n, c, bit)  plane with bit set in the lanes where n is
//                          darker than c (both from key)
//   transpose(planes, out) planes[g] holds bits 8g .. 8g + 7 of every
//                          pixel's census, byte i for pixel i: writes the
//                          pixels' censuses to out
//
// Each bit goes to a byte plane first: the compares give bytes, and eight
// planes transposed once give the 64-bit words.
template <typename Census>
inline void censusBlockWith(const uint8_t* const* rows, int x, int margin, uint64_t* out) noexcept {
  using Bytes = typename Census::Bytes;
  static_assert((2 * censusRadiusY + 1) * (2 * censusRadiusX + 1) - 1 <= 64, "the census must fit 8 byte planes");
  // n + margin < c is n < c - margin where c >= margin, and never true
  // below it, where the lowered key is 0.
  const Bytes centre = Census::loweredKey(rows[censusRadiusY] + x, margin);
  Bytes planes[8];
  for (Bytes& plane : planes) {
    plane = Census::zero();
  }
  int bit = 0;
  for (int dy = 0; dy <= 2 * censusRadiusY; ++dy) {
    for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
      if (dy == censusRadiusY && dx == 0) {
        continue;
      }
      planes[bit / 8] = Census::orDarker(planes[bit / 8], Census::key(rows[dy] + x + dx), centre,
                                         static_cast<uint8_t>(1 << (bit % 8)));
      ++bit;
    }
  }
  Census::transpose(planes, out);
}

template <typename Census>
void censusRowWith(const uint8_t* const* rows, int cols, int margin, uint64_t* census) noexcept {
  constexpr int block = Census::pixels;
  if (cols < block) {
    // Narrower than one block: the plain loop (compiled without this set's
    // instructions, so callable from here).
    referenceMatcherKernels().census(rows, cols, margin, census);
    return;
  }
  // The last block ends at the last pixel, overlapping the one before.
  for (int x = 0;; x += block) {
    const int start = x + block <= cols ? x : cols - block;
    censusBlockWith<Census>(rows, start, margin, census + start);
    if (start + block >= cols) {
      break;
    }
  }
}

template <typename Isa>
void costRowWith(const uint64_t* left, const uint64_t* rightReversed, int cols, int disparities, int stride,
                 uint8_t* costs) noexcept {
  constexpr int lanes = Isa::lanes;
  for (int x = 0; x < cols; ++x) {
    const uint64_t* right = rightReversed + (cols - 1 - x);
    uint8_t* pixelCosts = costs + static_cast<std::size_t>(x) * stride;
    const int inside = x + 1 < disparities ? x + 1 : disparities;
    const bool band = inside < disparities;
    int sum = 0;
    for (int d = 0; d < stride; d += lanes) {
      typename Isa::Bytes v = Isa::censusCosts(right + d, left[x]);
      if (inside < d + lanes) {
        if (band && inside > d) {
          sum += Isa::sumAcross(Isa::fillFrom(v, inside - d, 0));
        }
        v = Isa::fillFrom(v, inside > d ? inside - d : 0, impossibleCost);
      } else if (band) {
        sum += Isa::sumAcross(v);
      }
      Isa::store(pixelCosts + d, v);
    }
    if (band) {
      // The left band (x < disparities - 1, a few columns): disparities past
      // x cost the mean of those inside.
      const uint8_t outside = static_cast<uint8_t>((sum + inside / 2) / inside);
      for (int d = inside / lanes * lanes; d < stride; d += lanes) {
        typename Isa::Bytes v = Isa::fillFrom(Isa::load(pixelCosts + d), inside > d ? inside - d : 0, outside);
        if (disparities < d + lanes) {
          v = Isa::fillFrom(v, disparities > d ? disparities - d : 0, impossibleCost);
        }
        Isa::store(pixelCosts + d, v);
      }
    }
  }
}

// One step of a path over `stride` lanes; returns the least new L.
template <typename Isa>
inline int pathStepWith(const uint8_t* costs, const uint8_t* previous, int previousMin, int stride,
                        typename Isa::Bytes p1, int p2, uint8_t* path) noexcept {
  using Bytes = typename Isa::Bytes;
  constexpr int lanes = Isa::lanes;
  const Bytes minimum = Isa::splat(static_cast<uint8_t>(previousMin));
  // A path minimum can exceed the census range where a lane turned
  // impossible; past 255 the jump bounds nothing.
  const Bytes jump = Isa::splat(static_cast<uint8_t>(previousMin + p2 < 255 ? previousMin + p2 : 255));
  const Bytes wall = Isa::splat(255);
  Bytes below = wall;
  Bytes current = Isa::load(previous);
  Bytes least = wall;
  for (int d = 0; d < stride; d += lanes) {
    const Bytes next = d + lanes < stride ? Isa::load(previous + d + lanes) : wall;
    // min(a + P1, b + P1) = min(a, b) + P1, saturating too.
    const Bytes step = Isa::addSat(Isa::min(Isa::withLower(current, below), Isa::withUpper(current, next)), p1);
    const Bytes best = Isa::min(Isa::min(current, step), jump);
    const Bytes l = Isa::addSat(Isa::load(costs + d), Isa::sub(best, minimum));
    Isa::store(path + d, l);
    least = Isa::min(least, l);
    below = current;
    current = next;
  }
  return Isa::minAcross(least);
}

template <typename Isa>
inline int pathStartWith(const uint8_t* costs, int stride, uint8_t* path) noexcept {
  using Bytes = typename Isa::Bytes;
  Bytes least = Isa::splat(255);
  for (int d = 0; d < stride; d += Isa::lanes) {
    const Bytes c = Isa::load(costs + d);
    Isa::store(path + d, c);
    least = Isa::min(least, c);
  }
  return Isa::minAcross(least);
}

template <typename Isa>
void alongRowWith(const uint8_t* costs, int small, const uint8_t* large, int cols, int stride, int step,
                  uint16_t* sums, bool add) noexcept {
  alignas(64) uint8_t paths[2][maxCostStride];
  const typename Isa::Bytes smallStep = Isa::splat(static_cast<uint8_t>(small));
  const int first = step > 0 ? 0 : cols - 1;
  int now = 0;
  int previousMin = pathStartWith<Isa>(costs + static_cast<std::size_t>(first) * stride, stride, paths[now]);
  for (int x = first;; x += step) {
    if (x != first) {
      now ^= 1;
      previousMin = pathStepWith<Isa>(costs + static_cast<std::size_t>(x) * stride, paths[now ^ 1], previousMin,
                                      stride, smallStep, large[x], paths[now]);
    }
    uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    for (int d = 0; d < stride; d += Isa::lanes) {
      Isa::addWidened(pixelSums + d, Isa::load(paths[now] + d), add);
    }
    if (x + step < 0 || x + step >= cols) {
      break;
    }
  }
}

// One step of a path for lanes d .. d + lanes - 1 of its pixel.
template <typename Isa>
inline typename Isa::Bytes pathChunkOf(typename Isa::Bytes cost, typename Isa::Bytes current,
                                       typename Isa::Bytes below, typename Isa::Bytes next,
                                       typename Isa::Bytes minimum, typename Isa::Bytes jump,
                                       typename Isa::Bytes smallStep) noexcept {
  using Bytes = typename Isa::Bytes;
  // min(a + P1, b + P1) = min(a, b) + P1, saturating too.
  const Bytes step = Isa::addSat(Isa::min(Isa::withLower(current, below), Isa::withUpper(current, next)), smallStep);
  const Bytes best = Isa::min(Isa::min(current, step), jump);
  return Isa::addSat(cost, Isa::sub(best, minimum));
}

template <typename Isa>
inline typename Isa::Bytes pathChunkWith(typename Isa::Bytes cost, const uint8_t* previous, int d, int stride,
                                         typename Isa::Bytes minimum, typename Isa::Bytes jump,
                                         typename Isa::Bytes smallStep) noexcept {
  using Bytes = typename Isa::Bytes;
  constexpr int lanes = Isa::lanes;
  const Bytes wall = Isa::splat(255);
  const Bytes below = d > 0 ? Isa::load(previous + d - lanes) : wall;
  const Bytes next = d + lanes < stride ? Isa::load(previous + d + lanes) : wall;
  return pathChunkOf<Isa>(cost, Isa::load(previous + d), below, next, minimum, jump, smallStep);
}

// Chunks: vectors per pixel when known at compile time (0: stride / lanes),
// so that the usual ranges keep every path in registers.  Without
// Diagonals only path 1 (straight from the row before) and the one along
// the row are taken.
template <typename Isa, int Chunks, bool Diagonals, bool Sums>
void rowWithChunks(const RowAggregation& row) noexcept {
  const uint8_t* const costs = row.costs;
  const RowPenalties& penalties = row.penalties;
  const uint8_t* const previousPaths = row.previousPaths;
  const uint8_t* const previousMins = row.previousMins;
  uint8_t* const paths = row.paths;
  uint8_t* const mins = row.mins;
  const int cols = row.cols;
  const int step = row.step;
  const uint16_t* const addTo = row.addTo;
  const uint8_t* const addPath = row.addPath;
  uint16_t* const sums = row.sums;
  // The paths from the row before; path p comes from column x + p - 1 of
  // it, pixel x + p of its planes.
  constexpr int firstPath = Diagonals ? rightwardDiagonal : vertical;
  constexpr int endPath = (Diagonals ? leftwardDiagonal : vertical) + 1;
  using Bytes = typename Isa::Bytes;
  using Words = typename Isa::Words;
  constexpr int lanes = Isa::lanes;
  constexpr int prefetchPixels = 6;
  const int stride = Chunks > 0 ? Chunks * lanes : row.stride;
  const std::size_t plane = static_cast<std::size_t>(cols + 2) * stride;
  const int minsPlane = cols + 2;
  // The scalar part first, in loops of their own that the compiler
  // vectorises: each path's min L' + P2 (saturated), so that the vector
  // loop only broadcasts bytes.
  uint8_t jumps[pathsFromRowBefore][maxMatcherCols];
  for (int p = firstPath; p < endPath; ++p) {
    const uint8_t* previousMin = previousMins + p * minsPlane + p;
    const uint8_t* large = penalties.large[p];
    for (int x = 0; x < cols; ++x) {
      const int jump = previousMin[x] + large[x];
      jumps[p][x] = static_cast<uint8_t>(jump < 255 ? jump : 255);
    }
  }
  const uint8_t* alongPenalty = penalties.large[horizontal];
  const Bytes smallStep = Isa::splat(static_cast<uint8_t>(penalties.small));
  const Bytes wall = Isa::splat(255);
  alignas(64) uint8_t zeros[maxCostStride] = {};
  // The path along the row: the previous pixel's L and this pixel's.  Its
  // minimum stays a vector: the step to the next pixel waits for it, and a
  // splat of the minimum is quicker than a scalar and back.
  alignas(64) uint8_t along[2][maxCostStride];
  static_assert(sizeof(jumps) + sizeof(zeros) + sizeof(along) <= maxStackArrayBytes,
                "a row's path minima no longer fit on the stack");
  Bytes alongMinimum = Isa::splat(0);
  Bytes alongLast = Isa::splat(0);
  const uint8_t* alongPrevious = zeros;
  int now = 0;
  const int start = step > 0 ? 0 : cols - 1;
  for (int x = start; x >= 0 && x < cols; x += step) {
    const std::size_t at = static_cast<std::size_t>(x) * stride;
    const uint8_t* previous[pathsFromRowBefore];
    uint8_t* outputs[pathsFromRowBefore];
    for (int p = firstPath; p < endPath; ++p) {
      previous[p] = previousPaths + p * plane + static_cast<std::size_t>(x + p) * stride;
      outputs[p] = paths + p * plane + at + stride;
    }
    const Bytes alongJump = !Sums || x == start ? wall : Isa::addSat(alongMinimum, Isa::splat(alongPenalty[x]));
    if (Sums && addTo != nullptr && x + step * prefetchPixels >= 0 && x + step * prefetchPixels < cols) {
      // The other pass's sums come from a volume far larger than the
      // caches: ask for them a few pixels ahead.
      const std::size_t ahead = static_cast<std::size_t>(x + step * prefetchPixels) * stride;
      for (int line = 0; line < stride * 2; line += 64) {
        __builtin_prefetch(reinterpret_cast<const char*>(addTo + ahead) + line);
      }
    }
    Bytes least[rowPathCount] = {wall, wall, wall, wall};
    for (int d = 0; d < stride; d += lanes) {
      const Bytes cost = Isa::load(costs + at + d);
      Bytes l[rowPathCount];
      for (int p = firstPath; p < endPath; ++p) {
        l[p] = pathChunkWith<Isa>(cost, previous[p], d, stride, Isa::splat(previousMins[p * minsPlane + x + p]),
                                  Isa::splat(jumps[p][x]), smallStep);
        Isa::store(outputs[p] + d, l[p]);
        least[p] = Chunks == 1 ? l[p] : Isa::min(least[p], l[p]);
      }
      if (!Sums) {
        continue;
      }
      if (Chunks == 1) {
        // One vector: the previous L stays in a register, off memory.
        l[horizontal] = pathChunkOf<Isa>(cost, alongLast, wall, wall, alongMinimum, alongJump, smallStep);
        alongLast = l[horizontal];
      } else {
        l[horizontal] = pathChunkWith<Isa>(cost, alongPrevious, d, stride, alongMinimum, alongJump, smallStep);
        Isa::store(along[now] + d, l[horizontal]);
      }
      least[horizontal] = Chunks == 1 ? l[horizontal] : Isa::min(least[horizontal], l[horizontal]);
      Words low = Isa::addWords(Isa::widenLow(l[vertical]), Isa::widenLow(l[horizontal]));
      Words high = Isa::addWords(Isa::widenHigh(l[vertical]), Isa::widenHigh(l[horizontal]));
      if (Diagonals) {
        const Bytes right = l[rightwardDiagonal];
        const Bytes left = l[leftwardDiagonal];
        low = Isa::addWords(low, Isa::addWords(Isa::widenLow(right), Isa::widenLow(left)));
        high = Isa::addWords(high, Isa::addWords(Isa::widenHigh(right), Isa::widenHigh(left)));
      }
      uint16_t* pixelSums = sums + at + d;
      if (addTo != nullptr) {
        low = Isa::addWords(low, Isa::loadWords(addTo + at + d));
        high = Isa::addWords(high, Isa::loadWords(addTo + at + d + lanes / 2));
      }
      if (addPath != nullptr) {
        const Bytes more = Isa::load(addPath + at + stride + d);
        low = Isa::addWords(low, Isa::widenLow(more));
        high = Isa::addWords(high, Isa::widenHigh(more));
      }
      Isa::storeWords(pixelSums, low);
      Isa::storeWords(pixelSums + lanes / 2, high);
    }
    for (int p = firstPath; p < endPath; ++p) {
      mins[p * minsPlane + x + 1] = static_cast<uint8_t>(Isa::minAcross(least[p]));
    }
    if (!Sums) {
      continue;
    }
    alongMinimum = Isa::minSplat(least[horizontal]);
    alongPrevious = along[now];
    now ^= 1;
  }
}

template <typename Isa, bool Diagonals, bool Sums>
void rowWithPaths(const RowAggregation& row) noexcept {
  if (row.stride == Isa::lanes) {
    rowWithChunks<Isa, 1, Diagonals, Sums>(row);
  } else if (row.stride == 2 * Isa::lanes) {
    rowWithChunks<Isa, 2, Diagonals, Sums>(row);
  } else {
    rowWithChunks<Isa, 0, Diagonals, Sums>(row);
  }
}

template <typename Isa>
void rowWith(const RowAggregation& row) noexcept {
  if (row.sums == nullptr) {
    if (row.diagonals) {
      rowWithPaths<Isa, true, false>(row);
    } else {
      rowWithPaths<Isa, false, false>(row);
    }
  } else if (row.diagonals) {
    rowWithPaths<Isa, true, true>(row);
  } else {
    rowWithPaths<Isa, false, true>(row);
  }
}

template <typename Isa>
void addSumsWith(uint16_t* sums, const uint16_t* more, std::size_t count) noexcept {
  // count is a whole number of rows, each a multiple of the lanes.
  constexpr std::size_t words = Isa::lanes / 2;
  for (std::size_t i = 0; i < count; i += words) {
    Isa::storeWords(sums + i, Isa::addWords(Isa::loadWords(sums + i), Isa::loadWords(more + i)));
  }
}

template <typename Isa, int Chunks>
void bestWithChunks(const uint16_t* sums, int cols, int disparities, int anyStride, uint16_t* leftBest,
                    uint16_t* leftSecond, uint16_t* rightBest) noexcept {
  using Words = typename Isa::Words;
  constexpr int words = Isa::lanes / 2;
  constexpr int mostChunks = maxCostStride / words;
  const int stride = Chunks > 0 ? Chunks * Isa::lanes : anyStride;
  const int chunks = stride / words;
  for (int x = 0; x < cols; ++x) {
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    Words least = Isa::loadWords(pixelSums);
    for (int d = words; d < stride; d += words) {
      least = Isa::minWords(least, Isa::loadWords(pixelSums + d));
    }
    const int value = Isa::minAcrossWords(least);
    int best = 0;
    for (int d = 0;; d += words) {
      const int lane = Isa::firstEqualWord(Isa::loadWords(pixelSums + d), value);
      if (lane >= 0) {
        best = d + lane;
        break;
      }
    }
    leftBest[x] = static_cast<uint16_t>(best);
    // The least sum two or more away from the winner, inside the range:
    // lanes from best - 1 (or 0) up to best + 1, and past the range, are
    // masked out.
    const Words beside = Isa::splatWord(static_cast<uint16_t>(best > 0 ? best - 1 : 0));
    const Words beyond = Isa::splatWord(static_cast<uint16_t>(best + 2));
    const Words end = Isa::splatWord(static_cast<uint16_t>(disparities));
    const Words none = Isa::splatWord(0x7fff);
    Words second = none;
    for (int d = 0; d < stride; d += words) {
      const Words s = Isa::loadWords(pixelSums + d);
      const Words index = Isa::wordIndices(d);
      const Words outside = Isa::selectWords(Isa::lessWords(index, beside), s,
                                             Isa::selectWords(Isa::lessWords(index, beyond), none, s));
      second = Isa::minWords(second, Isa::selectWords(Isa::lessWords(index, end), outside, none));
    }
    const int secondValue = Isa::minAcrossWords(second);
    leftSecond[x] = static_cast<uint16_t>(secondValue == 0x7fff ? 0xffff : secondValue);
  }
  // Right column r is at reversed index cols - 1 - r, so the candidates of
  // left pixel x (r = x - d) lie at ascending indices cols - 1 - x + d;
  // scanning x upwards meets each right column's candidates in rising d,
  // and a strict less keeps the first least.  The running least of the
  // indices pixel x touches stays in registers (lane d for index
  // cols - 1 - x + d): from one pixel to the next the window moves down
  // one index, so it shifts up one lane, and the index leaving at the top
  // has met all its candidates.
  const Words fresh = Isa::splatWord(0x7fff);
  const Words none = Isa::splatWord(0);
  Words bestSum[mostChunks];
  Words bestD[mostChunks];
  for (int c = 0; c < chunks; ++c) {
    bestSum[c] = fresh;
    bestD[c] = none;
  }
  for (int x = 0; x < cols; ++x) {
    const int first = cols - 1 - x;
    if (x > 0) {
      const int leaving = first + stride;
      if (leaving < cols) {
        rightBest[cols - 1 - leaving] = static_cast<uint16_t>(Isa::lastWord(bestD[chunks - 1]));
      }
      for (int c = chunks - 1; c > 0; --c) {
        bestSum[c] = Isa::shiftWordsUp(bestSum[c], bestSum[c - 1]);
        bestD[c] = Isa::shiftWordsUp(bestD[c], bestD[c - 1]);
      }
      bestSum[0] = Isa::shiftWordsUp(bestSum[0], fresh);
      bestD[0] = Isa::shiftWordsUp(bestD[0], none);
    }
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    for (int c = 0; c < chunks; ++c) {
      const Words s = Isa::loadWords(pixelSums + c * words);
      const auto better = Isa::lessWords(s, bestSum[c]);
      bestSum[c] = Isa::selectWords(better, s, bestSum[c]);
      bestD[c] = Isa::selectWords(better, Isa::wordIndices(c * words), bestD[c]);
    }
  }
  // The window now holds indices 0 .. stride - 1.
  alignas(64) uint16_t window[maxCostStride];
  for (int c = 0; c < chunks; ++c) {
    Isa::storeWords(window + c * words, bestD[c]);
  }
  for (int i = 0; i < stride && i < cols; ++i) {
    rightBest[cols - 1 - i] = window[i];
  }
}

template <typename Isa>
void bestWith(const uint16_t* sums, int cols, int disparities, int stride, uint16_t* leftBest, uint16_t* leftSecond,
              uint16_t* rightBest, uint16_t* /*rightScratch*/) noexcept {
  if (stride == Isa::lanes) {
    bestWithChunks<Isa, 1>(sums, cols, disparities, stride, leftBest, leftSecond, rightBest);
  } else if (stride == 2 * Isa::lanes) {
    bestWithChunks<Isa, 2>(sums, cols, disparities, stride, leftBest, leftSecond, rightBest);
  } else {
    bestWithChunks<Isa, 0>(sums, cols, disparities, stride, leftBest, leftSecond, rightBest);
  }
}

// constexpr, so that a table built with it is constant data: a dynamic
// initialiser in a kernel file would run wider instructions at load, before
// any CPU check.
template <typename Isa>
constexpr MatcherKernels matcherKernelsWith(const char* name) noexcept {
  // Every stride, a whole number of vectors, then fits the arrays sized by
  // maxCostStride.
  static_assert(Isa::lanes <= maxKernelLanes && maxKernelLanes % Isa::lanes == 0,
                "the kernel set's vectors must divide the widest stride");
  return {name,
          Isa::lanes,
          censusRowWith<typename Isa::Census>,
          costRowWith<Isa>,
          alongRowWith<Isa>,
          rowWith<Isa>,
          addSumsWith<Isa>,
          bestWith<Isa>};
}

}  // namespace
}  // namespace brimlet

#endif
