// StereoMatcher's native side over a fake JNIEnv: each image is pinned alone
// and only while it is read, the match runs with no array pinned and gives
// the disparities of the matcher called directly, and an image the JVM
// cannot pin is an OutOfMemoryError with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_jni_env.h"
#include "jni/matcher_calls.h"
#include "matcher/disparity_matcher.h"

namespace {

constexpr int rows = 24;
constexpr int cols = 40;
constexpr int disparities = 16;

// Planar noise seen at a disparity of 5 pixels.
std::vector<jint> noiseImage(int shift) {
  std::vector<jint> image(3 * rows * cols);
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        const unsigned i = static_cast<unsigned>(y * (cols + 5) + x + shift);
        image[(p * rows + y) * cols + x] = static_cast<jint>((i * 2654435761u >> 13) % 256 * (p + 1) % 256);
      }
    }
  }
  return image;
}

// Closes the matcher when the test leaves its scope.
class OpenMatcher {
 public:
  explicit OpenMatcher(FakeJniEnv& jni) : handle_(brimlet::openMatcher(jni.env(), rows, cols, disparities)) {}
  ~OpenMatcher() { brimlet::closeMatcher(handle_); }
  OpenMatcher(const OpenMatcher&) = delete;
  OpenMatcher& operator=(const OpenMatcher&) = delete;

  jlong handle() const { return handle_; }

 private:
  jlong handle_;
};

TEST(MatcherCallsTest, EachImageIsPinnedAloneToBeReadAndTheMatchRunsWithNoArrayPinned) {
  FakeJniEnv jni;
  const std::vector<jint> left = noiseImage(0);
  const std::vector<jint> right = noiseImage(5);
  OpenMatcher matcher(jni);
  ASSERT_NE(matcher.handle(), 0);
  const jfloatArray out = jni.newFloatArray(rows * cols, -1.0f);
  brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(left), jni.newArray(right), out);

  EXPECT_EQ(jni.pendingException, "");
  EXPECT_EQ(jni.mostCriticalHeld, 1);
  // Two pins, both dropped unwritten: the output is copied, never pinned.
  EXPECT_TRUE(jni.criticalSectionsWereClean(2, 2));
  brimlet::DisparityMatcher direct(rows, cols, disparities);
  std::vector<float> expected(rows * cols);
  direct.matchPlanar(left.data(), right.data(), expected.data());
  EXPECT_EQ(0, std::memcmp(expected.data(), jni.contents(out).data(), expected.size() * sizeof(float)));
}

TEST(MatcherCallsTest, AnImageTheJvmCannotPinIsAnOutOfMemoryErrorAndNothingIsWritten) {
  FakeJniEnv jni;
  OpenMatcher matcher(jni);
  ASSERT_NE(matcher.handle(), 0);
  const jfloatArray out = jni.newFloatArray(rows * cols, -1.0f);
  jni.failCritical = true;
  brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(noiseImage(0)), jni.newArray(noiseImage(5)), out);

  EXPECT_EQ(jni.pendingException, "java/lang/OutOfMemoryError");
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
  EXPECT_TRUE(jni.criticalSectionsWereClean(0));
  for (float value : jni.contents(out)) {
    ASSERT_EQ(value, -1.0f);
  }
}

}  // namespace
