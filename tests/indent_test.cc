/*
 * Checks how tab width and depth become blanks, and that a prepared run of lines matches the same
 * lines written singly. The tests set indent_writer's fields directly, then compare the captured
 * text. The loops count on written() returning only what came since its previous call.
 */
#include "converter/indent.h"

#include "tests/scene_capture.h"

using IndentTest = SceneTest;

TEST_F(IndentTest, WritesWidthTimesDepthBlanks) {
  struct Row {
    int tab_width;
    int depth;
    size_t blanks;
  };
  for (Row row : {Row{4, 0, 0}, Row{4, 2, 8}, Row{16, 3, 48}, Row{1, 1, 1}}) {
    indent_writer.tab_width = row.tab_width;
    indent_writer.depth = row.depth;
    write_indent();
    EXPECT_EQ(written(), std::string(row.blanks, ' ')) << row.tab_width << " x " << row.depth;
  }
}

// A closing at depth 0 is dropped, not owed: the next opening gives 1, not 0.
TEST_F(IndentTest, SurplusClosingsAreForgotten) {
  indent_out();
  EXPECT_EQ(indent_writer.depth, 0);
  indent_in();
  EXPECT_EQ(indent_writer.depth, 1);
  indent_in();
  indent_out();
  indent_out();
  indent_out();
  EXPECT_EQ(indent_writer.depth, 0);
  EXPECT_EQ(written(), "");
}

TEST_F(IndentTest, BlanksLandWhereTheOutputStands) {
  indent_writer.depth = 1;
  write_text("a");
  write_indent();
  write_text("b\n");
  EXPECT_EQ(written(), "a    b\n");
}

// A fixed run gives the bytes of its lines written one by one, and is made again when the width
// or the depth it was made for changes.
TEST_F(IndentTest, FixedRunsAreTheirLinesWrittenOneByOne) {
  // The last entry only moves the depth and writes no blanks, like the bare indent_in() that ends
  // one_by_one.
  static constexpr FixedLine LINES[] = {{-1, "}\n"},  {0, "texture\n"}, {0, "{\n"},
                                        {1, "Tex\n"}, {-1, "}\n"},      {1, ""}};
  FixedLines run = fixed_lines(LINES);
  auto one_by_one = [] {
    indent_out();
    write_indented("}\n");
    write_indented("texture\n");
    write_indented("{\n");
    indent_in();
    write_indented("Tex\n");
    indent_out();
    write_indented("}\n");
    indent_in();
  };
  // The repeated {4, 3} runs with nothing changed. From depth 0 the leading -1 is lost, so the
  // depth goes 0, 1, 0, 1 and ends at 1 although the steps add up to 0.
  for (auto [width, depth] : {std::pair{4, 3}, {4, 3}, {4, 2}, {1, 2}, {16, 5}, {4, 0}}) {
    indent_writer.tab_width = width;
    indent_writer.depth = depth;
    one_by_one();
    int depth_after = indent_writer.depth;
    std::string expected = written();
    indent_writer.depth = depth;
    write_fixed_lines(run);
    EXPECT_EQ(written(), expected) << width << " " << depth;
    EXPECT_EQ(indent_writer.depth, depth_after) << width << " " << depth;
  }
}
