#include "common/output_file.h"

#include <gtest/gtest.h>

#include <string>

// A temporary's name stays within the folder's limit however long the file's name, and is cut
// only where a character starts.
TEST(TemporaryPattern, KeepsTheWholeNameWhereItFits) {
  EXPECT_EQ(temporary_pattern("piece.stl", 255), ".piece.stl.XXXXXX");
  EXPECT_EQ(temporary_pattern(std::string(247, 'n'), 255), "." + std::string(247, 'n') + ".XXXXXX");
}

TEST(TemporaryPattern, ShortensALongName) {
  EXPECT_EQ(temporary_pattern(std::string(250, 'n'), 255), "." + std::string(247, 'n') + ".XXXXXX");
  EXPECT_EQ(temporary_pattern("piece.stl", 12), ".piec.XXXXXX");
  EXPECT_EQ(temporary_pattern("piece.stl", 8), "..XXXXXX");
}

TEST(TemporaryPattern, CutsAtACharacterStart) {
  // "é" is two bytes: 4 of them leave room for 3 bytes, so one whole "é" and no half of another.
  EXPECT_EQ(temporary_pattern("\xc3\xa9\xc3\xa9.obj", 11), ".\xc3\xa9.XXXXXX");
  EXPECT_EQ(temporary_pattern("\xe2\x82\xac\xe2\x82\xac", 13), ".\xe2\x82\xac.XXXXXX");
}
