#include "converter/output.h"

#include "tests/scene_capture.h"

using OutputTest = SceneTest;

TEST_F(OutputTest, KeepsOrderAcrossManyBufferFulls) {
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    write_text("x ");
    write_g(i + 0.5);
    write_blanks(3);
    write_left4(i);
    write_text("\n");
    expected += "x " + std::to_string(i) + ".5   " + std::to_string(i);
    expected.append(std::to_string(i).size() < 4 ? 4 - std::to_string(i).size() : 0, ' ');
    expected += "\n";
  }
  std::string huge(600 * 1024, 'z');  // larger than the buffer: written straight through
  write_text(huge);
  expected += huge;
  EXPECT_TRUE(flush_output());
  EXPECT_EQ(written(), expected);
}

TEST_F(OutputTest, LeftAlignedIntegersPadToFourColumns) {
  for (auto [value, text] : {std::pair{1LL, "1   "},
                             {42LL, "42  "},
                             {9999LL, "9999"},
                             {32768LL, "32768"},
                             {-5LL, "-5  "},
                             {0LL, "0   "}}) {
    write_left4(value);
    EXPECT_EQ(written(), text);
  }
}
