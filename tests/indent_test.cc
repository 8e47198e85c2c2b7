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
