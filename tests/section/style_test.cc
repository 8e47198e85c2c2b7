#include "section/style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The declarations an element is given, in the order a style attribute takes them (the last of a
// property wins): the cascade of specificity, order, the style attribute and !important.
TEST(Style, Cascade) {
  struct Case {
    const char* sheet;
    const char* element;
    const char* id;
    const char* classes;
    const char* own;
    const char* expected;
  } cases[] = {
      {".st0{fill-rule:evenodd;clip-rule:evenodd;}", "path", "", "st0", "",
       "fill-rule:evenodd;clip-rule:evenodd;"},
      {".st0{fill-rule:evenodd}", "path", "", "st01 xst0", "", ""},
      {".st0{fill-rule:evenodd}", "path", "", " a\tst0 ", "", "fill-rule:evenodd;"},
      // Later rules of equal weight after earlier ones; heavier ones after lighter.
      {"#a{display:none} .c{display:inline} rect{display:block} *{display:x}", "rect", "a", "c", "",
       "display:x;display:block;display:inline;display:none;"},
      {".c{fill:red} .c{fill:none}", "rect", "", "c", "", "fill:red;fill:none;"},
      {"rect.c.d{opacity:0} rect.c{opacity:1}", "rect", "", "d c", "", "opacity:1;opacity:0;"},
      {"rect.c.d{opacity:0}", "rect", "", "c", "", ""},
      {"circle{opacity:0}", "rect", "", "", "", ""},
      // The style attribute over the sheet, !important over both, the attribute's own last.
      {".c{fill:none}", "rect", "", "c", "fill:red", "fill:none;fill:red;"},
      {".c{fill:none !important}", "rect", "", "c", "fill:red", "fill:red;fill:none;"},
      {".c{fill:none!important}", "rect", "", "c", "fill:red ! important", "fill:none;fill:red;"},
      // Groups of selectors, comments, and properties the section does not read left out.
      {"/* x */ rect , .c /* y */ {fill:none; stroke-width:3} g{fill:red}", "path", "", "c", "",
       "fill:none;"},
      // Values keep their brackets and quotes whole.
      {"#k{clip-path:url(\"#a;b\")}", "g", "k", "", "", "clip-path:url(\"#a;b\");"},
      // What is not followed matches nothing.
      {"g rect{fill:none} rect:hover{fill:none} [x]{fill:none} @media print{rect{fill:none}}",
       "rect", "", "", "", ""},
      {"", "rect", "", "", "fill: red; /* c */ stroke : none", "fill:red;stroke:none;"},
  };
  for (const Case& c : cases) {
    StyleSheet sheet;
    read_style_sheet(c.sheet, sheet);
    EXPECT_EQ(cascaded_style(sheet, c.element, c.id, c.classes, c.own), c.expected)
        << c.sheet << " on " << c.element << " #" << c.id << " ." << c.classes;
  }
}

TEST(Style, WhatIsNotFollowedIsNamed) {
  StyleSheet sheet;
  read_style_sheet(
      "g > rect, a:hover, .ok {fill:none} @media print{x{y:z}} @import 'a.css';"
      "<!-- .b{font-size:2px; stroke-dasharray:1} -->",
      sheet);
  std::vector<std::string> want = {
      "rules of the style sheet that are not followed (only type, class and id selectors are): "
      "a:hover, g > rect",
      "at-rules of the style sheet that are not followed: @import, @media",
      "properties of the style sheet that do not change the section are not read: font-size, "
      "stroke-dasharray"};
  EXPECT_EQ(style_sheet_warnings(sheet), want);
  StyleSheet clean;
  read_style_sheet(".st0{fill-rule:evenodd}", clean);
  EXPECT_TRUE(style_sheet_warnings(clean).empty());
}

}  // namespace
