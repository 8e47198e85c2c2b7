#include "mesh/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "section/outline.h"

namespace {

MeshPlan plan_of(std::vector<ProfilePoint> points, uint32_t segments) {
  return plan_mesh(union_outline(stretches_of(points)), segments, Axis::Z, 1);
}

// Four segments make the cylinder of radius 2 and length 3 a square prism: its square has
// sides of 2 sqrt 2, area 8.
TEST(MeshStats, ASquarePrism) {
  MeshStats stats = measure_mesh(plan_of({{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}, 4));
  EXPECT_DOUBLE_EQ(stats.high.x - stats.low.x, 4);
  EXPECT_DOUBLE_EQ(stats.high.y - stats.low.y, 4);
  EXPECT_DOUBLE_EQ(stats.high.z - stats.low.z, 3);
  EXPECT_NEAR(stats.volume, 24, 1e-12);
  EXPECT_NEAR(stats.area, 16 + 24 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(stats.triangles, 16u);  // two fans of 4, a band of 8
  EXPECT_EQ(stats.vertices, 10u);   // two rings, two poles
  EXPECT_EQ(stats.parts, 1u);
}

// Parts: two cones meeting at a point of the axis are one loop and two surfaces; a ring
// cavity is a loop of its own; a thin shell that never reaches the axis is one.
TEST(MeshStats, Parts) {
  struct Row {
    std::vector<ProfilePoint> points;
    uint64_t parts;
  };
  std::vector<Row> rows = {
      {{{0, 0, 0}, {0, 2, -1}, {3, 0, -1}, {6, 2, -1}, {6, 0, -1}}, 2},
      {{{0, 0, 0},
        {0, 3, -1},
        {1, 3, -1},
        {4, 3, 0.5},
        {5, 3, -1},
        {5, 1, 0},
        {1, 1, -1},
        {1, 0, -1}},
       2},
      {{{0, 3, 0}, {4, 2, 0.1}}, 1},
  };
  for (const Row& row : rows) EXPECT_EQ(measure_mesh(plan_of(row.points, 8)).parts, row.parts);
}

TEST(MeshStats, OneLineEachInOrder) {
  MeshStats stats;
  stats.high = Vec3{1, 2, 95};
  stats.volume = 34740.16;
  stats.area = 0.5;
  stats.triangles = 1846;
  stats.vertices = 925;
  stats.parts = 1;
  EXPECT_EQ(stats_text(stats),
            "size_x = 1\nsize_y = 2\nsize_z = 95\nvolume = 34740.16\narea = 0.5\n"
            "triangles = 1846\nvertices = 925\nparts = 1\n");
}

}  // namespace
