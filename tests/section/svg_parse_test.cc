#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section/shapes.h"

namespace {

constexpr double MM_PER_PX = 25.4 / 96;

Drawing parsed(std::string text) {
  Drawing drawing;
  std::string error;
  EXPECT_TRUE(parse_svg(text, drawing, error)) << error;
  return drawing;
}

// Where the root's user x = 0 lies on the page, for the viewBox and preserveAspectRatio a drawing
// may have: an editor's page starts at 0, a CAD program's export starts where its drawing does.
TEST(SvgParse, UserOriginAfterTheRootViewBox) {
  struct Case {
    const char* root;
    double origin_mm;
  } cases[] = {
      {R"(<svg width="30mm" height="70mm" viewBox="0 0 30 70">)", 0},
      {R"(<svg width="30mm" height="70mm" viewBox="5 0 30 70">)", -5},
      {R"(<svg width="60mm" height="140mm" viewBox="5 0 30 70">)", -10},
      {R"(<svg width="30mm" height="70mm" viewBox="-15 0 30 70">)", 15},
      {R"(<svg width="96" height="96">)", 0},
      {R"(<svg viewBox="-48 0 96 96">)", 48 * MM_PER_PX},  // read in px, sized by its viewBox
      // Meet: scaled by the height (1 mm a unit), centred: 20 mm to spare, 10 each side.
      {R"(<svg width="50mm" height="30mm" viewBox="0 0 30 30">)", 10},
      {R"(<svg width="50mm" height="30mm" viewBox="0 0 30 30" preserveAspectRatio="xMinYMid">)", 0},
      {R"(<svg width="50mm" height="30mm" viewBox="0 0 30 30" preserveAspectRatio="xMaxYMid">)",
       20},
      {R"(<svg width="60mm" height="30mm" viewBox="10 0 30 30" preserveAspectRatio="none">)", -20},
  };
  for (const Case& c : cases) {
    Drawing d = parsed(std::string(c.root) + R"(<rect width="1" height="1"/></svg>)");
    EXPECT_NEAR(d.user_origin_x, c.origin_mm, 1e-9) << c.root;
  }
}

// Inkscape's vertical guides on the page in millimetres, named by id; horizontal and slanted ones
// and a guide outside <sodipodi:namedview> are not taken.
TEST(SvgParse, InkscapeVerticalGuides) {
  Drawing d = parsed(R"(<svg xmlns="http://www.w3.org/2000/svg"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     width="200mm" height="100mm" viewBox="0 0 100 50">
  <sodipodi:namedview id="view">
    <sodipodi:guide position="25,40" orientation="1,0" id="axis"/>
    <sodipodi:guide position="10,10" orientation="0,-1" id="floor"/>
    <sodipodi:guide position="10,10" orientation="0.7,0.7" id="slant"/>
    <sodipodi:guide position="40.5 0" orientation="-1, 0"/>
  </sodipodi:namedview>
  <sodipodi:guide position="60,0" orientation="1,0" id="stray"/>
  <rect x="25" width="10" height="10"/>
</svg>)");
  ASSERT_EQ(d.guides.size(), 2u);
  EXPECT_NEAR(d.guides[0].x, 50, 1e-9);
  EXPECT_EQ(d.guides[0].name, "'axis'");
  EXPECT_NEAR(d.guides[1].x, 81, 1e-9);
  EXPECT_EQ(d.guides[1].name, "one without id on line 8");
}

// Each shape carries its element's line; what a <use> places carries the <use>'s line, however
// deep the placed element's own children are.
TEST(SvgParse, ShapeLines) {
  Drawing d = parsed(R"(<svg xmlns="http://www.w3.org/2000/svg"
     xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
  <rect id="a" width="1" height="1"/>
  <g>
    <path id="b"
          d="M0 0 H1 V1 Z"/>
  </g>
  <defs>
    <g id="pair"><rect width="1" height="1"/>
      <circle r="1"/></g>
  </defs>
  <use xlink:href="#pair" x="3"/>
  <use xlink:href="#a"
       y="3"/></svg>)");
  std::vector<std::pair<std::string, size_t>> got;
  for (const Shape& s : d.shapes) got.emplace_back(s.name, s.line);
  std::vector<std::pair<std::string, size_t>> want = {
      {"'a'", 3}, {"'b'", 5}, {"one without id", 12}, {"one without id", 12}, {"'a'", 13}};
  EXPECT_EQ(got, want);
}

}  // namespace
