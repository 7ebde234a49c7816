// The helper threads of two-thread matches: lent from a pool and given back,
// so matchers hold none of their own; a match that can have none runs alone
// with the same disparities.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "matcher/disparity_matcher.h"
#include "matcher/helper_thread.h"
#include "tests/cpp/matcher/stereo_scene.h"

namespace brimlet {
namespace {

constexpr int rows = 120;
constexpr int cols = 160;
constexpr int disparities = 32;

long threadsOfThisProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

std::vector<float> matchWith(DisparityMatcher& matcher, const StereoPair& pair) {
  std::vector<float> disparity(pair.truth.size());
  matcher.matchPacked(pair.left.data(), pair.right.data(), disparity.data());
  return disparity;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void countUp(void* context) noexcept { ++*static_cast<int*>(context); }

TEST(HelperPoolTest, AnIdleHelperIsLentBeforeANewOneStarts) {
  HelperPool pool;
  {
    HelperPool::Lease first = pool.lend();
    HelperPool::Lease second = pool.lend();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.operator->(), second.operator->());
    EXPECT_EQ(pool.started(), 2);
  }
  for (int i = 0; i < 3; ++i) {
    HelperPool::Lease again = pool.lend();
    ASSERT_TRUE(again);
    int runs = 0;
    again->start(countUp, &runs);
    again->finish();
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(pool.started(), 2);
}

TEST(HelperPoolTest, MatchersHoldNoThreadOfTheirOwn) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, rows, cols)[2];
  MatcherOptions options;
  options.threads = 2;
  const long before = threadsOfThisProcess();
  // All alive at once, as unclosed matchers are until they are collected.
  std::vector<std::unique_ptr<DisparityMatcher>> matchers;
  for (int i = 0; i < 20; ++i) {
    matchers.push_back(std::make_unique<DisparityMatcher>(rows, cols, disparities, options));
    matchWith(*matchers.back(), scene.pair);
    ASSERT_EQ(matchers.back()->threadsOfLastMatch(), 2) << i;
  }
  // One match at a time needs one helper, which the process may have
  // started already.
  EXPECT_LE(threadsOfThisProcess() - before, 1);
}

// Makes every thread started while it lives fail to start: no stack can be
// mapped for it.
class NoNewThreads {
 public:
  NoNewThreads() {
    EXPECT_EQ(pthread_getattr_default_np(&saved_), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    EXPECT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    EXPECT_EQ(pthread_setattr_default_np(&huge), 0);
    pthread_attr_destroy(&huge);
  }
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

 private:
  pthread_attr_t saved_;
};

TEST(HelperPoolTest, AMatchThatCanHaveNoHelperRunsAloneWithTheSameDisparities) {
  const NamedScene scene = makeTestScenes(BRIMLET_TEXTURE_DIR, rows, cols)[2];
  MatcherOptions alone;
  alone.threads = 1;
  DisparityMatcher reference(rows, cols, disparities, alone);
  const std::vector<float> expected = matchWith(reference, scene.pair);

  HelperPool pool;
  MatcherOptions options;
  options.threads = 2;
  options.helpers = &pool;
  DisparityMatcher matcher(rows, cols, disparities, options);
  {
    const NoNewThreads noThreads;
    EXPECT_TRUE(sameBits(expected, matchWith(matcher, scene.pair)));
    EXPECT_EQ(matcher.threadsOfLastMatch(), 1);
    EXPECT_EQ(pool.started(), 0);
  }
  // Once threads can start again, the next match has its helper.
  EXPECT_TRUE(sameBits(expected, matchWith(matcher, scene.pair)));
  EXPECT_EQ(matcher.threadsOfLastMatch(), 2);
  EXPECT_EQ(pool.started(), 1);
}

}  // namespace
}  // namespace brimlet
