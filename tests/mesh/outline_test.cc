#include "section/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader.h"
#include "section/loops.h"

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

std::vector<OutlineLoop> scaled_loops(std::vector<OutlineLoop> loops, int x_exponent,
                                      int r_exponent) {
  for (OutlineLoop& loop : loops) {
    for (OutlinePoint& p : loop) p = {std::ldexp(p.x, x_exponent), std::ldexp(p.y, r_exponent)};
  }
  return loops;
}

std::vector<Stretch> scaled_stretches(std::vector<Stretch> stretches, int x_exponent,
                                      int r_exponent) {
  for (Stretch& s : stretches) {
    s = Stretch{std::ldexp(s.x0, x_exponent), std::ldexp(s.r0, r_exponent),
                std::ldexp(s.x1, x_exponent), std::ldexp(s.r1, r_exponent),
                s.wall < 0 ? s.wall : std::ldexp(s.wall, r_exponent)};
  }
  return stretches;
}

bool same_loops(const std::vector<OutlineLoop>& a, const std::vector<OutlineLoop>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t j = 0; j < a[i].size(); ++j) {
      if (a[i][j].x != b[i][j].x || a[i][j].y != b[i][j].y) return false;
    }
  }
  return true;
}

// A shell on a cylinder with a cone between: corners, a bore and a crossing of the wall.
const std::vector<Stretch> SCALED_PIECE = {
    {0, 0, 0, 2, -1}, {0, 2, 3, 2, -1}, {3, 2, 5, 4, 1}, {5, 4, 6, 0.5, 1}, {6, 0.5, 6, 0, -1}};

// The grid scales each axis by its own power of two: scaling either axis by one scales the loops
// exactly, at the ends of the doubles' range too.
TEST(MeshUnion, APowerOfTwoOnEitherAxisScalesTheLoopsExactly) {
  std::vector<OutlineLoop> unit = union_outline(SCALED_PIECE);
  ASSERT_FALSE(unit.empty());
  const int exponents[][2] = {{996, 996}, {-1000, -1000}, {1000, -1000}, {-1018, 900}, {40, 0}};
  for (const auto& e : exponents) {
    SCOPED_TRACE(std::to_string(e[0]) + " " + std::to_string(e[1]));
    std::vector<OutlineLoop> loops = union_outline(scaled_stretches(SCALED_PIECE, e[0], e[1]));
    EXPECT_TRUE(same_loops(loops, scaled_loops(unit, e[0], e[1])));
  }
}

// Scales that are not powers of two: every point within grid steps (2^-50 of the largest) of
// the unit piece's point times the scale, and the volume scaled back that of the unit piece.
TEST(MeshUnion, HugeAndTinyPiecesKeepTheirShape) {
  std::vector<OutlineLoop> unit = union_outline(SCALED_PIECE);
  for (double scale : {1e300, 1e-300, 1e100, 3e-300}) {
    SCOPED_TRACE(scale);
    std::vector<Stretch> stretches = SCALED_PIECE;
    for (Stretch& s : stretches) {
      s = Stretch{s.x0 * scale, s.r0 * scale, s.x1 * scale, s.r1 * scale,
                  s.wall < 0 ? s.wall : s.wall * scale};
    }
    std::vector<OutlineLoop> loops = union_outline(stretches);
    ASSERT_EQ(loops.size(), unit.size());
    int exponent = -std::ilogb(scale);
    double m = std::ldexp(scale, exponent);  // the scale's mantissa, in [1, 2)
    double step = std::ldexp(1.0, -44);      // four steps of a grid of 2^50 over 16
    for (size_t i = 0; i < loops.size(); ++i) {
      ASSERT_EQ(loops[i].size(), unit[i].size());
      for (size_t j = 0; j < loops[i].size(); ++j) {
        EXPECT_NEAR(std::ldexp(loops[i][j].x, exponent), unit[i][j].x * m, step * m);
        EXPECT_NEAR(std::ldexp(loops[i][j].y, exponent), unit[i][j].y * m, step * m);
      }
    }
    double expected = revolved_volume(unit) * m * m * m;
    EXPECT_NEAR(revolved_volume(scaled_loops(loops, exponent, exponent)), expected,
                1e-12 * expected);
  }
}

// A stretch far smaller than the largest is rounded to the grid, never beyond it.
TEST(MeshUnion, ASpeckBesideAHugeStretchRoundsAway) {
  std::vector<OutlineLoop> loops = union_outline(
      std::vector<Stretch>{{0, 1e20, 1e20, 1e20, -1}, {2e20, 1e-10, 2e20 + 1e-10, 1e-10, -1}});
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_NEAR(revolved_volume(loops), PI * 1e60, 1e-9 * PI * 1e60);
}

struct SteepCase {
  const char* name;
  std::vector<Stretch> stretches;
  double volume;  // shapely's, in units of 2^22 along the axis and 2^42 across it
};

// Shells so steep that across their slope they are thinner than a step of the grid (the fuzz
// target's findings): Clipper's rounded intersections once carried a loop across its own edge,
// giving a negative volume, or filled the gap between two shells. What is left of them bounds
// the stretches' volume to within the grid's rounding, whichever way the stretches are taken.
const SteepCase STEEP_CASES[] = {
    {"two shells meeting at a steep apex",
     {{0.01, 0.01, 30, 2222222222222, 40},
      {30, 2222222222222, 6, 2.5, 0.8},
      {6, 2.5, 2222220, 1, 0.3}},
     2.908786036491094e-17},
    {"between three shells",
     {{0.01, 0.01, 30, 2222222222222, 40},
      {30, 2222222222222, 6, 2.5, 0.8},
      {6, 2.5, -1, 39, 1},
      {-1, 39, 0.3, 0.4, -1},
      {0.3, 0.4, 3.2, 1.2, -2},
      {3.2, 1.2, 22, 2222222222222, 1},
      {0.4, 1, 1, 0.3, 3},
      {1, 0.3, 0.41, 4, -1},
      {0.41, 4, 39, 1, 0.3},
      {39, 1, 0.4, -1, 3.2},
      {0.4, -1, 1.2, -2, 22},
      {1.2, -2, 2222220, 1, 0.3},
      {2222220, 1, 3, 0.41, 4},
      {3, 0.41, -1, 39, 1},
      {-1, 39, 0.3, 0.4, -1},
      {0.3, 0.4, 3.2, 1.2, -2},
      {3.2, 1.2, 22, 2222222224, -1}},
     1.1984515857820288e-12},
};

TEST(MeshUnion, ShellsThinnerThanAStepAcrossTheirSlope) {
  for (const SteepCase& c : STEEP_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<Stretch> reversed(c.stretches.rbegin(), c.stretches.rend());
    for (const std::vector<Stretch>& stretches : {c.stretches, reversed}) {
      std::vector<OutlineLoop> loops = union_outline(stretches);
      EXPECT_EQ(loops_fault(loops), "");
      double volume = revolved_volume(scaled_loops(loops, -22, -42));
      EXPECT_GT(volume, 0);
      EXPECT_NEAR(volume, c.volume, 0x1p-40 * static_cast<double>(stretches.size() + 1));
    }
  }
}

// A thin piece keeps its radius wherever it lies along the axis: a union is unchanged by scaling
// one axis, so the radius has a grid of its own.
TEST(MeshUnion, AThinPieceFarAlongTheAxisKeepsItsRadius) {
  std::vector<OutlineLoop> loops = union_of({{0, 1e-9, 0}, {1e6, 1e-9, -1}});
  ASSERT_EQ(loops.size(), 1u);
  double largest = 0;
  for (const OutlinePoint& p : loops[0]) largest = std::max(largest, p.y);
  EXPECT_EQ(static_cast<float>(largest), 1e-9f);
  EXPECT_NEAR(largest, 1e-9, 0x1p-50 * 1e-9);
  EXPECT_NEAR(revolved_volume(loops), PI * 1e-18 * 1e6, 1e-9 * PI * 1e-12);
}

std::vector<ProfilePoint> profile(std::string_view text) {
  input_from_string(text);
  start_profile();
  std::vector<ProfilePoint> points;
  ProfilePoint point;
  if (read_first_point(point) != PointRead::COMPLETE) return points;
  do {
    points.push_back(point);
  } while (read_next_point(point) == PointRead::COMPLETE && !is_terminator(point));
  return points;
}

struct FoundCase {
  const char* name;
  const char* profile;
  double volume;  // Pappus on shapely's union of the same stretches
};

// Profiles the union once got wrong, the fuzz target's findings among them.
const FoundCase FOUND_CASES[] = {
    // Joined into one polygon on x alone, two stretches overlapped along x = 0: 1971.9.
    {"joined on x alone", "1 3 0  0 31 1  0 1 3  -1 5 3  1 -2 2  -1 31 551  0 31 1  -1 -1 -1",
     2181.8621191905954},
    {"a floor above the last outer", "0 1 0  1 1 -1  1 5 0  2 5 1  -1 -1 -1", 10 * PI},
    {"an outer below the last floor", "0 5 0  1 5 1  1 1 0  2 1 -1  -1 -1 -1", 10 * PI},
    {"past the axis (fuzz)",
     "0 3 3 0  1 0.3 .4 -1  40  1 0.3 .4 -1  4.2 1.2 -1  6 2.5 0.4 -1  4 .2 -1  6 21  6 2.5 0.4 "
     "-1  4 0.4 -1  4.2 1.2 -1  6 2.5 0  1 .2  8 3 .5 0.2  8 3 -1 -1",
     831.0431491815016},
    {"a pole between cones (fuzz)", "0 1 0 021     -1 -1 -1", 21.991148575128552},
    {"goblet-like (fuzz)",
     "-1 0 24  0 0 0  0 3 -1  0.3 3 -1  0.6 0.6 -1  3 0.4 -1  3.5 2 -1  5 3 0.2  -1 -1 -1",
     21.019349247618113},
};

TEST(MeshUnion, FoundCasesHaveShapelysVolume) {
  for (const FoundCase& c : FOUND_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<OutlineLoop> loops = union_of(profile(c.profile));
    EXPECT_EQ(loops_fault(loops), "");
    EXPECT_NEAR(revolved_volume(loops), c.volume, 1e-9 * c.volume);
  }
}

// Going back and forth over one stretch of the axis: 60 points of the profile the benchmark
// takes to 20,000.
TEST(MeshUnion, BackAndForthOverTheAxisHasShapelysVolume) {
  std::vector<ProfilePoint> points = {{0, 1, 0}};
  for (int k = 0; k < 60; ++k) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%.6f", 1 + (k % 7) / 3.0);
    points.push_back({(37 * k % 100) / 10.0, std::strtod(radius, nullptr), -1});
  }
  std::vector<OutlineLoop> loops = union_of(points);
  EXPECT_EQ(loops_fault(loops), "");
  EXPECT_NEAR(revolved_volume(loops), 259.23948047695285, 1e-9 * 259.2);
}

struct StatusCase {
  const char* name;
  std::vector<Stretch> stretches;
  UnionStatus status;
};

TEST(MeshUnion, EachReasonForNoOutline) {
  const StatusCase cases[] = {
      {"no stretch", {}, UnionStatus::NO_VOLUME},
      {"zero length and zero radius", {{1, 1, 1, 5, -1}, {0, 0, 5, 0, -1}}, UnionStatus::NO_VOLUME},
      {"a piece of 1e-308", {{0, 1e-308, 1e-308, 1e-308, -1}}, UnionStatus::DONE},
      {"a radius of 1e-310", {{0, 1e-310, 1, 1e-310, -1}}, UnionStatus::DONE},
      {"the smallest double", {{0, 0x1p-1074, 0x1p-1074, 0x1p-1074, -1}}, UnionStatus::DONE},
      {"one step of x at 1e6", {{1e6, 1, std::nextafter(1e6, 2e6), 1, -1}}, UnionStatus::TOO_THIN},
      {"the largest double",
       {{0, 0x1.fffffffffffffp1023, 1, 0x1.fffffffffffffp1023, -1}},
       UnionStatus::DONE},
      {"spanning +-1e308", {{-1e308, 1e308, 1e308, 1e308, -1}}, UnionStatus::DONE},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OutlineLoop> loops;
    EXPECT_EQ(union_outline(c.stretches, loops), c.status);
    EXPECT_EQ(loops_fault(loops), "");
    for (const OutlineLoop& loop : loops) {
      for (const OutlinePoint& p : loop) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
}

}  // namespace

// The corners the profile sets come back as its own numbers, not as the grid's nearest steps: a
// mesh written with every digit shows 0.3 and 2.45 where the profile says so.
TEST(MeshOutline, CornersComeBackAsTheProfilesOwnNumbers) {
  std::vector<OutlineLoop> loops = union_of({{0, 0, 0},
                                             {0, 3, -1},
                                             {0.3, 3, -1},
                                             {0.6, 0.6, -1},
                                             {5, 2.6, -1},
                                             {6, 3.1, 0.15},
                                             {9.5, 3.3, 0.15}});
  const std::vector<double> xs = {0, 0.3, 0.6, 5, 6, 9.5};
  const std::vector<double> radii = {0, 3, 0.6, 2.6, 3.1, 3.3, 2.45, 2.95, 3.15};
  ASSERT_FALSE(loops.empty());
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      EXPECT_NE(std::find(xs.begin(), xs.end(), p.x), xs.end()) << p.x;
      EXPECT_NE(std::find(radii.begin(), radii.end(), p.y), radii.end()) << p.y;
    }
  }
}

namespace {

struct MergeCase {
  const char* name;
  std::vector<ProfilePoint> points;
  double step;
  UnionStatus status;
  size_t loops;
  double volume;  // after the merge
};

// A cylinder of radius 1 from 0 to 1 and one from 1 + gap to 2, and shells of a wall.
const MergeCase MERGE_CASES[] = {
    {"a gap below the step closes",
     {{0, 0, 0},
      {0, 1, -1},
      {1, 1, -1},
      {1, 0, -1},
      {1.00000001, 0, 0},
      {1.00000001, 1, -1},
      {2, 1, -1},
      {2, 0, -1}},
     0x1p-16,
     UnionStatus::DONE,
     1,
     2 * PI},
    {"a gap above the step stays",
     {{0, 0, 0},
      {0, 1, -1},
      {1, 1, -1},
      {1, 0, -1},
      {1.5, 0, 0},
      {1.5, 1, -1},
      {2, 1, -1},
      {2, 0, -1}},
     0x1p-16,
     UnionStatus::DONE,
     2,
     1.5 * PI},
    {"a wall below the step goes",
     {{0, 1, 0}, {3, 1, 1e-6}},
     0x1p-16,
     UnionStatus::NO_VOLUME,
     0,
     0},
    {"a point a hair off the axis lies on it",
     {{0, 1e-9, 0}, {0, 1, -1}, {1, 1, -1}, {1, 1e-9, -1}},
     0x1p-16,
     UnionStatus::DONE,
     1,
     PI},
};

TEST(MeshMerge, PointsCloserThanTheStepBecomeOne) {
  for (const MergeCase& c : MERGE_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<OutlineLoop> loops = union_of(c.points);
    ASSERT_FALSE(loops.empty());
    std::vector<OutlineLoop> merged = loops;
    ASSERT_EQ(merge_near_points(merged, c.step), c.status);
    EXPECT_EQ(merged.size(), c.loops);
    EXPECT_NEAR(revolved_volume(merged), c.volume, 1e-9);
    EXPECT_EQ(loops_fault(merged), "");
    for (const OutlineLoop& loop : merged) {
      for (const OutlinePoint& p : loop) {
        EXPECT_EQ(std::fmod(p.x, c.step), 0);
        EXPECT_EQ(std::fmod(p.y, c.step), 0);
      }
    }
  }
}

TEST(MeshMerge, WithinADistanceBothWays) {
  std::vector<OutlineLoop> cylinder = union_of({{0, 0, 0}, {0, 1, -1}, {1, 1, -1}, {1, 0, -1}});
  std::vector<OutlineLoop> taller = union_of({{0, 0, 0}, {0, 1, -1}, {1.01, 1, -1}, {1.01, 0, -1}});
  // A flange of radius 1 and a wall of 1e-6 out along the axis to x = 2 (inner loop on
  // the cylinder's radius).
  std::vector<OutlineLoop> flanged = union_of(
      {{0, 0, 0}, {0, 1, -1}, {1, 1, -1}, {1, 0, -1}, {1, 1.000001, 0}, {2, 1.000001, 1e-6}});
  EXPECT_TRUE(within_distance(cylinder, cylinder, 1e-9));
  EXPECT_TRUE(within_distance(cylinder, taller, 0.02));
  EXPECT_FALSE(within_distance(cylinder, taller, 0.005));
  EXPECT_FALSE(within_distance(taller, cylinder, 0.005));
  // Taking the wall away moves the piece by its length, however thin it is.
  EXPECT_FALSE(within_distance(flanged, cylinder, 0.5));
  EXPECT_TRUE(within_distance(flanged, cylinder, 1.5));
}

// A traced outline: a wave 100 mm tall, 300,000 points with a trace's jitter of 0.0004 mm, right
// of the axis at x = 50 (page millimetres, y down).
std::vector<FlatShape> traced_outline() {
  FlatShape shape;
  std::vector<OutlinePoint>& ring = shape.rings.emplace_back();
  ring.push_back(OutlinePoint{50, 100});
  for (int i = 0; i < 300000; ++i) {
    double y = 100.0 * i / 300000;
    double jitter = 0.0004 * static_cast<double>(i * 7919LL % 13) / 13;
    ring.push_back(OutlinePoint{70 + 5 * std::sin(y / 7) + jitter, 100 - y});
  }
  ring.push_back(OutlinePoint{50, 0});
  return {shape};
}

size_t points_of(const std::vector<OutlineLoop>& loops) {
  size_t points = 0;
  for (const OutlineLoop& loop : loops) points += loop.size();
  return points;
}

TEST(DrawingSection, ATracedOutlineTakesThePointsItNeeds) {
  std::vector<OutlineLoop> simplified;
  ASSERT_EQ(section_of(traced_outline(), 50, simplified, 0.0125), SectionStatus::DONE);
  EXPECT_LT(points_of(simplified), 1000u);
  // pi times the integral of r^2 over the height, r = 20 + 5 sin(y / 7), by the midpoint rule.
  double volume = 0;
  for (int i = 0; i < 100000; ++i) volume += std::pow(20 + 5 * std::sin((i + 0.5) / 1000 / 7), 2);
  EXPECT_NEAR(revolved_volume(simplified) / (PI * volume / 1000), 1, 1e-3);
  EXPECT_EQ(loops_fault(simplified), "");
  // The points on the axis stay: the piece still closes on it from 0 to 100.
  double low = 100, high = 0;
  for (const OutlinePoint& p : simplified[0]) {
    if (p.y != 0) continue;
    low = std::min(low, p.x);
    high = std::max(high, p.x);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
}

}  // namespace
