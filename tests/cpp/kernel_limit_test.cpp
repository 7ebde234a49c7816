// BRIMLET_KERNELS: what each value limits the fills and the matcher to, and
// that a limit never lets a kernel wider than the limit (or than the
// processor) be chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channels/fill_kernels.h"
#include "cpu/kernel_limit.h"
#include "matcher/matcher_kernels.h"

namespace brimlet {
namespace {

TEST(KernelLimitTest, EachValueSetsItsLevelAndUnknownOnesSetNone) {
  struct Case {
    const char* value;
    int level;
    const char* note;  // a part of the note
  };
  const Case cases[] = {
    {nullptr, kernelLevel::unlimited, ""},
    {"plain", kernelLevel::plain, "BRIMLET_KERNELS=plain"},
    {"reference", kernelLevel::plain, "BRIMLET_KERNELS=reference"},
#if defined(__x86_64__)
    {"sse4.1", kernelLevel::sse41, "BRIMLET_KERNELS=sse4.1"},
    {"avx2", kernelLevel::avx2, "BRIMLET_KERNELS=avx2"},
    {"avx512", kernelLevel::avx512, "BRIMLET_KERNELS=avx512"},
    {"neon", kernelLevel::unlimited, "not understood (plain, sse4.1, avx2 or avx512)"},
#elif defined(__aarch64__)
    {"neon", kernelLevel::neon, "BRIMLET_KERNELS=neon"},
    {"avx2", kernelLevel::unlimited, "not understood (plain or neon)"},
#endif
    {"", kernelLevel::unlimited, "BRIMLET_KERNELS= not understood"},
    {"AVX2", kernelLevel::unlimited, "BRIMLET_KERNELS=AVX2 not understood"},
    // A separator or a line break in the value never reaches the note.
    {"x\ty\nz", kernelLevel::unlimited, "BRIMLET_KERNELS=x?y?z not understood"},
  };
  for (const Case& c : cases) {
    const KernelLimit limit = parseKernelLimit(c.value);
    const std::string shown = c.value == nullptr ? "(unset)" : c.value;
    EXPECT_EQ(limit.level, c.level) << shown;
    EXPECT_NE(std::strstr(limit.note, c.note), nullptr) << shown << ": " << limit.note;
    if (c.value == nullptr) {
      EXPECT_STREQ(limit.note, "");
    }
  }
  const std::string longValue(500, 'x');
  const KernelLimit limit = parseKernelLimit(longValue.c_str());
  EXPECT_EQ(limit.level, kernelLevel::unlimited);
  EXPECT_NE(std::strstr(limit.note, "... not understood"), nullptr) << limit.note;
}

// The level of a kernel set by its name.
int levelOf(const char* name) {
  const std::string n = name;
  if (n == "reference") return kernelLevel::plain;
  if (n == "sse4.1") return kernelLevel::sse41;
  if (n == "avx2") return kernelLevel::avx2;
  if (n == "avx512" || n == "avx512/256") return kernelLevel::avx512;
  if (n == "neon") return kernelLevel::neon;
  ADD_FAILURE() << "unknown kernel set " << n;
  return kernelLevel::unlimited + 1;
}

TEST(KernelLimitTest, AtEachLevelTheFastestSetsWithinItAreChosen) {
  for (int level = kernelLevel::plain; level <= kernelLevel::unlimited; ++level) {
    // Fills: the last supported set within the level.
    const char* expectedFill = "reference";
    for (const FillKernels& kernels : supportedFillKernels()) {
      if (levelOf(kernels.name) <= level) {
        expectedFill = kernels.name;
      }
    }
    EXPECT_STREQ(fastestFillKernelsUpTo(level).name, expectedFill) << "level " << level;
    // Matcher: never above the level, and a vector set whenever one is
    // supported within it.
    bool vectorWithin = false;
    for (const MatcherKernels* kernels : supportedMatcherKernels()) {
      vectorWithin |= kernels->lanes > 1 && levelOf(kernels->name) <= level;
    }
    for (int disparities : {16, 64, 256}) {
      const MatcherKernels& chosen = fastestMatcherKernelsUpTo(level, disparities);
      EXPECT_LE(levelOf(chosen.name), level) << chosen.name << " at level " << level;
      EXPECT_EQ(chosen.lanes > 1, vectorWithin) << chosen.name << " at level " << level;
    }
  }
  EXPECT_STREQ(fastestFillKernelsUpTo(kernelLevel::plain).name, "reference");
  EXPECT_STREQ(fastestMatcherKernelsUpTo(kernelLevel::plain, 64).name, "reference");
}

TEST(KernelLimitTest, TheProcessUsesItsOwnLimit) {
  EXPECT_EQ(&selectedFillKernels(), &fastestFillKernelsUpTo(kernelLimit().level));
  EXPECT_EQ(&selectedMatcherKernels(64), &fastestMatcherKernelsUpTo(kernelLimit().level, 64));
}

}  // namespace
}  // namespace brimlet
