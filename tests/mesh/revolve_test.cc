#include "mesh/revolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mesh/mesh_checker.h"
#include "mesh/outline.h"

namespace {

TEST(MeshSegments, SmallestRingWithinTheTolerance) {
  struct Row {
    double tolerance;
    uint32_t segments;
  };
  const Row rows[] = {
      {0.001, 71},
      {0.01, 23},
      {0.5, 3},
      {1, 3},
      {1e9, 3},
      {0, 0},
      {-1, 0},
      {NAN, 0},
      {1e-12, 0},
      // The exact tolerance of 65536 and just below it.
      {1 - std::cos(std::numbers::pi / 65536), 65536},
      {0.999 * (1 - std::cos(std::numbers::pi / 65536)), 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(segments_for_tolerance(row.tolerance, 65536), row.segments) << row.tolerance;
  }
  for (uint32_t n : {3u, 4u, 70u, 71u, 1000u}) {
    EXPECT_EQ(segments_for_tolerance(1 - std::cos(std::numbers::pi / n), 65536), n);
  }
}

std::vector<OutlineLoop> loops_of(std::vector<ProfilePoint> points) {
  return union_outline(stretches_of(points));
}

const std::vector<ProfilePoint> CYLINDER = {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}};

TEST(MeshPlan, CylinderCountsPolesOnceAndRingsOfN) {
  MeshPlan plan = plan_mesh(loops_of(CYLINDER), 5, Axis::X, 1);
  EXPECT_EQ(plan.vertex_count, 2u + 2 * 5);
  EXPECT_EQ(plan.triangle_count, 4u * 5);    // two fans, one band of two triangles a segment
  EXPECT_EQ(plan.normal_count, 2u + 4 * 5);  // both rim rings split at their right angle
}

// Outlines that break a naive mesh; each is held to every guarantee, for several ring sizes,
// every axis and both ways up.
const std::vector<std::vector<ProfilePoint>> OUTLINES = {
    CYLINDER,
    {{0, 0, 0},
     {0, 3, -1},
     {0.3, 3, -1},
     {0.6, 0.6, -1},
     {3, 0.4, -1},
     {3.5, 2, -1},
     {5, 3, 0.2},
     {5, 0, 0}},
    {{0, 3, 0}, {4, 2, 0.1}},                                     // lampshade
    {{1, 2, -1}, {3, 2, -1}},                                     // first point with a wall
    {{0, 0, 0}, {5, 3, 0.5}},                                     // hollow flare from x = 0
    {{0, 0, 0}, {0, 2, -1}, {3, 0, -1}, {6, 2, -1}, {6, 0, -1}},  // hourglass, waist 0
    {{0, 0, 0}, {0, 3, -1}, {3, 1, 2}, {6, 3, 2}, {6, 0, -1}},    // double-cone bore
    {{0, 0, 0}, {0, 1, -1}, {1, 1, -1}, {1, 2, 0}, {2, 2, 1}},    // corner touch
    {{0, 2, 0}, {4, -2, -1}},                                     // radius changes sign
    {{0, 1, 0}, {2, 1, -1}, {2, 0, 0}, {3, 1, -1}},               // cone tip on the axis
    {{0, 3, 0}, {1, 3, -1}, {4, 3, 0.5}, {5, 3, -1}, {5, 1, 0}, {1, 1, -1}},  // ring cavity
    {{0, 2, 0}, {3, 2, 0.5}, {3, 1.5, 0}, {5, 1.5, -1}, {5, 0, -1}},          // shell then a plug
};

TEST(MeshPlan, EveryOutlineMakesAClosedOutwardMesh) {
  for (size_t i = 0; i < OUTLINES.size(); ++i) {
    std::vector<OutlineLoop> loops = loops_of(OUTLINES[i]);
    ASSERT_FALSE(loops.empty()) << i;
    for (uint32_t n : {3u, 4u, 71u}) {
      for (Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
        for (double up : {1.0, -1.0}) {
          MeshPlan plan = plan_mesh(loops, n, axis, up);
          EXPECT_EQ(mesh_checker::check_mesh(loops, plan), "")
              << "outline " << i << ", N " << n << ", axis " << static_cast<int>(axis) << ", up "
              << up;
        }
      }
    }
  }
}

TEST(MeshPlan, AxisAndUpPlaceThePiece) {
  std::vector<OutlineLoop> loops = loops_of(CYLINDER);
  struct Row {
    Axis axis;
    double up;
    double Vec3::*along;
    double low, high;
  };
  const Row rows[] = {{Axis::X, 1, &Vec3::x, 0, 3},
                      {Axis::Y, 1, &Vec3::y, 0, 3},
                      {Axis::Z, 1, &Vec3::z, 0, 3},
                      {Axis::Z, -1, &Vec3::z, -3, 0}};
  for (const Row& row : rows) {
    mesh_checker::Collected c = mesh_checker::collect(plan_mesh(loops, 8, row.axis, row.up));
    double low = 1e9, high = -1e9;
    for (const Vec3& v : c.vertices) {
      low = std::min(low, v.*row.along);
      high = std::max(high, v.*row.along);
    }
    EXPECT_EQ(low, row.low);
    EXPECT_EQ(high, row.high);
  }
}

// Two parts meeting at one point of the axis: each has its own pole there.
TEST(MeshPlan, PartsMeetingAtAPoleHaveAPoleEach) {
  std::vector<OutlineLoop> loops = loops_of({{0, 2, 0}, {3, 0, -1}, {6, 2, -1}});
  mesh_checker::Collected c = mesh_checker::collect(plan_mesh(loops, 6, Axis::X, 1));
  int at_waist = 0;
  for (const Vec3& v : c.vertices) at_waist += v.x == 3 && v.y == 0 && v.z == 0;
  EXPECT_EQ(at_waist, 2);
}

}  // namespace
