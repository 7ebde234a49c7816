// LocalTexture's evidence of a horizontal shift: full over texture, none
// over a flat window with sensor noise or beside an edge just outside it,
// none along a horizontal or shallow edge however strong, full across a
// vertical one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "matcher/local_texture.h"

namespace brimlet {
namespace {

constexpr int rows = 21;
constexpr int cols = 31;
constexpr int margin = 4;  // each row readable this far beyond either end
constexpr int stride = cols + 2 * margin;

// The evidence at the image's centre of a picture grey(x, y), the edge
// pixels repeated beyond the row as the matcher's grey rows are.
template <typename Grey>
int evidenceAtCentre(Grey grey) {
  std::vector<uint8_t> image(static_cast<std::size_t>(rows) * stride);
  for (int y = 0; y < rows; ++y) {
    for (int x = -margin; x < cols + margin; ++x) {
      const int inside = x < 0 ? 0 : x >= cols ? cols - 1 : x;
      image[static_cast<std::size_t>(y) * stride + margin + x] = static_cast<uint8_t>(grey(inside, y));
    }
  }
  LocalTexture texture(rows, cols);
  texture.measure(image.data() + margin, stride);
  return texture.evidence()[(rows / 2) * cols + cols / 2];
}

// Sensor noise of one or two grey levels either way, fixed.
int noise(int x, int y) { return static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 29) % 5 - 2; }

TEST(LocalTextureTest, EvidenceOfAHorizontalShiftFollowsTheWindowsStructure) {
  enum Evidence { none, some, full };
  struct Case {
    const char* what;
    int (*grey)(int, int);
    Evidence evidence;
  };
  const Case cases[] = {
      {"texture", [](int x, int y) { return 128 + 60 * (((x * 13 + y * 7) % 5) - 2) / 2 + noise(x, y); }, full},
      {"flat with noise", [](int x, int y) { return 120 + noise(x, y); }, none},
      {"horizontal edge", [](int x, int y) { return (y < rows / 2 ? 20 : 230) + noise(x, y); }, none},
      {"vertical edge", [](int x, int y) { return (x < cols / 2 ? 20 : 230) + noise(x, y); }, full},
      // Just outside the window on either side: none of its census bits
      // sees it, and a shift towards it is not told from none.
      {"edge left of the window", [](int x, int y) { return (x < cols / 2 - 4 ? 20 : 230) + noise(x, y); }, none},
      {"edge right of the window", [](int x, int y) { return (x <= cols / 2 + 4 ? 20 : 230) + noise(x, y); }, none},
      // Down one row every six columns, about 10 degrees, stepping twice
      // in the centre's window: strong horizontal gradients where it steps,
      // yet a shift along it is only partly fixed.
      {"shallow edge",
       [](int x, int y) { return (y < rows / 2 + (x + 40) / 6 - (cols / 2 + 40) / 6 ? 20 : 230) + noise(x, y); },
       some},
  };
  for (const Case& c : cases) {
    const int evidence = evidenceAtCentre(c.grey);
    if (c.evidence == full) {
      EXPECT_EQ(evidence, LocalTexture::fullEvidence) << c.what;
    } else if (c.evidence == some) {
      EXPECT_LT(evidence, LocalTexture::fullEvidence) << c.what;
    } else {
      EXPECT_LE(evidence, LocalTexture::fullEvidence / 8) << c.what;
    }
  }
}

}  // namespace
}  // namespace brimlet
