#include "mesh/figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double PI = std::numbers::pi;

struct FiguresCase {
  const char* name;
  std::vector<ProfilePoint> points;
  double capacity;  // by hand: cylinders pi r^2 h, frustums pi h (R^2 + R r + r^2) / 3
  double volume;
};

// Cups on a floor 1 thick from x = 0, their walls 0.5 thick.
const FiguresCase CASES[] = {
    {"solid cylinder", {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}, 0, 12 * PI},
    {"cylinder cup", {{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {5, 3, 0.5}}, 25 * PI, 20 * PI},
    {"drain hole in the floor", {{0, 3, 0}, {1, 3, 2.5}, {5, 3, 0.5}}, 0, 19.75 * PI},
    // The wall stops from 3 to 3.5: filled to 3.
    {"hole part way up",
     {{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {3, 3, 0.5}, {3.5, 3, 0}, {5, 3, 0.5}},
     12.5 * PI,
     18.625 * PI},
    // Radius 3.5 below a collar of bore 2 and a neck narrowing from 3.5 to 2: all of it counts.
    {"undercut vase",
     {{0, 0, 0}, {0, 4, -1}, {1, 4, -1}, {4, 4, 0.5}, {5, 4, 2}, {7, 2.5, 0.5}},
     56.25 * PI,
     (16 + 3 * 3.75 + 12 + 2 * (16 + 10 + 6.25 - 12.25 - 7 - 4) / 3) * PI},
    {"sealed cavity",
     {{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {4, 3, 0.5}, {5, 3, -1}, {5, 0, -1}},
     0,
     (18 + 3 * 2.75) * PI},
    // The water lands on the knob and runs down it to the floor.
    {"knob above the rim",
     {{0, 0, 0}, {0, 4, -1}, {1, 4, -1}, {3, 4, 0.5}, {1, 1, 0}, {4, 1, -1}},
     22.5 * PI,
     (16 + 2 * 3.75 + 3) * PI},
    {"knob below the rim",
     {{0, 0, 0}, {0, 4, -1}, {1, 4, -1}, {3, 4, 0.5}, {1, 1, 0}, {2, 1, -1}},
     23.5 * PI,
     (16 + 2 * 3.75 + 1) * PI},
    // It drips from the cap's edge onto the floor.
    {"knob under a cap",
     {{0, 0, 0},
      {0, 4, -1},
      {1, 4, -1},
      {3, 4, 0.5},
      {1, 0.5, 0},
      {4, 0.5, -1},
      {4, 1.5, 0},
      {4.5, 1.5, -1}},
     24 * PI,
     (16 + 2 * 3.75 + 0.75 + 0.5 * 2.25) * PI},
    // Three tiers on the floor of a cup 2.5 deep, each overhanging the one below, the top one
    // above the rim: the water drips from tier to tier down to the floor.
    {"tiers in a cup",
     {{0, 0, 0},
      {0, 6, -1},
      {1, 6, -1},
      {3.5, 6, 0.5},
      {1, 3, 0},
      {2, 2.5, -1},
      {2, 2.8, 0},
      {3, 2.3, -1},
      {3, 2.6, 0},
      {4, 2.1, -1}},
     (5.5 * 5.5 * 2.5 - (9 + 7.5 + 6.25) / 3 - (7.84 + 6.44 + 5.29) / 3 -
      0.5 * (6.76 + 2.6 * 2.35 + 2.35 * 2.35) / 3) *
         PI,
     (36 + 14.375 + (22.75 + 19.57 + 16.63) / 3) * PI},
    // The bore a cone from the axis at x = 1: the water pools at its point.
    {"conical bowl",
     {{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {1, 0.5, 0}, {4, 3, 0.5}},
     6.25 * PI,
     (9 + (9 + 1.5 + 0.25) - 6.25) * PI},
    // A cap above it: the water drips from its edge onto the cone and runs down to the point.
    {"cap above a conical bowl",
     {{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {1, 0.5, 0}, {4, 3, 0.5}, {5, 1, 0}, {5.5, 1, -1}},
     6.25 * PI,
     14 * PI},
    // Running off its flat top, the water holds nothing.
    {"upside-down cup", {{0, 3, 0}, {4, 3, 0.5}, {5, 3, -1}, {5, 0, -1}}, 0, 20 * PI},
    // Nothing on the axis: the water runs through.
    {"tube", {{0, 3, 0}, {5, 3, 0.5}}, 0, 13.75 * PI},
};

TEST(PieceFigures, CapacityAndVolume) {
  for (const FiguresCase& c : CASES) {
    PieceFigures f = piece_figures(union_outline(stretches_of(c.points)));
    EXPECT_NEAR(f.capacity_mm3, c.capacity, 1e-12 * (1 + c.capacity)) << c.name;
    EXPECT_NEAR(f.volume_mm3, c.volume, 1e-12 * c.volume) << c.name;
  }
}

TEST(PieceFigures, SizeAndWeight) {
  std::vector<OutlineLoop> rod =
      union_outline(stretches_of(std::vector<ProfilePoint>{{2, 3, 0}, {7, 3, -1}}));
  PieceFigures f = piece_figures(rod, 0.7);
  EXPECT_DOUBLE_EQ(f.height_mm, 5);
  EXPECT_DOUBLE_EQ(f.diameter_mm, 6);
  EXPECT_NEAR(f.weight_g, 45 * PI / 1000 * 0.7, 1e-15);
  EXPECT_EQ(piece_figures(rod).weight_g, 0);
}

// The rim a point: the air inside and the air outside meet there, at the level the water
// reaches, and are apart.
TEST(PieceFigures, PointedRim) {
  std::vector<OutlineLoop> cup{{{0, 0}, {5, 0}, {5, 25}, {50, 27.5}, {0, 30}}};
  EXPECT_NEAR(capacity_of(cup), PI * 45 * (27.5 * 27.5 + 27.5 * 25 + 25 * 25) / 3, 1e-9);
}

// A sphere of 2000 chords: its volume within their error, holding nothing, exactly.
TEST(PieceFigures, Sphere) {
  OutlineLoop loop{{-5, 0}, {5, 0}};
  for (int k = 1; k < 2000; ++k)
    loop.push_back(OutlinePoint{5 * std::cos(PI * k / 2000), 5 * std::sin(PI * k / 2000)});
  PieceFigures f = piece_figures(std::vector<OutlineLoop>{loop});
  EXPECT_EQ(f.capacity_mm3, 0);
  EXPECT_NEAR(f.volume_mm3 / (4 * PI * 125 / 3), 1, 1e-5);
}

// Standing on its rim, a cup keeps nothing; far from the origin, the same cup the same water.
TEST(PieceFigures, WhereItStands) {
  std::vector<OutlineLoop> cup = union_outline(
      stretches_of(std::vector<ProfilePoint>{{0, 0, 0}, {0, 3, -1}, {1, 3, -1}, {5, 3, 0.5}}));
  std::vector<OutlineLoop> over = cup, far = cup;
  for (OutlineLoop& loop : over) {
    for (OutlinePoint& p : loop) p.x = -p.x;
    std::reverse(loop.begin(), loop.end());
  }
  for (OutlineLoop& loop : far)
    for (OutlinePoint& p : loop) p.x += 1e6;
  EXPECT_EQ(capacity_of(over), 0);
  EXPECT_NEAR(capacity_of(far), 25 * PI, 1e-6);
}

}  // namespace
