#include "converter/raw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "converter/geometry.h"
#include "converter/povray.h"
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

namespace {

// The triangle lines of one call written the plain way: snprintf for every number, the sines and
// cosines of the running sum computed where they are used. The emitter's kept texts must give the
// same bytes whatever it kept from earlier calls.
std::string plain_raw(double px, double pr, double x, double r, double wall, int segments) {
  auto corner = [](double p, double y, double z) {
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", p, y, z);
    return std::string(text);
  };
  struct Circle {
    double p, q, distance, y, z;
  };
  Circle circles[4] = {{px, pr, pr, 0, pr},
                       {x, r, r, 0, r},
                       {px, pr - wall, pr - wall, 0, 0},
                       {x, r - wall, r - wall, 0, 0}};
  double a = pr - wall;
  double b = r - wall;
  if ((a > 0 && b < 0) || (a < 0 && b > 0)) {
    Circle& negative = a < 0 ? circles[2] : circles[3];
    negative.p = cone_apex_x(px, a, x, b);
    negative.distance = 0;
  }
  for (Circle& c : circles) c.z = c.distance;
  std::string text;
  double step = (2 * PI_APPROX) / segments;
  double angle = step;
  for (int k = 1; k <= segments; ++k) {
    double s = std::sin(angle);
    double c = std::cos(angle);
    for (int surface = 0; surface < (wall >= 0 ? 2 : 1); ++surface) {
      Circle& prev = circles[2 * surface];
      Circle& cur = circles[2 * surface + 1];
      std::string prev_now = corner(prev.p, prev.distance * s, prev.distance * c);
      std::string cur_now = corner(cur.p, cur.distance * s, cur.distance * c);
      std::string prev_then = corner(prev.p, prev.y, prev.z);
      std::string cur_then = corner(cur.p, cur.y, cur.z);
      if (prev.q > 0) text += prev_now + "  " + cur_then + "  " + prev_then + "\n";
      if (cur.q > 0) text += prev_now + "  " + cur_now + "  " + cur_then + "\n";
      prev.y = prev.distance * s;
      prev.z = prev.distance * c;
      cur.y = cur.distance * s;
      cur.z = cur.distance * c;
    }
    angle += step;
  }
  return text;
}

}  // namespace

// Sequences chosen to take every path of the circle texts kept between calls: a circle made anew,
// found again at the next segment's start, shared by both ends of a cylinder, made again for
// another strip count, the apex on the axis, slots taken over once six are in use, and a call
// whose first circle is found in the oldest slot while it still needs three new ones (the oldest
// slot must not be taken from it).
TEST_F(RawTest, KeptCircleTextsGiveThePlainText) {
  struct Call {
    double px, pr, x, r, wall;
    int segments;
  };
  const Call calls[] = {
      {0, 2, 1, 3, -1, 8},       {1, 3, 2, 3, -1, 8},      {2, 3, 3, 1.5, 0.5, 8},
      {3, 1.5, 4, 1.5, 0.5, 12}, {4, 1.5, 5, 1.5, 0.5, 8}, {5, 4, 6, 0.5, 1, 8},
      {6, 0.5, 7, 4, 1, 8},      {7, 11, 8, 12, 1, 7},     {8, 13, 9, 14, 1, 7},
      {9, 11, 10, 15, 2, 7},     {10, 21, 11, 22, 3, 7},   {11, 3, 12, 3, 0, 255},
      {12, -0.0, 13, 3, -1, 5},  {13, 3, 14, -0.0, -1, 5}, {14, 2, 15, 2, 2, 3},
  };
  for (const Call& call : calls) {
    emit_raw_segment(call.px, call.pr, call.x, call.r, call.wall,
                     static_cast<uint8_t>(call.segments), NO_PREFIX);
    EXPECT_EQ(written(), plain_raw(call.px, call.pr, call.x, call.r, call.wall, call.segments))
        << call.px << " " << call.pr << " " << call.x << " " << call.r << " " << call.wall;
  }
}
