#ifndef BRIMLET_MATCHER_MATCHER_KERNEL_BODY_H
#define BRIMLET_MATCHER_MATCHER_KERNEL_BODY_H

// The one body of every vector matcher kernel, written over a small traits
// type per instruction set.  Include it only from a kernel source, which
// defines its traits type and builds its MatcherKernels with
// matcherKernelsWith<Isa>, compiled with its instruction set's flags.  As in
// channels/fill_kernel_body.h, everything is in an unnamed namespace so that
// no copy built with wider instructions can be merged into code run
// elsewhere, and the body calls no inline function of another header.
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
//   withLower(v, below)   lane i gets v[i - 1], lane 0 below[lanes - 1]
//   withUpper(v, above)   lane i gets v[i + 1], the last lane above[0]
//   impossibleFrom(v, n)  lanes n.. set to 255 (0 <= n <= lanes)
//   censusCosts(r, l)     lane i: popcount(l ^ r[i]) for lanes uint64 at r
//   addWidened(s, v, add) s[0 .. lanes) = (add ? s : 0) + v, as uint16
//   addWidened3(s, a, b, c, add)   the same with a + b + c
//   loadWords(p), storeWords(p, w), addWords(a, b), minWords(a, b),
//   minAcrossWords(w)
//   firstEqualWord(w, x)  the first lane of w equal to x, or -1
//   lessWords(a, b)       lanes where a < b (both below 32768), as a mask
//   selectWords(m, a, b)  a where m is set, else b
//   wordIndices(first)    first + lane index in every Words lane
//   census16(rows, x, out)  the census of pixels x .. x + 15 (see CensusRow)
//
// A port to another instruction set writes those, in a source of its own
// compiled with its flags, and adds its kernel set to matcher_kernels.cpp.

#include <cstddef>
#include <cstdint>

#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

// The census of one pixel, for the pixels a 16-pixel block does not cover.
inline uint64_t censusOfPixel(const uint8_t* const* rows, int x) noexcept {
  const uint8_t centre = rows[censusRadiusY][x];
  uint64_t bits = 0;
  int bit = 0;
  for (int dy = 0; dy <= 2 * censusRadiusY; ++dy) {
    for (int dx = -censusRadiusX; dx <= censusRadiusX; ++dx) {
      if (dy == censusRadiusY && dx == 0) {
        continue;
      }
      bits |= static_cast<uint64_t>(rows[dy][x + dx] < centre) << bit;
      ++bit;
    }
  }
  return bits;
}

template <typename Isa>
void censusRowWith(const uint8_t* const* rows, int cols, uint64_t* census) noexcept {
  if (cols < 16) {
    for (int x = 0; x < cols; ++x) {
      census[x] = censusOfPixel(rows, x);
    }
    return;
  }
  // The last block ends at the last pixel, overlapping the one before.
  for (int x = 0;; x += 16) {
    const int start = x + 16 <= cols ? x : cols - 16;
    Isa::census16(rows, start, census + start);
    if (start + 16 >= cols) {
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
    const int possible = disparities < x + 1 ? disparities : x + 1;
    uint8_t* pixelCosts = costs + static_cast<std::size_t>(x) * stride;
    for (int d = 0; d < stride; d += lanes) {
      typename Isa::Bytes v = Isa::censusCosts(right + d, left[x]);
      if (possible < d + lanes) {
        v = Isa::impossibleFrom(v, possible > d ? possible - d : 0);
      }
      Isa::store(pixelCosts + d, v);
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
    const Bytes fromBelow = Isa::addSat(Isa::withLower(current, below), p1);
    const Bytes fromAbove = Isa::addSat(Isa::withUpper(current, next), p1);
    const Bytes best = Isa::min(Isa::min(current, fromBelow), Isa::min(fromAbove, jump));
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
void alongRowWith(const uint8_t* costs, int cols, int stride, int step, int p1, int p2, uint16_t* sums,
                  bool add) noexcept {
  alignas(64) uint8_t paths[2][256];
  const typename Isa::Bytes smallStep = Isa::splat(static_cast<uint8_t>(p1));
  const int first = step > 0 ? 0 : cols - 1;
  int now = 0;
  int previousMin = pathStartWith<Isa>(costs + static_cast<std::size_t>(first) * stride, stride, paths[now]);
  for (int x = first;; x += step) {
    if (x != first) {
      now ^= 1;
      previousMin = pathStepWith<Isa>(costs + static_cast<std::size_t>(x) * stride, paths[now ^ 1], previousMin,
                                      stride, smallStep, p2, paths[now]);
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

template <typename Isa>
void fromRowWith(const uint8_t* costs, const uint8_t* previousPaths, const uint8_t* previousMins, uint8_t* paths,
                 uint8_t* mins, int cols, int stride, int p1, int p2, bool first, uint16_t* sums, bool add) noexcept {
  const std::size_t plane = static_cast<std::size_t>(cols) * stride;
  const typename Isa::Bytes smallStep = Isa::splat(static_cast<uint8_t>(p1));
  for (int x = 0; x < cols; ++x) {
    const std::size_t at = static_cast<std::size_t>(x) * stride;
    const uint8_t* pixelCosts = costs + at;
    for (int k = 0; k < 3; ++k) {
      const int from = x + k - 1;
      uint8_t* path = paths + k * plane + at;
      mins[k * cols + x] = static_cast<uint8_t>(
          first || from < 0 || from >= cols
              ? pathStartWith<Isa>(pixelCosts, stride, path)
              : pathStepWith<Isa>(pixelCosts, previousPaths + k * plane + static_cast<std::size_t>(from) * stride,
                                  previousMins[k * cols + from], stride, smallStep, p2, path));
    }
    for (int d = 0; d < stride; d += Isa::lanes) {
      Isa::addWidened3(sums + at + d, Isa::load(paths + at + d), Isa::load(paths + plane + at + d),
                       Isa::load(paths + 2 * plane + at + d), add);
    }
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

template <typename Isa>
void bestWith(const uint16_t* sums, int cols, int /*disparities*/, int stride, uint16_t* leftBest,
              uint16_t* rightBest, uint16_t* rightScratch) noexcept {
  using Words = typename Isa::Words;
  constexpr int words = Isa::lanes / 2;
  for (int x = 0; x < cols; ++x) {
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    Words least = Isa::loadWords(pixelSums);
    for (int d = words; d < stride; d += words) {
      least = Isa::minWords(least, Isa::loadWords(pixelSums + d));
    }
    const int value = Isa::minAcrossWords(least);
    for (int d = 0;; d += words) {
      const int lane = Isa::firstEqualWord(Isa::loadWords(pixelSums + d), value);
      if (lane >= 0) {
        leftBest[x] = static_cast<uint16_t>(d + lane);
        break;
      }
    }
  }
  // Right column r is at reversed index cols - 1 - r, so the candidates of
  // left pixel x (r = x - d) lie at ascending indices; scanning x upwards
  // meets each right column's candidates in rising d, and a strict less
  // keeps the first least.
  const int reversed = cols + stride;
  uint16_t* bestSum = rightScratch;
  uint16_t* bestD = rightScratch + reversed;
  for (int i = 0; i < reversed; ++i) {
    bestSum[i] = 0x7fff;
    bestD[i] = 0;
  }
  for (int x = 0; x < cols; ++x) {
    const uint16_t* pixelSums = sums + static_cast<std::size_t>(x) * stride;
    const int at = cols - 1 - x;
    for (int d = 0; d < stride; d += words) {
      const Words s = Isa::loadWords(pixelSums + d);
      const Words held = Isa::loadWords(bestSum + at + d);
      const auto better = Isa::lessWords(s, held);
      Isa::storeWords(bestSum + at + d, Isa::selectWords(better, s, held));
      Isa::storeWords(bestD + at + d,
                      Isa::selectWords(better, Isa::wordIndices(d), Isa::loadWords(bestD + at + d)));
    }
  }
  for (int r = 0; r < cols; ++r) {
    rightBest[r] = bestD[cols - 1 - r];
  }
}

template <typename Isa>
MatcherKernels matcherKernelsWith(const char* name) noexcept {
  return {name,
          Isa::lanes,
          censusRowWith<Isa>,
          costRowWith<Isa>,
          alongRowWith<Isa>,
          fromRowWith<Isa>,
          addSumsWith<Isa>,
          bestWith<Isa>};
}

}  // namespace
}  // namespace brimlet

#endif
