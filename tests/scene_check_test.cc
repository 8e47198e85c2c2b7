#include "pov3/scene_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes the lines one by one; the number of the first refused line (1 on), 0 when all are taken.
size_t first_refused(const std::vector<std::string_view>& lines) {
  start_scene_check();
  std::string problem;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!check_scene_line(lines[i], problem)) return i + 1;
  }
  return 0;
}

constexpr std::string_view HEADER_1 = "// POVRAY 1.0 object created by Velorin v2.10 (c) someone";
constexpr std::string_view HEADER_2 = "// POVRAY 2.0 object created by Velorin v2.10 (c) someone";
constexpr std::string_view SEE = "// See suggested camera vectors at end of this file";
constexpr std::string_view DECLARE = "//#declare LatheWork =";

// The header decides the dialect, and with it the block, the pieces and the cone's translation.
TEST(SceneCheck, TheHeaderDecidesTheDialect) {
  EXPECT_EQ(first_refused({HEADER_1, SEE, "", DECLARE, "composite", "{"}), 0u);
  EXPECT_EQ(first_refused({HEADER_1, SEE, DECLARE, "    union", "    {"}), 0u);
  EXPECT_EQ(first_refused({HEADER_1, SEE, DECLARE, "merge"}), 4u);
  EXPECT_EQ(first_refused({HEADER_2, SEE, DECLARE, "composite"}), 4u);
  EXPECT_EQ(
      first_refused({HEADER_2, SEE, DECLARE, "merge", "{", "// ###", "// ### Line 1", "object"}),
      8u);
  EXPECT_EQ(
      first_refused({HEADER_2, SEE, DECLARE, "merge", "{", "// ###", "// ### Line 1",
                     "intersection", "{", "quadric { QCone_X  scale <1 2 2>  translate -3*x }",
                     "quadric { QCone_X  scale <1 2 2>  translate <-3 0 0> }"}),
      11u);
  EXPECT_EQ(first_refused({SEE}), 1u);
}

// Each line's shape: vectors of three numbers (commas as velorin-pov3 writes them allowed), the
// marks and comments where velorin puts them, nothing after them.
TEST(SceneCheck, LineShapesInAPiece) {
  const std::vector<std::string_view> start = {
      HEADER_1, SEE, DECLARE,        "composite", "{", "// ###", "// ### Line 2    (5, 10, -1)",
      "object", "{", "intersection", "{"};
  struct Row {
    std::string_view line;
    bool taken;
  };
  const Row rows[] = {
      {"quadric { Cylinder_X  scale <1 10 10> }", true},
      {"quadric { Cylinder_X  scale <1, 10, 10> inverse }", true},
      {"quadric { QCone_X  scale <8 2 2>  translate <-6 0 0> inverse }", true},
      {"box { <0 -10 -10>  <5 10 10> }", true},
      {"box { <0, -10, -10>  <5, 10, 10> }", true},
      {"intersection", true},
      {"quadric { Cylinder_X  scale <1 10> }", false},
      {"quadric { Cylinder_X  scale <1 10 10 10> }", false},
      {"quadric { Cylinder_X  scale <1 10 x> }", false},
      {"quadric { Cylinder_X  scale <1 10 10> } }", false},
      {"quadric { Cylinder_X  scale <1 10 10>", false},
      {"box { <0 -10 -10>  <5 10 10> } // a note", false},
      {"plane { <1 0 0> 2 }", false},
      {"bounded_by", false},
  };
  for (const Row& row : rows) {
    std::vector<std::string_view> lines = start;
    lines.push_back(row.line);
    EXPECT_EQ(first_refused(lines), row.taken ? 0 : lines.size()) << row.line;
  }
}

}  // namespace
