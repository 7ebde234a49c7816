// StereoMatcher's native side over a fake JNIEnv: each image is pinned alone
// and only while it is read, the match runs with no array pinned and gives
// the disparities (and confidences) of the matcher called directly, and an
// image the JVM cannot pin or a wrong confidence array is an exception with
// nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_jni_env.h"
#include "jni/matcher_calls.h"
#include "matcher/disparity_matcher.h"

namespace {

// Shared defaults for the helpers below: a 24 x 40 image (960 pixels) matched over 16 disparities,
// which is enough room for the 5-pixel shift the noise images carry.
constexpr int rows = 24;
constexpr int cols = 40;
constexpr int disparities = 16;

// Planar noise seen at a disparity of 5 pixels.
std::vector<jint> noiseImage(int shift, int rows = ::rows, int cols = ::cols) {
  // The layout is planar, with plane p, row y and column x at (p * rows + y) * cols + x, so there
  // are 3 * rows * cols values and each plane holds a whole image.
  std::vector<jint> image(static_cast<std::size_t>(3 * rows * cols));
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        // Rows are laid out cols + 5 apart, so x + shift (at most cols + 4) never reaches the next
        // row's indices. With shift 5, pixel (0, 0) gets i = 5, the same as pixel (0, 5) of the
        // unshifted image, so the right view is the left seen at disparity 5. The unsigned product
        // wraps, and the factor p + 1 makes the three planes differ.
        const unsigned i = static_cast<unsigned>(y * (cols + 5) + x + shift);
        image[static_cast<std::size_t>((p * rows + y) * cols + x)] =
            static_cast<jint>((i * 2654435761u >> 13) % 256 * (p + 1) % 256);
      }
    }
  }
  return image;
}

// Closes the matcher when the test leaves its scope.
class OpenMatcher {
 public:
  // The tests take a handle of 0 as a failed open and stop at the assertion; the destructor still
  // closes whatever was opened on that early return.
  explicit OpenMatcher(FakeJniEnv& jni, int rows = ::rows, int cols = ::cols, int disparities = ::disparities)
      : handle_(brimlet::openMatcher(jni.env(), rows, cols, disparities)) {}
  ~OpenMatcher() { brimlet::closeMatcher(handle_); }
  // Copies are refused so that one handle is never closed twice.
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
  // A null confidence array asks for disparities alone.
  brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(left), jni.newArray(right), out, nullptr);

  EXPECT_EQ(jni.pendingException, "");
  // No more than one array may be pinned at any moment.
  EXPECT_EQ(jni.mostCriticalHeld, 1);
  // Two pins, both dropped unwritten: the output is copied, never pinned.
  EXPECT_TRUE(jni.criticalSectionsWereClean(2, 2));
  brimlet::DisparityMatcher direct(rows, cols, disparities);
  std::vector<float> expected(rows * cols);
  direct.matchPlanar(left.data(), right.data(), expected.data());
  // The comparison is bytewise because NaN disparities would fail an element-wise equality.
  EXPECT_EQ(0, std::memcmp(expected.data(), jni.contents(out).data(), expected.size() * sizeof(float)));
}

TEST(MatcherCallsTest, AnImageTheJvmCannotPinIsAnOutOfMemoryErrorAndNothingIsWritten) {
  FakeJniEnv jni;
  OpenMatcher matcher(jni);
  ASSERT_NE(matcher.handle(), 0);
  const jfloatArray out = jni.newFloatArray(rows * cols, -1.0f);
  // The fake refuses every pin from here on, as a JVM short of memory would.
  jni.failCritical = true;
  brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(noiseImage(0)), jni.newArray(noiseImage(5)), out,
                     nullptr);

  EXPECT_EQ(jni.pendingException, "java/lang/OutOfMemoryError");
  // Once the exception is raised, no further JNI call may be made.
  EXPECT_TRUE(jni.callsWithExceptionPending.empty());
  // With no successful pin, there is nothing left to release.
  EXPECT_TRUE(jni.criticalSectionsWereClean(0));
  for (float value : jni.contents(out)) {
    ASSERT_EQ(value, -1.0f);
  }
}

TEST(MatcherCallsTest, TheConfidenceIsTheMatchersCopiedOutAndTheDisparityIsAsWithoutIt) {
  struct Case {
    const char* name;
    int rows;
    int cols;
    int disparities;
  };
  // A single pixel has no surroundings to be matched by: NaN.
  for (Case c : {Case{"noise", rows, cols, disparities}, Case{"one pixel", 1, 1, 1}}) {
    SCOPED_TRACE(c.name);
    const std::size_t pixels = static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.cols);
    const std::vector<jint> left = noiseImage(0, c.rows, c.cols);
    const std::vector<jint> right = noiseImage(5, c.rows, c.cols);
    FakeJniEnv jni;
    OpenMatcher matcher(jni, c.rows, c.cols, c.disparities);
    ASSERT_NE(matcher.handle(), 0);
    // The first run, without confidence, is the reference that the second run's disparities must
    // equal.
    const jfloatArray alone = jni.newFloatArray(pixels, -1.0f);
    brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(left), jni.newArray(right), alone, nullptr);
    const jfloatArray out = jni.newFloatArray(pixels, -1.0f);
    // -1 reads as 255, which no confidence is: every byte must be written.
    const jbyteArray confidence = jni.newByteArray(pixels, -1);
    brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(left), jni.newArray(right), out, confidence);

    EXPECT_EQ(jni.pendingException, "");
    EXPECT_TRUE(jni.callsWithExceptionPending.empty());
    // Four pins, all of images: the outputs are copied, never pinned.
    EXPECT_TRUE(jni.criticalSectionsWereClean(4, 4));
    // The fake counts Java-side int array allocations. Zero means the confidence comes from native
    // buffers.
    EXPECT_EQ(jni.newIntArrayCalls, 0) << "nothing allocated on the Java side";
    EXPECT_EQ(0, std::memcmp(jni.contents(alone).data(), jni.contents(out).data(), pixels * sizeof(float)))
        << "the disparity bit for bit as without confidence";
    brimlet::DisparityMatcher direct(c.rows, c.cols, c.disparities);
    std::vector<float> expected(pixels);
    std::vector<uint8_t> expectedConfidence(pixels);
    direct.matchPlanar(left.data(), right.data(), expected.data(), expectedConfidence.data());
    const std::vector<jbyte>& got = jni.contents(confidence);
    EXPECT_EQ(0, std::memcmp(expectedConfidence.data(), got.data(), pixels)) << "the matcher's own confidence";
    std::size_t nan = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      // The cast through uint8_t reads the signed jbyte as 0 to 255, so a byte still holding its
      // -1 fill shows as 255 and fails the bound of 100.
      const int value = static_cast<uint8_t>(got[i]);
      ASSERT_LE(value, 100) << "pixel " << i;
      if (std::isnan(jni.contents(out)[i])) {
        ASSERT_EQ(value, 0) << "pixel " << i << " has no disparity";
        ++nan;
      }
    }
    // The 1 x 1 case must really produce NaN; otherwise the zero-confidence check above would
    // never run.
    if (pixels == 1) {
      EXPECT_EQ(nan, pixels) << "the case meant to check the confidence of NaN";
    }
  }
}

TEST(MatcherCallsTest, AWrongConfidenceArrayIsRefusedAndNothingIsWritten) {
  // The lengths are empty, one short (959) and one long (961) for the 960 pixels; each of them
  // must be refused.
  for (std::size_t length : {std::size_t{0}, std::size_t{rows * cols - 1}, std::size_t{rows * cols + 1}}) {
    SCOPED_TRACE(length);
    FakeJniEnv jni;
    OpenMatcher matcher(jni);
    ASSERT_NE(matcher.handle(), 0);
    const jfloatArray out = jni.newFloatArray(rows * cols, -1.0f);
    // The fill of 42 shows whether anything was written into the refused array.
    const jbyteArray confidence = jni.newByteArray(length, 42);
    brimlet::matchInto(jni.env(), matcher.handle(), jni.newArray(noiseImage(0)), jni.newArray(noiseImage(5)), out,
                       confidence);

    EXPECT_EQ(jni.pendingException, "java/lang/IllegalArgumentException");
    EXPECT_NE(jni.exceptionMessage.find("confidence"), std::string::npos) << jni.exceptionMessage;
    EXPECT_TRUE(jni.callsWithExceptionPending.empty());
    // The length is checked before any image is pinned, so the fake records no pin at all.
    EXPECT_TRUE(jni.criticalSectionsWereClean(0)) << "refused before any image is read";
    EXPECT_EQ(jni.contents(out), std::vector<float>(rows * cols, -1.0f));
    EXPECT_EQ(jni.contents(confidence), std::vector<jbyte>(length, 42));
  }
}

}  // namespace
