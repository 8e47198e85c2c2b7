#include "mesh/page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/formats.h"
#include "section/outline.h"

namespace {

MeshPlan cylinder(uint32_t segments) {
  std::vector<ProfilePoint> points = {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}};
  return plan_mesh(union_outline(stretches_of(points)), segments, Axis::Y, 1);
}

constexpr std::string_view SCRIPT = "/* the viewer */ run();";

std::string page_of(const MeshPlan& plan, const PageText& text, const MeshColor& color = {}) {
  std::string page;
  MeshSink sink = sink_to_string(&page);
  write_page(plan, false, sink, color, text, SCRIPT);
  flush_sink(sink);
  return page;
}

std::string glb_of(const MeshPlan& plan, const MeshColor& color) {
  std::string bytes;
  MeshSink sink = sink_to_string(&bytes);
  write_mesh(MeshFormat::GLB, plan, false, sink, color);
  return bytes;
}

// RFC 4648's alphabet, line ends skipped; anything else fails the test.
std::string decoded(std::string_view text) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '\n' || c == '=') continue;
    size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string_view::npos) << "not base64: " << c;
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return bytes;
}

std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
  size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  start += open.size();
  return text.substr(start, text.find(close, start) - start);
}

TEST(PageFigures, ValuesForPeople) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {0, "0"},
      {9.5, "9.5"},
      {6.8, "6.8"},
      {95, "95"},
      {100, "100"},
      {1234.56, "1235"},
      {123456.7, "123457"},
      {0.0347401606, "0.03474"},
      {0.5, "0.5"},
      {0.000123456, "0.0001235"},
      {3.14159265, "3.142"},
      {2e9, "2000000000"},
  };
  for (const Row& row : rows) EXPECT_EQ(figure_value(row.value), row.text) << row.value;
}

// The mesh in the page is, byte for byte, the GLB that -f glb writes with the same color, in
// lines a browser's base64 decoding takes.
TEST(Page, HoldsTheGlb) {
  MeshColor color{0.2, 0.45, 0.8};
  for (uint32_t segments : {3u, 5u, 64u}) {
    MeshPlan plan = cylinder(segments);
    std::string page = page_of(plan, PageText{"cylinder.dat", {}}, color);
    std::string_view base64 =
        between(page, "<script type=\"model/gltf-binary\" id=\"mesh\">\n", "</script>");
    ASSERT_FALSE(base64.empty());
    EXPECT_EQ(decoded(base64), glb_of(plan, color)) << segments;
    for (size_t at = 0; at < base64.size();) {
      size_t end = base64.find('\n', at);
      ASSERT_NE(end, std::string_view::npos);
      EXPECT_LE(end - at, 100u);
      at = end + 1;
    }
  }
}

// The title and the figures, whatever characters they hold, are text of the page; the script
// follows the mesh, whole, and the page ends there.
TEST(Page, TextEscapedAndScriptLast) {
  PageText text{"a<b>&\"c'.dat",
                {{"Volume", "12.3", "cm\u00B3"}, {"Height", "9.5", "mm"}, {"<i>", "&", "'"}}};
  std::string page = page_of(cylinder(8), text);
  std::string name = "a&lt;b&gt;&amp;&quot;c&#39;.dat";
  EXPECT_EQ(between(page, "<title>", "</title>"), name + " (loading)");
  EXPECT_EQ(between(page, "<body data-piece=\"", "\">"), name);
  EXPECT_EQ(between(page, "<h1>", "</h1>"), name);
  EXPECT_EQ(between(page, "<table id=\"figures\">\n", "</table>"),
            "<tr><th scope=\"row\">Volume</th><td>12.3</td><td>cm\u00B3</td></tr>\n"
            "<tr><th scope=\"row\">Height</th><td>9.5</td><td>mm</td></tr>\n"
            "<tr><th scope=\"row\">&lt;i&gt;</th><td>&amp;</td><td>&#39;</td></tr>\n");
  EXPECT_EQ(page.find("a<b"), std::string::npos);
  std::string tail = "<script>\n" + std::string(SCRIPT) + "\n</script>\n</body>\n</html>\n";
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  EXPECT_LT(page.find("id=\"mesh\""), page.size() - tail.size());
}

// No figures, no table; and nothing on the page asks for anything from outside it.
TEST(Page, NothingFetched) {
  std::string page = page_of(cylinder(8), PageText{"piece", {}});
  EXPECT_EQ(page.find("<table"), std::string::npos);
  for (std::string_view outside : {"http:", "https:", "//", "src=", "@import", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Its icon is none, which a browser would otherwise ask the server for.
  EXPECT_NE(page.find("<link rel=\"icon\" href=\"data:,\">"), std::string::npos);
  EXPECT_EQ(page.find("href="), page.rfind("href="));
}

// A page holds a mesh whose base64 a browser's string holds: far less than a GLB's 4 GiB. Rings
// of 65536 vertices of a zigzag outline take about 4.7 MB each in a GLB.
TEST(Page, HoldsWhatABrowserReads) {
  struct Row {
    int rings;
    bool page;
  } rows[] = {{20, true}, {400, false}};
  for (const Row& row : rows) {
    OutlineLoop loop = {{0, 0}, {row.rings / 1000.0, 0}};
    for (int i = row.rings; i >= 0; --i) loop.push_back({i / 1000.0, 1 + (i % 2) / 2.0});
    MeshPlan plan = plan_mesh(std::vector<OutlineLoop>{loop}, 65536, Axis::Y, 1);
    EXPECT_TRUE(glb_holds(plan)) << row.rings;
    EXPECT_EQ(page_holds(plan), row.page) << row.rings << " rings, GLB " << glb_size_bound(plan);
    EXPECT_EQ(format_holds(MeshFormat::HTML, plan), row.page) << row.rings;
  }
}

}  // namespace
