/*
 * Compares the cone text of emit_vivid_segment character by character, spacing included. Its
 * arguments run base position, base radius, apex position, apex radius, thickness. The fixture
 * redirects output to a string and resets the indentation before each case, and written() flushes,
 * returns and clears that string, so one test can emit several times.
 */
#include "converter/vivid.h"

#include <string>

#include "tests/scene_capture.h"

using VividTest = SceneTest;

// The inner radii are the outer ones less the thickness: 2 - 0.25 = 1.75 and 1.5 - 0.25 = 1.25. A
// ring is a cone with both ends at one position, running from the outer radius to the inner.
TEST_F(VividTest, HollowSegmentWritesOuterInnerAndBothRings) {
  emit_vivid_segment(1, 2, 3, 1.5, 0.25);
  EXPECT_EQ(written(),
            "cone { base 1 0.0 0.0  base_radius 2       apex 3 0.0 0.0  apex_radius 1.5 }\n"
            "cone { base 1 0.0 0.0  base_radius 1.75      apex 3 0.0 0.0  apex_radius 1.25 }\n"
            "cone { base 1 0.0 0.0  base_radius 2      apex 1 0.0 0.0  apex_radius 1.75 }\n"
            "cone { base 3 0.0 0.0  base_radius 1.5      apex 3 0.0 0.0  apex_radius 1.25 }\n");
}

TEST_F(VividTest, SolidSegmentWritesTheOuterConeAlone) {
  emit_vivid_segment(1, 2, 3, 1.5, -1);
  EXPECT_EQ(written(),
            "cone { base 1 0.0 0.0  base_radius 2       apex 3 0.0 0.0  apex_radius 1.5 }\n");
}

// At the apex 0 - 0.25 would be negative, so the inner radius becomes 0; the ring there is still
// written.
TEST_F(VividTest, InnerRadiiClampAtZeroAndZeroRingsAreWritten) {
  emit_vivid_segment(3, 1.5, 4, 0, 0.25);
  EXPECT_EQ(written(),
            "cone { base 3 0.0 0.0  base_radius 1.5       apex 4 0.0 0.0  apex_radius 0 }\n"
            "cone { base 3 0.0 0.0  base_radius 1.25      apex 4 0.0 0.0  apex_radius 0 }\n"
            "cone { base 3 0.0 0.0  base_radius 1.5      apex 3 0.0 0.0  apex_radius 1.25 }\n"
            "cone { base 4 0.0 0.0  base_radius 0      apex 4 0.0 0.0  apex_radius 0 }\n");
}

// Only the outer cone keeps -0 and -3 as given. The rings clamp their outer radius too, so the one
// at 2 starts from 0.
TEST_F(VividTest, OuterRadiiAreNeverClamped) {
  emit_vivid_segment(0, -0.0, 2, -3, 5);
  EXPECT_EQ(written(),
            "cone { base 0 0.0 0.0  base_radius -0       apex 2 0.0 0.0  apex_radius -3 }\n"
            "cone { base 0 0.0 0.0  base_radius 0      apex 2 0.0 0.0  apex_radius 0 }\n"
            "cone { base 0 0.0 0.0  base_radius 0      apex 0 0.0 0.0  apex_radius 0 }\n"
            "cone { base 2 0.0 0.0  base_radius 0      apex 2 0.0 0.0  apex_radius 0 }\n");
}

// The apex half is indented by (depth + 1) * tab_width in the middle of the line.
TEST_F(VividTest, IndentationLandsInTheMiddleOfEachLineAndDepthIsRestored) {
  // With tab width 2 and depth 1, the line starts with 2 spaces and the outer cone's gap is 3
  // fixed spaces plus (1 + 1) * 2, 7 in all.
  struct Row {
    int tab_width;
    int depth;
    std::string text;
  };
  // Deeper than any run goes: the pieces are as long as the indentation asks.
  const std::string deep = std::string(64, ' ') + "cone { base 1 0.0 0.0  base_radius 2   " +
                           std::string(80, ' ') + "apex 3 0.0 0.0  apex_radius 1 }\n" +
                           std::string(64, ' ') + "cone { base 1 0.0 0.0  base_radius 1.5  " +
                           std::string(80, ' ') + "apex 3 0.0 0.0  apex_radius 0.5 }\n";
  for (Row row : {
           Row{1, 0,
               "cone { base 1 0.0 0.0  base_radius 2    apex 3 0.0 0.0  apex_radius 1 }\n"
               "cone { base 1 0.0 0.0  base_radius 1.5   apex 3 0.0 0.0  apex_radius 0.5 }\n"},
           Row{16, 0,
               "cone { base 1 0.0 0.0  base_radius 2                   apex 3 0.0 0.0  "
               "apex_radius 1 }\n"
               "cone { base 1 0.0 0.0  base_radius 1.5                  apex 3 0.0 0.0  "
               "apex_radius 0.5 }\n"},
           Row{2, 1,
               "  cone { base 1 0.0 0.0  base_radius 2       apex 3 0.0 0.0  apex_radius 1 }\n"
               "  cone { base 1 0.0 0.0  base_radius 1.5      apex 3 0.0 0.0  apex_radius 0.5 }\n"},
           Row{16, 4, deep},
       }) {
    indent_writer.tab_width = row.tab_width;
    indent_writer.depth = row.depth;
    emit_vivid_segment(1, 2, 3, 1, 0.5);
    std::string text = written();
    // Cuts after the second newline, leaving the outer and inner cones and dropping the rings.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), row.text)
        << "tab width " << row.tab_width;
    EXPECT_EQ(indent_writer.depth, row.depth);
  }
}
