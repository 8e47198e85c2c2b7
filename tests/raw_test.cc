#include "converter/raw.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tests/scene_capture.h"

namespace {

const TrianglePrefix NO_PREFIX{};

class RawTest : public SceneTest {
 protected:
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    std::istringstream in(written());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

TEST_F(RawTest, FirstStripOfAHollowSegment) {
  emit_raw_segment(0, 2, 1, 1, 0.5, 8, NO_PREFIX);
  auto all = lines();
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all[0], "0 1.41421 1.41421  1 0 1  0 0 2");
  EXPECT_EQ(all[1], "0 1.41421 1.41421  1 0.707107 0.707107  1 0 1");
  EXPECT_EQ(all[2], "0 1.06066 1.06066  1 0 0.5  0 0 1.5");
  EXPECT_EQ(all[3], "0 1.06066 1.06066  1 0.353553 0.353553  1 0 0.5");
  // The second strip starts where the first one ended.
  EXPECT_EQ(all[4], "0 2 7.93266e-13  1 0.707107 0.707107  0 1.41421 1.41421");
}

TEST_F(RawTest, PrefixIsWrittenWhenItsFirstValueIsNotNegative) {
  emit_raw_segment(0, 2, 1, 1, 0.5, 8, TrianglePrefix{1, 0.5, 0});
  auto with_prefix = lines();
  EXPECT_EQ(with_prefix[0], "1 0.5 0  0 1.41421 1.41421  1 0 1  0 0 2");
  emit_raw_segment(0, 2, 1, 1, -1, 8, TrianglePrefix{-0.0, 7, 8});
  EXPECT_EQ(lines()[0], "-0 7 8  0 1.41421 1.41421  1 0 1  0 0 2");
  emit_raw_segment(0, 2, 1, 1, -1, 8, TrianglePrefix{-1e-9, 7, 8});
  EXPECT_EQ(lines()[0], "0 1.41421 1.41421  1 0 1  0 0 2");
}

// segments x the number of triangle conditions that hold, the same kinds in every strip.
TEST_F(RawTest, LineCounts) {
  struct Row {
    double prev_radius, radius, wall;
    int segments;
    size_t count;
  };
  for (Row row : {Row{2, 1, 0.5, 8, 32}, Row{2, 1, -1, 8, 16}, Row{0, 1, -1, 10, 10},
                  Row{1, 0, -1, 10, 10}, Row{0, 0, -1, 8, 0}, Row{2, 1, 1, 255, 255 * 3},
                  Row{3, 3, 5, 1, 2}, Row{-1, -2, 0.5, 3, 0}}) {
    emit_raw_segment(0, row.prev_radius, 1, row.radius, row.wall,
                     static_cast<uint8_t>(row.segments), NO_PREFIX);
    EXPECT_EQ(lines().size(), row.count)
        << row.prev_radius << " " << row.radius << " " << row.wall << " " << row.segments;
  }
}

TEST_F(RawTest, ABoreWhoseInnerRadiusChangesSignEndsOnTheAxis) {
  // Inner radius 0.5 at the previous end, -1 at the current one: only inner A, and its corner 2
  // is the apex at x = 1/3 on the axis, not a point across it.
  emit_raw_segment(0, 2, 1, 0.5, 1.5, 4, NO_PREFIX);
  auto all = lines();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[2], "0 0.5 1.98316e-13  0.333333 0 0  0 0 0.5");
  EXPECT_EQ(all[8], "0 -0.5 -5.95171e-13  0.333333 0 -0  0 3.96633e-13 -0.5");
  // The mirror case: -1 at the previous end, 0.5 at the current one; only inner B, a fan around
  // the apex, which now stands in for the previous circle.
  emit_raw_segment(0, 0.5, 1, 2, 1.5, 4, NO_PREFIX);
  all = lines();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[2], "0.666667 0 0  1 0.5 1.98316e-13  1 0 0.5");
  // Inner radii of one sign keep their circles.
  emit_raw_segment(0, 2, 1, 0.5, 0.25, 4, NO_PREFIX);
  all = lines();
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all[2], "0 1.75 6.94108e-13  1 0 0.25  0 0 1.75");
}

TEST_F(RawTest, CornersOnTheAxisKeepTheSignOfZero) {
  emit_raw_segment(0, 2, 1, 0, -1, 4, NO_PREFIX);
  auto all = lines();
  ASSERT_EQ(all.size(), 4u);
  // The quarter turns of the 13-digit pi leave tiny coordinates where sine or cosine would be 0.
  EXPECT_EQ(all[1], "0 1.58653e-12 -2  1 0 0  0 2 7.93266e-13");
  EXPECT_EQ(all[3], "0 -3.17306e-12 2  1 -0 -0  0 -2 -2.38069e-12");
}

}  // namespace
