#include "section/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double PI = std::numbers::pi;

std::vector<OutlineLoop> union_of(std::vector<ProfilePoint> points) {
  return union_outline(stretches_of(points));
}

double signed_area(const OutlineLoop& loop) {
  double sum = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const OutlinePoint& a = loop[i];
    const OutlinePoint& b = loop[(i + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

TEST(MeshStretches, ImpliedStartBeforeTheFirstPointAndNoStretchForWallZero) {
  std::vector<Stretch> s =
      stretches_of(std::vector<ProfilePoint>{{1, 2, -1}, {3, 2, 0}, {4, 1, 0.5}});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x0, IMPLIED_START);
  EXPECT_EQ(s[0].r0, IMPLIED_START);
  EXPECT_EQ(s[0].x1, 1);
  EXPECT_EQ(s[1].x0, 3);
  EXPECT_EQ(s[1].r0, 2);
  EXPECT_EQ(s[1].wall, 0.5);
}

struct UnionCase {
  const char* name;
  std::vector<ProfilePoint> points;
  size_t outer_loops;
  size_t holes;
  double volume;  // Pappus, worked out by hand
};

// Volumes of revolution by hand: cylinder pi r^2 h, cone pi r^2 h / 3, frustum
// pi h (R^2 + R r + r^2) / 3.
const UnionCase UNION_CASES[] = {
    {"cylinder", {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}, 1, 0, 12 * PI},
    {"retraced cylinder", {{0, 2, 0}, {3, 2, -1}, {0, 2, -1}, {3, 2, -1}}, 1, 0, 12 * PI},
    {"backwards in x", {{3, 2, 0}, {0, 2, -1}}, 1, 0, 12 * PI},
    {"cone from the axis", {{0, 0, 0}, {3, 2, -1}}, 1, 0, 4 * PI},
    // One loop each: the waist lies on the loop's own edge along the axis, which the mesh leaves
    // out; the mesh has two parts.
    {"hourglass: two cones at a pole", {{0, 2, 0}, {3, 0, -1}, {6, 2, -1}}, 1, 0, 8 * PI},
    {"radius changes sign: two cones", {{0, 2, 0}, {6, -2, -1}}, 1, 0, 8 * PI},
    {"shell: cylinder less its bore", {{0, 2, 0}, {3, 2, 0.5}}, 1, 0, 3 * PI*(4 - 2.25)},
    {"bore wider than the radius: solid", {{0, 2, 0}, {3, 2, -5}}, 1, 0, 12 * PI},
    {"wall above the radius: solid", {{0, 2, 0}, {3, 2, 7}}, 1, 0, 12 * PI},
    {"touching at a corner", {{0, 1, 0}, {1, 1, -1}, {1, 2, 0}, {2, 2, 1}}, 2, 0, PI + PI*(4 - 1)},
    {"closed ring cavity",
     {{0, 3, 0}, {1, 3, -1}, {4, 3, 0.5}, {5, 3, -1}, {5, 1, 0}, {1, 1, -1}},
     1,
     1,
     PI * 9 * 5 - PI * 3 * (2.5 * 2.5 - 1)},
    {"zero length only", {{1, 1, 0}, {1, 5, -1}}, 0, 0, 0},
    {"zero radius only", {{0, 0, 0}, {5, 0, -1}}, 0, 0, 0},
    {"walls of 0 only", {{0, 1, 0}, {5, 1, 0}}, 0, 0, 0},
};

TEST(MeshUnion, LoopsAndVolumeOfEachOutline) {
  for (const UnionCase& c : UNION_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<OutlineLoop> loops = union_of(c.points);
    size_t outer = 0, holes = 0;
    for (const OutlineLoop& loop : loops) {
      (signed_area(loop) > 0 ? outer : holes) += 1;
      for (const OutlinePoint& p : loop) EXPECT_GE(p.y, 0);
    }
    EXPECT_EQ(outer, c.outer_loops);
    EXPECT_EQ(holes, c.holes);
    EXPECT_NEAR(revolved_volume(loops), c.volume, 1e-12 * (1 + c.volume));
  }
}

// The grid follows the largest coordinate, so that huge and tiny pieces keep their shape.
TEST(MeshUnion, HugeAndTinyPiecesKeepTheirVolume) {
  for (double scale : {1e100, 1e-100, 0x1p-1000, 1e300}) {
    SCOPED_TRACE(scale);
    std::vector<OutlineLoop> loops =
        union_outline(std::vector<Stretch>{{0, 0, 0, 2 * scale, -1},
                                           {0, 2 * scale, 3 * scale, 2 * scale, -1},
                                           {3 * scale, 2 * scale, 3 * scale, 0, -1}});
    ASSERT_EQ(loops.size(), 1u);
    double cube = scale * scale * scale;
    if (std::isfinite(cube) && cube > 0) {
      EXPECT_NEAR(revolved_volume(loops) / cube, 12 * PI, 1e-9);
    }
  }
}

// A stretch far smaller than the largest is rounded to the grid, never beyond it.
TEST(MeshUnion, ASpeckBesideAHugeStretchRoundsAway) {
  std::vector<OutlineLoop> loops = union_outline(
      std::vector<Stretch>{{0, 1e20, 1e20, 1e20, -1}, {2e20, 1e-10, 2e20 + 1e-10, 1e-10, -1}});
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_NEAR(revolved_volume(loops), PI * 1e60, 1e-9 * PI * 1e60);
}

}  // namespace
