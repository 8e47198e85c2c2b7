#include "mesh/revolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mesh/mesh_checker.h"
#include "section/outline.h"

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
          // Turned over about a point of its own, as a piece standing on its first point is.
          MeshPlan plan = plan_mesh(loops, n, axis, up, up < 0 ? 2.5 : 0);
          EXPECT_EQ(mesh_checker::check_mesh(loops, plan), "")
              << "outline " << i << ", N " << n << ", axis " << static_cast<int>(axis) << ", up "
              << up;
        }
      }
    }
  }
}

// Cut open at a few angles, every outline's piece is closed and faces out: the cut faces are
// the section's own loops, where a bore closes on the axis and where parts meet there too.
TEST(MeshPlan, EveryOutlineCutOpenIsClosedAndOutward) {
  std::vector<std::vector<ProfilePoint>> outlines = OUTLINES;
  outlines.push_back({{30, 34, 0}, {2, 32, 32}});  // a bore closing on the axis at its end
  for (size_t i = 0; i < outlines.size(); ++i) {
    std::vector<OutlineLoop> loops = loops_of(outlines[i]);
    for (double angle : {90.0, 180.0, 270.0, 355.0}) {
      for (uint32_t n : {3u, 8u, 64u}) {
        MeshPlan plan = plan_mesh(loops, n, Axis::Z, 1, 0, angle);
        EXPECT_FALSE(plan.cut_faces_failed) << "outline " << i;
        EXPECT_EQ(mesh_checker::check_mesh(loops, plan), "")
            << "outline " << i << ", angle " << angle << ", N " << n;
      }
    }
  }
}

// Loops as a drawing's section may give them, cut open at a few angles: each piece closed and
// facing out.
TEST(MeshPlan, DrawingLoopsCutOpenAreClosedAndOutward) {
  struct Row {
    const char* name;
    std::vector<OutlineLoop> loops;
  };
  const Row rows[] = {
      {"squares meeting at a corner",
       {{{0, 1}, {1, 1}, {1, 2}, {0, 2}}, {{1, 2}, {2, 2}, {2, 3}, {1, 3}}}},
      {"a hole touching its loop",
       {{{0, 1}, {2, 1}, {4, 1}, {4, 5}, {0, 5}}, {{2, 1}, {1, 3}, {3, 3}}}},
      {"a hole with a corner on the loop's edge",
       {{{0, 1}, {4, 1}, {4, 5}, {2, 5}, {0, 5}}, {{2, 5}, {3, 3}, {1, 3}}}},
      {"a hole", {{{0, 1}, {4, 1}, {4, 5}, {0, 5}}, {{1, 2}, {1, 3}, {3, 3}, {3, 2}}}},
      {"triangles meeting on the axis", {{{0, 0}, {2, 0}, {0, 2}}, {{2, 0}, {4, 0}, {4, 2}}}},
      {"a notch down to the axis", {{{0, 0}, {4, 0}, {4, 2}, {2, 0}, {0, 2}}}},
      {"a corner on the axis", {{{2, 0}, {4, 1}, {4, 3}, {2, 3}}}},
      {"corners on the axis, and parts meeting there",
       {{{0, 0}, {2, 0}, {0, 2}}, {{2, 0}, {4, 1}, {4, 3}, {2, 3}}}},
      {"a sawtooth", {{{0, 0}, {6, 0}, {6, 2}, {5, 1}, {4, 2}, {3, 1}, {2, 2}, {1, 1}, {0, 2}}}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(loops_fault(row.loops), "") << row.name;
    for (double angle : {45.0, 180.0, 300.0}) {
      MeshPlan plan = plan_mesh(row.loops, 7, Axis::Y, -1, 1, angle);
      EXPECT_FALSE(plan.cut_faces_failed) << row.name;
      EXPECT_EQ(mesh_checker::check_mesh(row.loops, plan), "") << row.name << ", angle " << angle;
    }
  }
}

// A fuzz finding: points along a diagonal to within a few units of their last bit left the cut
// faces a sliver that, turned to 345.9375 degrees and rounded, faced in. Flipped away, every
// triangle is clear of the rounding.
TEST(MeshPlan, SliverTurnedToTheCutIsFlippedAway) {
  const std::vector<OutlineLoop> loops = {{{-0x1.5c5c5c5c5c5c5p+93, 0},
                                           {0, 0},
                                           {-0x1.006503001302p+81, 0x1.5c5c5c5c5c5c5p+93},
                                           {-0x1.006503001302p+81, 0x1.006503001p+81},
                                           {-0x1.5p+93, 0x1.5p+93},
                                           {-0x1.5p+93, 0x1.5c52d0000604p+93},
                                           {-0x1.506c1dd9787d8p+93, 0x1.506c1dd9787d8p+93},
                                           {-0x1.5c5c55dc5c5c5p+93, 0x1.5c5c55dc5c5c8p+93},
                                           {-0x1.5c5c55dc5c5c5p+93, 0x1.5c5c5c5c5c5c5p+93},
                                           {-0x1.5c5c5c5c5c5c5p+93, 0x1.5c5c5c5c5c5c5p+93}}};
  MeshPlan plan = plan_mesh(loops, 8, Axis::X, -1, 0, 345.9375);
  EXPECT_FALSE(plan.cut_faces_failed);
  EXPECT_EQ(mesh_checker::check_mesh(loops, plan), "");
}

// The cut faces' triangles cover the section exactly: their area is the loops' (holes taken
// away), none of them turned over.
TEST(MeshPlan, CutFacesCoverTheSection) {
  for (size_t i = 0; i < OUTLINES.size(); ++i) {
    MeshPlan plan = plan_mesh(loops_of(OUTLINES[i]), 8, Axis::Z, 1, 0, 90);
    double loops_area = 0;
    for (const OutlineVertex& p : plan.points) {
      const OutlineVertex& q = plan.points[p.next];
      loops_area += (p.x * q.y - q.x * p.y) / 2;
    }
    double triangles_area = 0;
    for (size_t t = 0; t < plan.cut_corners.size(); t += 3) {
      const OutlineVertex& a = plan.points[plan.cut_corners[t] / 2];
      const OutlineVertex& b = plan.points[plan.cut_corners[t + 1] / 2];
      const OutlineVertex& c = plan.points[plan.cut_corners[t + 2] / 2];
      double area = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
      EXPECT_GE(area, 0) << "outline " << i << ", triangle " << t / 3;
      triangles_area += area;
    }
    EXPECT_NEAR(triangles_area, loops_area, 1e-12 * loops_area) << "outline " << i;
  }
}

TEST(MeshPlan, AxisAndUpPlaceThePiece) {
  std::vector<OutlineLoop> loops = loops_of(CYLINDER);
  struct Row {
    Axis axis;
    double up;
    double Vec3::*along;
    double low, high;
    double pivot;
  };
  // Turned over, the piece turns about the pivot: its first point stays where it stands.
  const Row rows[] = {{Axis::X, 1, &Vec3::x, 0, 3, 0},   {Axis::Y, 1, &Vec3::y, 0, 3, 0},
                      {Axis::Z, 1, &Vec3::z, 0, 3, 0},   {Axis::Z, 1, &Vec3::z, 0, 3, 3},
                      {Axis::Z, -1, &Vec3::z, -3, 0, 0}, {Axis::Z, -1, &Vec3::z, 3, 6, 3},
                      {Axis::X, -1, &Vec3::x, 1, 4, 2}};
  for (const Row& row : rows) {
    mesh_checker::Collected c =
        mesh_checker::collect(plan_mesh(loops, 8, row.axis, row.up, row.pivot));
    double low = 1e9, high = -1e9;
    for (const Vec3& v : c.vertices) {
      low = std::min(low, v.*row.along);
      high = std::max(high, v.*row.along);
    }
    EXPECT_EQ(low, row.low) << row.pivot;
    EXPECT_EQ(high, row.high) << row.pivot;
  }
}

// Quarter turns exact, and the table symmetric to the bit, whatever the ring size.
TEST(MeshPlan, TurnTableExactAndSymmetric) {
  std::vector<OutlineLoop> loops = loops_of(CYLINDER);
  for (uint32_t n : {3u, 4u, 6u, 8u, 12u, 64u, 71u, 1000u, 65535u, 65536u}) {
    MeshPlan plan = plan_mesh(loops, n, Axis::Z, 1);
    for (uint32_t j = 0; j < n; ++j) {
      double c = plan.cosines[j], s = plan.sines[j];
      EXPECT_EQ(c, plan.cosines[(n - j) % n]) << n << " " << j;
      EXPECT_EQ(s, -plan.sines[(n - j) % n]) << n << " " << j;
      uint64_t eighths = 8 * uint64_t{j};
      if (eighths % n == 0 && eighths / n % 2 == 0) {
        EXPECT_EQ(std::fabs(c) + std::fabs(s), 1) << n << " " << j;  // 0 and 1, exactly
      } else if (eighths % n == 0) {
        EXPECT_EQ(std::fabs(c), std::fabs(s)) << n << " " << j;
      }
      // The reference loses more of the angle as it grows: ours reduces it first.
      EXPECT_NEAR(c, std::cos(2 * std::numbers::pi * j / n), 4e-15);
      EXPECT_NEAR(s, std::sin(2 * std::numbers::pi * j / n), 4e-15);
    }
  }
}

// A point where the outline runs straight on is no ring; one that bends by the least a double
// can is kept, and so is a straight-on point where another loop touches.
TEST(MeshPlan, StraightOnPointsAreNoRings) {
  const double bent = std::nextafter(2.0, 3.0);
  struct Row {
    std::vector<OutlineLoop> loops;
    uint64_t vertices;  // at 4 segments
  };
  const Row rows[] = {
      {{{{0, 0}, {3, 0}, {3, 2}, {0, 2}}}, 2 + 2 * 4},
      {{{{0, 0}, {3, 0}, {3, 2}, {1.5, 2}, {0, 2}}}, 2 + 2 * 4},        // on the top
      {{{{0, 0}, {3, 0}, {3, 1}, {3, 2}, {1, 2}, {0, 2}}}, 2 + 2 * 4},  // on the end face
      {{{{0, 0}, {1, 0}, {3, 0}, {3, 2}, {0, 2}}}, 2 + 2 * 4},          // on the axis
      {{{{0, 0}, {3, 0}, {3, 2}, {1.5, bent}, {0, 2}}}, 2 + 3 * 4},     // bends
      {{{{0, 1}, {3, 1}, {3, 2}, {1.5, 2}, {0, 2}}, {{1.5, 2}, {2, 3}, {1, 3}}}, 8 * 4},  // touched
      // Bends, though the products that would tell overflow (a fuzz finding).
      {{{{0, 0}, {3e300, 0}, {2e300, 2.000001e300}, {1e300, 1e300}}}, 2 + 2 * 4},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    MeshPlan plan = plan_mesh(rows[i].loops, 4, Axis::Z, 1);
    EXPECT_EQ(plan.vertex_count, rows[i].vertices) << i;
    EXPECT_EQ(mesh_checker::check_mesh(rows[i].loops, plan), "") << i;
  }
}

// Where loops meet, and where one loop leaves the axis on both sides of a point.
TEST(MeshPlan, TouchingPlaces) {
  struct Row {
    std::vector<ProfilePoint> profile;
    std::vector<OutlinePoint> touching;
  };
  const Row rows[] = {
      {CYLINDER, {}},
      {{{0, 1, 0}, {1, 1, -1}, {1, 2, 0}, {2, 2, 1}}, {{1, 1}}},
      {{{0, 2, 0}, {3, 0, -1}, {6, 2, -1}}, {{3, 0}}},
      {{{0, 1, 0}, {1, 1, -1}, {1, 2, 0}, {2, 2, 1}, {2, 1, 0}, {3, 1, -1}}, {{1, 1}, {2, 1}}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    MeshPlan plan = plan_mesh(loops_of(rows[i].profile), 5, Axis::Z, 1);
    ASSERT_EQ(plan.touching.size(), rows[i].touching.size()) << i;
    for (size_t k = 0; k < plan.touching.size(); ++k) {
      EXPECT_EQ(plan.touching[k].x, rows[i].touching[k].x) << i;
      EXPECT_EQ(plan.touching[k].y, rows[i].touching[k].y) << i;
    }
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
