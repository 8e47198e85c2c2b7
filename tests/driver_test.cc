/*
 * Runs the whole converter in process on short profiles and compares its status, scene and
 * messages with exact expectations. The velorin helper points the program's shared input, output
 * and message streams at strings for one run and then puts output and messages back, so runs
 * follow one another and must not overlap. Most tests are tables of rows, each row one run.
 * Between them they pin down the options, the header's number conversions, where reading a profile
 * stops, and the warning for triples spread over lines.
 */
#include "converter/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/reader.h"
#include "converter/output.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the program once with the given options and input. Options come without the program name,
// which is put in front here because run_velorin takes arguments in the manner of main.
Result velorin(std::vector<const char*> options, std::string_view input) {
  Result result;
  options.insert(options.begin(), "velorin");
  output_to_string(&result.out);
  messages_to_string(&result.err);
  input_from_string(input);
  result.status = run_velorin(static_cast<int>(options.size()), options.data());
  flush_output();
  // Both streams still point into the local result, so they must be turned away from it before it
  // is returned.
  output_to_stdout();
  messages_to_stderr();
  return result;
}

const std::string BANNER = "Velorin v2.10 " + std::string(MAKERS_NOTICE) + "\n";
const std::string USAGE =
    "### Usage: velorin [-v | -p1 | -p2 | -r] [-tN] <infile.dat >outfile.inc\n"
    "### where -v=Vivid, -p1=POV1.0, -p2=POV2.0, -r=RAW, -tN=tabwidth\n";
// Two points and the terminator, with no header, so the default of 8 segments applies.
const char* const PROFILE = "0 10 0  5 10 -1  -1 -1 -1";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Options, Accepted) {
  struct Row {
    std::vector<const char*> options;
    std::string messages;
    std::string first_line;  // of the scene
  };
  const std::string pov1 = "// POVRAY 1.0 object";
  const std::string pov2 = "// POVRAY 2.0 object";
  // The rows show that no option means POV-Ray 1.0 without a message, that "/" and capitals work
  // like "-" and small letters, and that text after a complete option is ignored. With several
  // dialects each one is announced and the last one decides the scene. Widths are accepted
  // silently, even with a space or a plus sign before the digits.
  const Row rows[] = {
      {{}, "", pov1},
      {{"-p1"}, "   Generating POV-Ray 1.0 object\n", pov1},
      {{"/P1"}, "   Generating POV-Ray 1.0 object\n", pov1},
      {{"-p1x"}, "   Generating POV-Ray 1.0 object\n", pov1},
      {{"-v", "-p2"}, "   Generating Vivid 2.0 object\n   Generating POV-Ray 2.0 object\n", pov2},
      {{"-V"}, "   Generating Vivid 2.0 object\n", "// Vivid 2.0 object"},
      {{"-rr"}, "   Generating Export (RAW) object\n", "0 7.07107 7.07107  5 0 10  0 0 10"},
      {{"-t16", "/T8", "-t 3", "-t+2x"}, "", pov1},
  };
  for (const Row& row : rows) {
    Result result = velorin(row.options, PROFILE);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, BANNER + row.messages);
    // Compares only as many characters as the expected line has, so the rest of the scene is not
    // judged here.
    EXPECT_EQ(result.out.substr(0, row.first_line.size()), row.first_line);
  }
}

TEST(Options, LaterWidthOverridesEarlier) {
  Result result = velorin({"-t16", "-t2"}, PROFILE);
  // Two spaces before composite and four inside it are one and two levels at width 2; the earlier
  // 16 would indent far deeper.
  EXPECT_NE(result.out.find("\n  composite\n  {\n    // ###\n"), std::string::npos) << result.out;
}

TEST(Options, Refused) {
  struct Row {
    std::vector<const char*> options;
    std::string before;   // dialect messages ahead of the refusal
    const char* refused;  // nullptr for -?
  };
  // Widths 0 and 17 lie just outside the accepted range, whose upper end 16 passes in the test
  // above. 4294967300 is 2^32 + 4 and would pass as 4 if it were cut to 32 bits. In the rows with
  // several options, those before the refused one have already given their message, while those
  // after it give none.
  const Row rows[] = {
      {{"-t0"}, "", "-t0"},
      {{"-t17"}, "", "-t17"},
      {{"-t"}, "", "-t"},
      {{"-tx"}, "", "-tx"},
      {{"-t-4"}, "", "-t-4"},
      {{"-t99999999999"}, "", "-t99999999999"},
      {{"-t4294967300"}, "", "-t4294967300"},
      {{"-p"}, "", "-p"},
      {{"-p3"}, "", "-p3"},
      {{"-x"}, "", "-x"},
      {{"-"}, "", "-"},
      {{"/"}, "", "/"},
      {{""}, "", ""},
      {{"scene.dat"}, "", "scene.dat"},
      {{"-?"}, "", nullptr},
      {{"-v", "-?", "-p2"}, "   Generating Vivid 2.0 object\n", nullptr},
      {{"-r", "-q", "-p1"}, "   Generating Export (RAW) object\n", "-q"},
  };
  for (const Row& row : rows) {
    Result result = velorin(row.options, PROFILE);
    // "-?" takes the same path as a refusal, with status 1 and the usage text, but without an
    // error line.
    std::string error =
        row.refused ? "### ERROR!  Bad option '" + std::string(row.refused) + "'\n" : "";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, BANNER + row.before + error + USAGE);
  }
}

TEST(Header, KindAndSegmentsTakeTheLowBitsOfTheTruncatedValue) {
  struct Row {
    const char* header;
    size_t triangles;  // of a solid cylinder from (0, 1) to (1, 1): two per strip
  };
  // The third header number is truncated and its low 8 bits give the segments: 300 leaves 44 and
  // so 88 triangles, -1 leaves 255 and so 510, 3.9 becomes 3 and so 6, and -255.5 becomes -255,
  // which leaves 1 and so 2. Without a header there are 8 segments and 16 triangles.
  for (Row row : {Row{"", 16}, Row{"-1 0 12", 24}, Row{"-1 0 300", 88}, Row{"-1 0 -1", 510},
                  Row{"-1 0 3.9", 6}, Row{"-1 0 -255.5", 2}, Row{"-65538 0 1e10", 0}}) {
    Result result = velorin({"-r"}, std::string(row.header) + " 0 1 0  1 1 -1  -1 -1 -1");
    // Zero triangles marks the row that must fail; the count below then also checks that nothing
    // was written.
    if (row.triangles == 0) {
      // 1e10 is a multiple of 256: no strips to divide a turn into.
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, BANNER +
                                "   Generating Export (RAW) object\n"
                                "### ERROR!  The profile's header gives 0 segments\n");
    } else {
      EXPECT_EQ(result.status, 0) << row.header;
    }
    // The RAW dialect writes one triangle to a line, so line ends count triangles.
    EXPECT_EQ(count(result.out, "\n"), row.triangles) << row.header;
  }
}

TEST(Header, PrefixTriplesFollowEveryPointOnlyForKindMinusTwo) {
  // -2.7 truncates to -2: prefixes on. The prefix read with point 2 is in force for its segment.
  Result on = velorin({"-r"}, "-2.7 0 1  0 1 0  9 9 9  1 1 -1  4 5 6  -1 -1 -1  -1 -1 -1");
  EXPECT_EQ(on.out,
            "4 5 6  0 -1.58653e-12 1  1 0 1  0 0 1\n"
            "4 5 6  0 -1.58653e-12 1  1 -1.58653e-12 1  1 0 1\n");
  EXPECT_EQ(on.err, BANNER + "   Generating Export (RAW) object\n");
  // -1.5 truncates to -1, and the low 16 bits of -65537 are those of -1: prefixes off in both.
  for (const char* header : {"-1.5 0 1", "-65537 0 1"}) {
    Result off = velorin({"-r"}, std::string(header) + "  0 1 0  1 1 -1  -1 -1 -1");
    // Without prefixes the line opens with the first corner's x, which is 0.
    EXPECT_EQ(off.out.substr(0, 2), "0 ") << header;
    EXPECT_EQ(off.err, BANNER + "   Generating Export (RAW) object\n") << header;
  }
}

TEST(Points, LineNumbersKeepCountingPastThe16BitRange) {
  std::string profile;
  std::string comments;  // every point's, as "%-4d" writes its number
  // 40000 points run well past 32767, the largest signed 16-bit value, where a narrow counter
  // would turn negative.
  for (int i = 0; i < 40000; ++i) {
    profile += std::to_string(i) + " 1 0\n";
    char line[64];
    std::snprintf(line, sizeof line, "// ### Line %-4d (%d, 1, 0)\n", i + 1, i);
    comments += line;
  }
  profile += "-1 -1 -1\n";
  Result result = velorin({"-v"}, profile);
  EXPECT_EQ(result.status, 0);
  std::string written_comments;
  for (size_t at = result.out.find("// ### Line "); at != std::string::npos;
       at = result.out.find("// ### Line ", at + 1)) {
    // The added 1 takes the line end along, as the expected lines have it.
    written_comments += result.out.substr(at, result.out.find('\n', at) + 1 - at);
  }
  EXPECT_EQ(written_comments, comments);
  // Looks at the step from 32767 to 32768 itself, with the two points' comments next to each
  // other.
  EXPECT_NE(
      result.out.find("// ### Line 32767 (32766, 1, 0)\n// ###\n// ### Line 32768 (32767, 1, 0)\n"),
      std::string::npos);
  // The last point's comment must be followed directly by the extents, so no further point was
  // counted.
  EXPECT_NE(result.out.find("// ### Line 40000 (39999, 1, 0)\n\n// Min X Y Z = 0.000000"),
            std::string::npos);
}

TEST(Points, ReadingEnds) {
  struct Row {
    const char* input;
    int status;
    std::string message;
    size_t points;  // comment pairs written
  };
  const std::string no_terminator = "### Warning: the profile ends without a terminator\n";
  // A point counts only when its triple, and with kind -2 its prefix too, is complete: "1 2 3  4
  // 5" after such a header gives no point. A triple cut short by the end of the input is dropped
  // with a warning, and the byte 0x1a ends the input, so the terminator behind it is not seen. A
  // token that is no finite double, such as nan, inf or 1e309, stops the run with status 2 but
  // keeps the points before it. After the terminator even an incomplete prefix passes without a
  // message.
  const Row rows[] = {
      {"", 2, "### ERROR!  The profile holds no point\n", 0},
      {"-1 -1 8", 2, "### ERROR!  The profile holds no point\n", 0},
      {"-2 0 8  1 2 3  4 5", 2, "### ERROR!  The profile holds no point\n", 0},
      {"zero 1 0", 2, "### ERROR!  Not a number: 'zero' on line 1, while reading point 1\n", 0},
      {"-1 -1 8  0 1 x", 2, "### ERROR!  Not a number: 'x' on line 1, while reading point 1\n", 0},
      {"0 1 0  1 1 -1", 0, no_terminator, 2},
      {"0 1 0  1 1", 0, no_terminator, 1},
      {"0 1 0  1 1 -1\x1a -1 -1 -1", 0, no_terminator, 2},
      {"0 1 0  1 1 -1  2 2 nan  -1 -1 -1", 2,
       "### ERROR!  Not a number: 'nan' on line 1, while reading point 3; the scene holds the 2 "
       "points before it\n",
       2},
      {"-2 0 8  0 1 0  0 0 0  1 1 -1  0 inf 0", 2,
       "### ERROR!  Not a number: 'inf' on line 1, while reading point 2; the scene holds the 1 "
       "point before it\n",
       1},
      {"-2 0 8  0 1 0  0 0 0  1 1 -1  0 0 0  -1 -1 -1", 0, "", 2},
      {"-2 0 8  0 1 0  0 0 0  -1 -1 -1  0 0", 0, "", 1},
      {"0 1 0  -1 -1 -1  what follows is never read", 0, "", 1},
      {"0 1 0  1e309 1 -1", 2,
       "### ERROR!  Not a number: '1e309' on line 1, while reading point 2; the scene holds the 1 "
       "point before it\n",
       1},
  };
  for (const Row& row : rows) {
    Result result = velorin({}, row.input);
    EXPECT_EQ(result.status, row.status) << row.input;
    EXPECT_EQ(result.err, BANNER + row.message) << row.input;
    EXPECT_EQ(count(result.out, "// ### Line"), row.points) << row.input;
    // Nothing at all without a point; otherwise always a complete scene.
    bool complete = result.out.find("} // composite\n") != std::string::npos;
    // Holds for runs with status 2 as well: a scene begun before the bad token is still closed.
    EXPECT_EQ(complete, row.points > 0) << row.input;
  }
}

// Builds the expected warning for a triple whose first number stands on line first and whose third
// stands on line last.
std::string split_warning(int first, int last) {
  return "### Warning: the triple that starts on line " + std::to_string(first) + " ends on line " +
         std::to_string(last) + "; numbers are read three at a time, whatever the lines\n";
}

// The first triple of any kind whose numbers stand on more than one line is warned of, once, as
// soon as it is read; the scene is the one the same numbers give on one line.
TEST(Points, ATripleOverTwoLinesIsWarnedOfOnce) {
  struct Row {
    const char* input;
    std::string messages;
  };
  const std::string no_terminator = "### Warning: the profile ends without a terminator\n";
  // Blank and comment lines count as lines, and "\r\n" counts as one line end. In the row with "12
  // 9" a number is left out, so the triples become 12 9 20, then 5 -1 40, then 4 -1 -1; the last
  // two numbers make no triple, and the missing terminator is warned of as well. Header, prefix
  // and terminator triples are checked like points, and in the "\r\n" row the terminator is split
  // too but gets no second warning.
  const Row rows[] = {
      {"0 10 0 5 10 -1\n-1 -1 -1", ""},
      {"0 10 0\n\n# note 1 2\n5 10 -1 # rim\n-1 -1 -1", ""},
      {"0 10\n0\n5 10 -1\n-1 -1 -1", split_warning(1, 2)},
      {"0 10 0\n5 10\n\n# left out?\n-1 -1 -1 -1", split_warning(2, 5)},
      {"0 10 0\r\n5\r\n10\r\n-1\r\n-1 -1\r\n-1", split_warning(2, 4)},
      {"-1 -1\n12 0 10 0  5 10 -1  -1 -1 -1", split_warning(1, 2)},
      {"-2 0 8  0 10 0  1\n2 3  5 10 -1  0 0 0  -1 -1 -1  0 0 0", split_warning(1, 2)},
      {"0 10 0  5 10 -1  -1 -1\n-1", split_warning(1, 2)},
      {"0 10 0\n5 10 -1\n12 9\n20 5 -1\n40 4 -1\n-1 -1 -1", split_warning(3, 4) + no_terminator},
      {"0 10\n0 5 10 -1\n12 zz -1", split_warning(1, 2) +
                                        "### ERROR!  Not a number: 'zz' on line 3, while "
                                        "reading point 3; the scene holds the 2 points before "
                                        "it\n"},
  };
  for (const Row& row : rows) {
    Result result = velorin({"-r"}, row.input);
    std::string one_line;  // the same numbers, without comments and line ends
    for (const char* c = row.input; *c; ++c) {
      // Jumps to the line end that closes the comment, so every "#" in the rows must have a "\n"
      // after it.
      if (*c == '#') c = std::strchr(c, '\n');
      one_line += *c == '\n' || *c == '\r' ? ' ' : *c;
    }
    Result reference = velorin({"-r"}, one_line);
    EXPECT_EQ(result.err, BANNER + "   Generating Export (RAW) object\n" + row.messages)
        << row.input;
    // Only status and scene are compared with the reference, since its single line can give no
    // split warning.
    EXPECT_EQ(result.status, reference.status) << row.input;
    EXPECT_EQ(result.out, reference.out) << row.input;
  }
}

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string, which the caller has to check for.
std::string golden_file(const std::string& name) {
  std::FILE* file = std::fopen((std::string(LATHE_GOLDEN_DIR) + "/" + name).c_str(), "rb");
  std::string text;
  if (!file) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// A profile with every kind of comment gives, in every dialect, the bytes of the same profile
// without them.
TEST(Points, CommentsChangeNothingButTheLineCount) {
  std::string with_comments = golden_file("comments.profile");
  std::string plain = golden_file("typical.profile");
  // These two checks stop the test when a file is missing or holds no comment, as the comparisons
  // below would then prove nothing.
  ASSERT_NE(with_comments.find('#'), std::string::npos);
  ASSERT_FALSE(plain.empty());
  for (const char* dialect : {"-p1", "-p2", "-v", "-r"}) {
    Result commented = velorin({dialect}, with_comments);
    Result reference = velorin({dialect}, plain);
    EXPECT_EQ(commented.status, 0) << dialect;
    EXPECT_EQ(commented.err, reference.err) << dialect;
    EXPECT_EQ(commented.out, reference.out) << dialect;
  }
}

TEST(Points, RefusedTokensAreShownCutAndPrintable) {
  Result result = velorin({}, "0 1 0  1 1 \x1b[31m" + std::string(100, '7') + "x");
  // The token is cut to its first 40 bytes: the escape byte, "[31m" and 35 sevens. The escape byte
  // is shown as four printable characters but counts as one, and the dots after the quote mark the
  // cut.
  EXPECT_EQ(result.err,
            BANNER + "### ERROR!  Not a number: '\\x1b[31m" + std::string(35, '7') +
                "'... on line 1, while reading point 2; the scene holds the 1 point before it\n");
}

}  // namespace
