#include "converter/povray.h"

#include <sstream>
#include <vector>

#include "converter/geometry.h"
#include "tests/scene_capture.h"

namespace {

class PovrayTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    indent_writer.depth = 2;  // where the driver calls the emitters
  }

  // The lines of one call with their indentation taken off.
  std::vector<std::string> bare_lines() { return bare_lines_of(written()); }

  std::vector<std::string> bare_lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(line.find_first_not_of(' ')));
    return lines;
  }

  bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
      if (line == wanted) return true;
    }
    return false;
  }
};

TEST_F(PovrayTest, SolidConeFromTheAxisInPov1) {
  emit_pov1_segment(0, 0, 2, 1, -1);
  EXPECT_EQ(written(),
            "        object\n"
            "        {\n"
            "            intersection\n"
            "            {\n"
            "                quadric { QCone_X  scale <2 1 1>  translate <0 0 0> }\n"
            "                box { <0 -1 -1>  <2 1 1> }\n"
            "            } // intersection\n"
            "            bounded_by\n"
            "            {\n"
            "                box { <0 -1.001 -1.001>  <2.002 1.001 1.001> }\n"
            "            }\n"
            "            texture\n"
            "            {\n"
            "                LatheWorkTex\n"
            "            }\n"
            "        } // object\n");
  EXPECT_EQ(indent_writer.depth, 2);
}

TEST_F(PovrayTest, SolidConeFromTheAxisInPov2) {
  emit_pov2_segment(0, 0, 2, 1, -1);
  EXPECT_EQ(written(),
            "        intersection\n"
            "        {\n"
            "            quadric { QCone_X  scale <2 1 1>  translate 0*x }\n"
            "            box { <0 -1 -1>  <2 1 1> }\n"
            "            bounded_by\n"
            "            {\n"
            "                box { <0 -1.001 -1.001>  <2.002 1.001 1.001> }\n"
            "            }\n"
            "            texture\n"
            "            {\n"
            "                LatheWorkTex\n"
            "            }\n"
            "        } // intersection\n");
  EXPECT_EQ(indent_writer.depth, 2);
}

TEST_F(PovrayTest, HollowConeWithBoundsGrownOutward) {
  emit_pov1_segment(2, 2, 6, 3, 0.5);
  EXPECT_EQ(written(),
            "        object\n"
            "        {\n"
            "            intersection\n"
            "            {\n"
            "                quadric { QCone_X  scale <8 2 2>  translate <-6 0 0> }\n"
            "                quadric { QCone_X  scale <6 1.5 1.5>  translate <-4 0 0> inverse }\n"
            "                box { <2 -3 -3>  <6 3 3> }\n"
            "            } // intersection\n"
            "            bounded_by\n"
            "            {\n"
            "                box { <1.998 -3.003 -3.003>  <6.006 3.003 3.003> }\n"
            "            }\n"
            "            texture\n"
            "            {\n"
            "                LatheWorkTex\n"
            "            }\n"
            "        } // object\n");
  emit_pov2_segment(2, 2, 6, 3, 0.5);
  auto lines = bare_lines();
  EXPECT_TRUE(has_line(lines, "quadric { QCone_X  scale <8 2 2>  translate -6*x }"));
  EXPECT_TRUE(has_line(lines, "quadric { QCone_X  scale <6 1.5 1.5>  translate -4*x inverse }"));
}

TEST_F(PovrayTest, HollowCylinderHasTheCommaOnlyInPov2sInnerLine) {
  emit_pov1_segment(6, 3, 10, 3, 0.5);
  std::string pov1 = written();
  EXPECT_NE(pov1.find("                quadric { Cylinder_X  scale <1 3 3> }\n"
                      "                quadric { Cylinder_X  scale <1 2.5 2.5> inverse }\n"
                      "                box { <6 -3 -3>  <10 3 3> }\n"),
            std::string::npos)
      << pov1;
  EXPECT_NE(pov1.find("                box { <5.99401 -3.003 -3.003>  <10.01 3.003 3.003> }\n"),
            std::string::npos);
  emit_pov2_segment(6, 3, 10, 3, 0.5);
  std::string pov2 = written();
  EXPECT_NE(pov2.find("            quadric { Cylinder_X  scale <1 3 3> }\n"
                      "            quadric { Cylinder_X  scale <1, 2.5 2.5> inverse }\n"),
            std::string::npos)
      << pov2;
}

// Each row: a segment, and the quadric and box lines it must write (indentation taken off).
struct SegmentRow {
  double prev_x, prev_radius, x, radius, wall;
  std::vector<std::string> lines;
};

TEST_F(PovrayTest, SurfacesAndBoxes) {
  const SegmentRow rows[] = {
      // Both radii negative: the box's largest radius is negative, and its negated copies lose
      // their sign.
      {1,
       -1,
       2,
       -2,
       -1,
       {"box { <1 1 1>  <2 -1 -1> }", "box { <0.999001 1.001 1.001>  <2.002 -1.001 -1.001> }"}},
      // A face across the axis: the previous end moves out by a thousandth to give it a body.
      {5,
       10,
       5,
       4,
       -1,
       {"quadric { QCone_X  scale <0.00833333 10 10>  translate <4.99667 0 0> }",
        "box { <5 -10 -10>  <5.005 10 10> }", "box { <4.995 -10.01 -10.01>  <5.01 10.01 10.01> }"}},
      // At x = 0 the face stays flat.
      {0,
       0,
       0,
       3,
       -1,
       {"quadric { QCone_X  scale <0 3 3>  translate <0 0 0> }", "box { <0 -3 -3>  <0 3 3> }",
        "box { <0 -3.003 -3.003>  <0 3.003 3.003> }"}},
      {0,
       10,
       5,
       10 + 1e-11,
       -1,
       {"quadric { Cylinder_X  scale <1 10 10> }", "box { <0 -10 -10>  <5 10 10> }",
        "box { <0 -10.01 -10.01>  <5.005 10.01 10.01> }"}},
      // Cones with an end at x = 0 that has a radius take their apex from the line through both.
      {0,
       5,
       2,
       1,
       -1,
       {"quadric { QCone_X  scale <2.5 5 5>  translate <2.5 0 0> }", "box { <0 -5 -5>  <2 5 5> }"}},
      {2, 1, 0, 5, -1, {"quadric { QCone_X  scale <0.5 1 1>  translate <2.5 0 0> }"}},
      // A cone that leaves the axis away from x = 0 is scaled at its other end.
      {5, 0, 7, 3, -1, {"quadric { QCone_X  scale <2 3 3>  translate <5 0 0> }"}},
      {2, 1, 0, 0, -1, {"quadric { QCone_X  scale <2 1 1>  translate <0 0 0> }"}},
      {7, 3, 5, 0, -1, {"quadric { QCone_X  scale <2 3 3>  translate <5 0 0> }"}},
      // A wall thicker than the previous radius: the bore is the nappe between the apex and the
      // current end, scaled there, clipped by the plane through the apex.
      {2,
       2,
       6,
       3,
       2.5,
       {"quadric { QCone_X  scale <8 2 2>  translate <-6 0 0> }",
        "quadric { QCone_X  scale <2 0.5 0.5>  translate <4 0 0> }", "plane { <-1 0 0> -4 }",
        "inverse"}},
      // The inner apex where the previous radius is 0: the line through the inner radii.
      {5,
       0,
       7,
       3,
       1,
       {"quadric { QCone_X  scale <2 3 3>  translate <5 0 0> }",
        "quadric { QCone_X  scale <1.33333 2 2>  translate <5.66667 0 0> }",
        "plane { <-1 0 0> -5.66667 }"}},
      // A bore closing toward the current end: the nappe below the apex is kept.
      {2,
       4,
       6,
       0,
       1,
       {"quadric { QCone_X  scale <4 4 4>  translate <6 0 0> }",
        "quadric { QCone_X  scale <3 3 3>  translate <5 0 0> }", "plane { <1 0 0> 5 }"}},
      // An end at x = 0 no longer pulls the inner apex there.
      {0, 3, 4, 5, 1, {"quadric { QCone_X  scale <4 2 2>  translate <-4 0 0> inverse }"}},
      // An inner radius of 0 at an end is the apex; the scale comes from the other end.
      {0, 5, 4, 1, 1, {"quadric { QCone_X  scale <4 4 4>  translate <4 0 0> inverse }"}},
      {-4, 1, 0, 5, 1, {"quadric { QCone_X  scale <4 4 4>  translate <-4 0 0> inverse }"}},
      // The inner cone on its own apex at the previous end takes its scale from the current end.
      {2,
       1,
       4,
       3,
       1,
       {"quadric { QCone_X  scale <1 1 1>  translate <1 0 0> }",
        "quadric { QCone_X  scale <2 2 2>  translate <2 0 0> inverse }"}},
      // Bounds at negative x grow away from 0 too.
      {-6,
       2,
       -2,
       2,
       -1,
       {"quadric { Cylinder_X  scale <1 2 2> }", "box { <-6 -2 -2>  <-2 2 2> }",
        "box { <-6.006 -2.002 -2.002>  <-1.998 2.002 2.002> }"}},
  };
  for (const SegmentRow& row : rows) {
    emit_pov1_segment(row.prev_x, row.prev_radius, row.x, row.radius, row.wall);
    auto lines = bare_lines();
    for (const std::string& wanted : row.lines) {
      EXPECT_TRUE(has_line(lines, wanted))
          << "(" << row.prev_x << ", " << row.prev_radius << ") to (" << row.x << ", " << row.radius
          << ") wall " << row.wall << " lacks: " << wanted;
    }
    EXPECT_EQ(indent_writer.depth, 2);
  }
}

struct NearEqualRow {
  bool pov2;
  double prev_x, prev_radius, x, radius, wall;
  std::vector<std::string> lines;
};

// Radii within 1e-5 of the stretch's size (its radii or its length) draw a cylinder at the
// previous radius, outer and inner alike; a cone just beyond that stays a cone.
TEST_F(PovrayTest, NearlyEqualRadiiMakeACylinder) {
  const NearEqualRow rows[] = {
      {true, 1, 2, 5, 2.000000001, -1, {"quadric { Cylinder_X  scale <1 2 2> }"}},
      {true,
       1,
       2,
       5,
       2.000000001,
       0.5,
       {"quadric { Cylinder_X  scale <1 2 2> }",
        "quadric { Cylinder_X  scale <1, 1.5 1.5> inverse }"}},
      {false,
       1,
       2,
       5,
       2.00003,
       0.5,
       {"quadric { Cylinder_X  scale <1 2 2> }",
        "quadric { Cylinder_X  scale <1 1.5 1.5> inverse }"}},
      // The length counts: a thin rod whose radius creeps up by a tenth.
      {false, 0, 0.001, 1000, 0.0011, -1, {"quadric { Cylinder_X  scale <1 0.001 0.001> }"}},
      // A face across the axis is measured after its previous end has moved out by a thousandth.
      {false, 1e6, 0.5, 1e6, 0.505, -1, {"quadric { Cylinder_X  scale <1 0.5 0.5> }"}},
      {false,
       1,
       2,
       5,
       2.0001,
       -1,
       {"quadric { QCone_X  scale <80000 2 2>  translate <-79999 0 0> }"}},
      {true,
       1,
       2,
       5,
       2.0001,
       0.5,
       {"quadric { QCone_X  scale <80000 2 2>  translate -79999*x }",
        "quadric { QCone_X  scale <60000 1.5 1.5>  translate -59999*x inverse }"}},
  };
  for (const NearEqualRow& row : rows) {
    if (row.pov2) {
      emit_pov2_segment(row.prev_x, row.prev_radius, row.x, row.radius, row.wall);
    } else {
      emit_pov1_segment(row.prev_x, row.prev_radius, row.x, row.radius, row.wall);
    }
    std::string text = written();
    auto lines = bare_lines_of(text);
    size_t quadrics = 0;
    for (const std::string& line : lines) quadrics += line.starts_with("quadric") ? 1 : 0;
    EXPECT_EQ(quadrics, row.lines.size()) << text;
    for (const std::string& wanted : row.lines) {
      EXPECT_TRUE(has_line(lines, wanted))
          << "(" << row.prev_x << ", " << row.prev_radius << ") to (" << row.x << ", " << row.radius
          << ") wall " << row.wall << " lacks: " << wanted << "\n"
          << text;
    }
    EXPECT_EQ(indent_writer.depth, 2);
  }
}

TEST_F(PovrayTest, LinesThatAreLeftOut) {
  // Zero length with a wall within 1e-10 of 0: nothing at all.
  emit_pov1_segment(5, 1, 5, 1, 1e-11);
  EXPECT_EQ(written(), "");
  // Equal radii of at most 1e-10: no outer quadric, only the cutting box.
  emit_pov2_segment(1, 1e-11, 2, 0, -1);
  std::string tiny = written();
  EXPECT_EQ(tiny.find("quadric"), std::string::npos) << tiny;
  // A wall not thinner than both radii, or a negative wall: no inner line.
  emit_pov1_segment(6, 3, 10, 3, 3);
  emit_pov1_segment(6, 3, 10, 4, -1);
  std::string solid = written();
  EXPECT_EQ(solid.find("inverse"), std::string::npos) << solid;
}

TEST_F(PovrayTest, NarrowTabWidth) {
  indent_writer.tab_width = 1;
  emit_pov1_segment(0, 10, 5, 10, -1);
  std::string text = written();
  EXPECT_EQ(text.substr(0, 9), "  object\n");
  EXPECT_NE(text.find("\n    quadric { Cylinder_X"), std::string::npos) << text;
  EXPECT_EQ(indent_writer.depth, 2);
}

TEST(ConeApex, EvaluatesInTheWrittenOrder) {
  EXPECT_EQ(cone_apex_x(2, 2, 6, 3), -6);
  // Dividing before multiplying gives this last bit; the other orders of the same algebra give
  // -0.20000000000000007 (multiplying first) and -0.19999999999999998 (one fraction).
  EXPECT_EQ(cone_apex_x(0.1, 0.1, 0.7, 0.3), -0.19999999999999996);
}

}  // namespace
