/*
 * Tests the rewriting of POV-Ray 1.0 and 2.0 scene text for POV-Ray 3 at two levels: single lines
 * through rewrite_line, and whole scenes through run_pov3, whose input, output and errors are
 * descriptors backed here by memory files. rewrite_line remembers open blocks from one call to the
 * next, so the tables of single lines call reset_scene before each row. The scene tests cut,
 * extend or alter SCENE, or read golden files, and compare the exit status, the output and the
 * error message with the line number it names.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pov3/rewrite.h"
#include "tests/memory_file.h"

namespace {

// Runs one line through rewrite_line and turns its null result, a refusal, into the text
// "REFUSED", so that a single comparison covers both outcomes. The problem text is handed out only
// when the caller asks for it.
std::string rewritten(std::string_view line, std::string* problem_out = nullptr) {
  // Sized for the rewritten line rather than the input, since text grows: "<2 -3 -3>" gains two
  // commas. The result is copied into a string before the next call writes over the buffer.
  static char out[MAX_REWRITTEN_LINE];
  std::string problem;
  LineCodes codes;
  char* end = rewrite_line(line, out, codes, problem);
  if (problem_out) *problem_out = problem;
  return end ? std::string(out, end) : "REFUSED";
}

TEST(Pov3Rewrite, EachConstructOfBothDialects) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Commas go where a vector lacks them, so <1, 2.5 2.5> gains just the second one, and between a
  // plane's vector and its distance. A declaration gets its semicolon right after the vector,
  // ahead of the blanks and the comment. Comments pass through as they are, even where they hold
  // numbers or a #declare.
  const Row rows[] = {
      // POV-Ray 1.0
      {"    composite", "    union"},
      {"        quadric { QCone_X  scale <8 2 2>  translate <-6 0 0> }",
       "        quadric { QCone_X  scale <8, 2, 2>  translate <-6, 0, 0> }"},
      {"quadric { Cylinder_X  scale <1 2.5 2.5> inverse }",
       "quadric { Cylinder_X  scale <1, 2.5, 2.5> inverse }"},
      {"box { <2.002 -3.003 -3.003>  <6.006 3.003 3.003> }",
       "box { <2.002, -3.003, -3.003>  <6.006, 3.003, 3.003> }"},
      {"plane { <-1 0 0> -2.66667 }", "plane { <-1, 0, 0>, -2.66667 }"},
      {"plane { <1 0 0> 1e-05 }", "plane { <1, 0, 0>, 1e-05 }"},
      // POV-Ray 2.0
      {"    merge", "    merge"},
      {"quadric { QCone_X  scale <6 1.5 1.5>  translate -4*x inverse }",
       "quadric { QCone_X  scale <6, 1.5, 1.5>  translate -4*x inverse }"},
      {"quadric { Cylinder_X  scale <1, 2.5 2.5> inverse }",
       "quadric { Cylinder_X  scale <1, 2.5, 2.5> inverse }"},
      // Both
      {"#declare Look_At = <2.5025 0 0>  // Center of object",
       "#declare Look_At = <2.5025, 0, 0>;  // Center of object"},
      {"#declare Location = <2.5025 0 -24.024>  // Good camera position",
       "#declare Location = <2.5025, 0, -24.024>;  // Good camera position"},
      {"        // ### Line 2    (5, 10, -1)", "        // ### Line 2    (5, 10, -1)"},
      {"// Min X Y Z = 0.000000 -10.010000 -10.010000    Max X Y Z = 5.005000 10.010000 10.010000",
       "// Min X Y Z = 0.000000 -10.010000 -10.010000    Max X Y Z = 5.005000 10.010000 10.010000"},
      {"//#declare LatheWork =", "//#declare LatheWork ="},
      {"} // composite", "} // composite"},
      {"", ""},
      {"bounded_by", "bounded_by"},
      {"LatheWorkTex", "LatheWorkTex"},
      // Text that has been rewritten already is left as it is.
      {"plane { <1, 0, 0>, 5 }", "plane { <1, 0, 0>, 5 }"},
      {"#declare Look_At = <1, 0, 0>;  // Center of object",
       "#declare Look_At = <1, 0, 0>;  // Center of object"},
  };
  for (const Row& row : rows) {
    // A row such as "{" or "}" changes the block depth for later calls, so the depth is put back
    // to none before the row's own block is opened. Without that block the row "} // composite"
    // would be refused as closing nothing.
    reset_scene();
    rewritten("{");  // every row stands inside a block, as in a scene
    EXPECT_EQ(rewritten(row.in), row.out) << row.in;
  }
}

TEST(Pov3Rewrite, RefusesWhatVelorinNeverWrites) {
  struct Row {
    std::string in;
    const char* problem;
  };
  // The input is a std::string because one row holds a zero byte, which a plain C string would end
  // at; its length of 5 is given for the same reason. Where several bytes are wrong the first is
  // named, as with the two bytes of the accented letter. An infinite coordinate gets a message of
  // its own, apart from text of the wrong shape.
  const Row rows[] = {
      {"box { <2 -3", "not velorin's POV-Ray text: the line ends inside a vector"},
      {"box { <2 -3 x> }", "not velorin's POV-Ray text: not a number in a vector: 'x'"},
      {"box { <2 3> }", "not velorin's POV-Ray text: a vector of 2 components"},
      {"sphere { <0 0 0> 1 }", "not velorin's POV-Ray text: unknown word 'sphere'"},
      {"#include \"/etc/passwd\"", "not velorin's POV-Ray text: unknown word '#include'"},
      {"2 > 1", "not velorin's POV-Ray text: a vector that was never opened"},
      {"}", "not velorin's POV-Ray text: a brace closes a block that was never opened"},
      {std::string("box \0", 5),
       "not velorin's POV-Ray text: a byte velorin never writes: '\\x00'"},
      {"// caf\xc3\xa9", "not velorin's POV-Ray text: a byte velorin never writes: '\\xc3'"},
      {"#declare Location = <0 0 -inf>  // Good camera position",
       "POV-Ray reads no number '-inf' (a coordinate beyond the range of a double)"},
  };
  for (const Row& row : rows) {
    reset_scene();
    std::string problem;
    EXPECT_EQ(rewritten(row.in, &problem), "REFUSED") << row.in;
    EXPECT_EQ(problem, row.problem) << row.in;
  }
}

// What one run of the filter leaves behind: 0 for a rewritten scene, 1 for a command line it does
// not take, 2 for a refused scene or a failed write, with the texts of its two outputs.
struct FilterRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the whole filter in this process on the given input. Tests call it repeatedly without
// reset_scene, even after a refused scene, so run_pov3 has to start each scene afresh.
FilterRun pov3(std::string_view input, std::vector<const char*> args = {}, int out_fd = -1) {
  // The arguments are passed like argv, where the program's name comes first.
  args.insert(args.begin(), "velorin-pov3");
  int in = memory_file(input);
  int out = out_fd >= 0 ? out_fd : memory_file("");
  int err = memory_file("");
  int status = run_pov3(static_cast<int>(args.size()), args.data(), in, out, err);
  close(in);
  // A descriptor given by the caller is neither read back nor closed here: the caller owns it, and
  // reading /dev/full would yield zero bytes without end.
  FilterRun run{status, out_fd >= 0 ? "" : contents(out), contents(err)};
  if (out_fd < 0) close(out);
  close(err);
  return run;
}

// velorin -p1 for the profile (0, 10, 0) and its terminator, and what velorin-pov3 makes of it.
const std::string SCENE =
    "// POVRAY 1.0 object created by Velorin v2.10 (c) 2026 the lathe tools authors\n"
    "// See suggested camera vectors at end of this file\n"
    "\n"
    "//#declare LatheWork =\n"
    "    composite\n"
    "    {\n"
    "        // ###\n"
    "        // ### Line 1    (0, 10, 0)\n"
    "        bounded_by\n"
    "        {\n"
    "            box { <0 -10.01 -10.01>  <0 10.01 10.01> }\n"
    "        }\n"
    "    } // composite\n"
    "\n"
    "#declare Look_At = <0 0 0>  // Center of object\n"
    "#declare Location = <0 0 -24.024>  // Good camera position\n"
    "\n"
    "// Min X Y Z = 0.000000 -10.010000 -10.010000    Max X Y Z = 0.000000 10.010000 10.010000\n";

// The expected rewriting of SCENE: composite becomes union, the vectors get commas and the two
// declarations get semicolons. The closing line still says composite because that word stands in a
// comment.
const std::string SCENE3 =
    "// POVRAY 1.0 object created by Velorin v2.10 (c) 2026 the lathe tools authors\n"
    "// See suggested camera vectors at end of this file\n"
    "\n"
    "//#declare LatheWork =\n"
    "    union\n"
    "    {\n"
    "        // ###\n"
    "        // ### Line 1    (0, 10, 0)\n"
    "        bounded_by\n"
    "        {\n"
    "            box { <0, -10.01, -10.01>  <0, 10.01, 10.01> }\n"
    "        }\n"
    "    } // composite\n"
    "\n"
    "#declare Look_At = <0, 0, 0>;  // Center of object\n"
    "#declare Location = <0, 0, -24.024>;  // Good camera position\n"
    "\n"
    "// Min X Y Z = 0.000000 -10.010000 -10.010000    Max X Y Z = 0.000000 10.010000 10.010000\n";

// The scene's first `count` lines.
std::string first_lines(const std::string& text, int count) {
  // The count must not exceed the number of newlines in the text: a failed find gives npos, and
  // npos + 1 is 0, which would send the scan back to the start.
  size_t end = 0;
  for (int i = 0; i < count; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// Expects text with plain LF line ends; an existing CR LF would become CR CR LF.
std::string with_crlf(const std::string& text) {
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// Bytes are checked eight at a time, the last block reaching back: each byte value, at each place
// of a comment of each length up to a few blocks, is refused exactly when velorin never writes it.
TEST(Pov3Rewrite, EveryByteAtEveryPlace) {
  for (int byte = 0; byte < 256; ++byte) {
    // Printable ASCII and the tab are what a line may hold. The CR and LF count as refused here,
    // since line ends are not part of the line that rewrite_line is given.
    bool text = (byte >= 0x20 && byte < 0x7f) || byte == '\t';
    // The two slashes stay in place, so the odd byte goes from index 2 to the last. Sizes up to 26
    // cover lines shorter than one block of eight, lines of whole blocks, and three blocks with a
    // remainder of two.
    for (size_t size = 3; size <= 26; ++size) {
      for (size_t at = 2; at < size; ++at) {
        std::string line = "//" + std::string(size - 2, 'x');
        line[at] = static_cast<char>(byte);
        std::string problem;
        // A comment that is taken comes back unchanged, so equality with the line means accepted.
        // This also holds for a blank or tab in the last place, which must not be trimmed.
        ASSERT_EQ(rewritten(line, &problem) == line, text)
            << byte << " at " << at << " of " << size;
        if (!text) {
          ASSERT_NE(problem.find("a byte velorin never writes"), std::string::npos);
        }
      }
    }
  }
}

TEST(Pov3Filter, RewritesAWholeScene) {
  FilterRun run = pov3(SCENE);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, SCENE3);
  // CR LF line ends are kept as they are.
  run = pov3(with_crlf(SCENE));
  EXPECT_EQ(run.status, 0) << run.err;
  // A CR inside a line is a refused byte, so the filter has to treat the one before the LF as part
  // of the line end and write it out again.
  EXPECT_EQ(run.out, with_crlf(SCENE3));
  // The rewritten scene is taken again, unchanged.
  run = pov3(SCENE3);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, SCENE3);
}

TEST(Pov3Filter, BadInputNamesTheLine) {
  struct Row {
    std::string in;
    std::string message;
  };
  const std::string head = first_lines(SCENE, 6);
  // Input without a byte gets a message with no line number. The literal "\x7f" is split from
  // "ELF" because E is a hexadecimal digit and would be read as part of the escape. The line of
  // ten megabytes and the one of 5000 bytes without a newline give the same message, so the length
  // limit does not depend on finding the line's end.
  const Row rows[] = {
      {"", "### ERROR!  Standard input holds no scene\n"},
      {"\n// only comments\n",
       "### ERROR!  Line 2: not velorin's POV-Ray text: a line velorin does not write here: "
       "'// only comments'\n"},
      {head + "        box { <2 -3\n",
       "### ERROR!  Line 7: not velorin's POV-Ray text: the line ends inside a vector\n"},
      {head + "        // ###\n",
       "### ERROR!  Line 7: not velorin's POV-Ray text: the scene ends inside the block that "
       "holds the pieces\n"},
      {"\x7f"
       "ELF\x02\x01\x01\n",
       "### ERROR!  Line 1: not velorin's POV-Ray text: a byte velorin never writes: '\\x7f'\n"},
      {head + std::string(10 * 1024 * 1024, ' ') + "}\n",
       "### ERROR!  Line 7: not velorin's POV-Ray text: longer than 4096 bytes\n"},
      {head + std::string(5000, ' '),
       "### ERROR!  Line 7: not velorin's POV-Ray text: longer than 4096 bytes\n"},
  };
  for (const Row& row : rows) {
    FilterRun run = pov3(row.in);
    // The input is cut to 60 bytes in failure messages, as one row is ten megabytes long.
    EXPECT_EQ(run.status, 2) << row.in.substr(0, 60);
    EXPECT_EQ(run.err, row.message) << row.in.substr(0, 60);
  }
  // A line of exactly the longest length is taken.
  std::string comment = "// ### Line 1    (0, 10, 0)";
  std::string longest = SCENE;
  // The search text includes the eight blanks of indentation, so the whole line is replaced. The
  // comment is 27 bytes long, and MAX_LINE - 27 blanks before it make a line of MAX_LINE bytes,
  // not counting the newline.
  longest.replace(longest.find("        " + comment), 8 + comment.size(),
                  std::string(MAX_LINE - comment.size(), ' ') + comment);
  FilterRun run = pov3(longest);
  EXPECT_EQ(run.status, 0) << run.err;
}

// A whole scene is the header, the block of pieces with its bounds, the camera and the
// dimensions line, each line in a shape velorin writes there; anything else is refused.
TEST(Pov3Filter, RefusesWhatIsNotAWholeScene) {
  struct Row {
    std::string in;
    std::string message;
  };
  const std::string not_velorins = "### ERROR!  Line 1: not velorin's POV-Ray text: ";
  const Row rows[] = {
      {"= = = =\n", not_velorins + "a line velorin does not write here: '= = = ='\n"},
      {"#declare\n", not_velorins + "a line velorin does not write here: '#declare'\n"},
      {"0 10 0\n5 10 -1\n-1 -1 -1\n",
       not_velorins + "a line velorin does not write here: '0 10 0'\n"},
      {"0 10 10 0 9.99 10 0 9.99 10\n",
       not_velorins + "a line velorin does not write here: '0 10 10 0 9.99 10 0 9.99 10'\n"},
      {first_lines(SCENE, 5),
       "### ERROR!  Line 5: not velorin's POV-Ray text: the scene ends inside its header\n"},
      {first_lines(SCENE, 11) + "        }\n",
       "### ERROR!  Line 12: not velorin's POV-Ray text: the scene ends inside the block that "
       "holds the pieces\n"},
      {first_lines(SCENE, 14) + "#declare Location = ",
       "### ERROR!  Line 15: not velorin's POV-Ray text: the scene ends inside a line\n"},
      {first_lines(SCENE, 14) + "#declare Look_At = <0 0 0>\n",
       "### ERROR!  Line 15: not velorin's POV-Ray text: a line velorin does not write here: "
       "'#declare Look_At = <0 0 0>'\n"},
      {first_lines(SCENE, 15),
       "### ERROR!  Line 15: not velorin's POV-Ray text: the scene ends inside its camera "
       "declarations\n"},
      {first_lines(SCENE, 17),
       "### ERROR!  Line 17: not velorin's POV-Ray text: the scene ends before its dimensions "
       "line\n"},
      {SCENE + "        box { <0 -1 -1>  <2 1 1> }\n",
       "### ERROR!  Line 19: not velorin's POV-Ray text: text after the end of the scene: "
       "'box { <0 -1 -1>  <2 1 1> }'\n"},
      // A POV-Ray 2.0 piece in a POV-Ray 1.0 scene.
      {first_lines(SCENE, 8) + "        intersection\n",
       "### ERROR!  Line 9: not velorin's POV-Ray text: a line velorin does not write here: "
       "'intersection'\n"},
  };
  for (const Row& row : rows) {
    FilterRun run = pov3(row.in);
    EXPECT_EQ(run.status, 2) << row.in;
    EXPECT_EQ(run.err, row.message) << row.in;
  }
}

// A file that cannot be opened gives an empty text, which the callers notice: the scene loop skips
// it and lowers its count, and the goblet test fails on its size check.
std::string golden_file(const std::string& name) {
  int fd = open((std::string(LATHE_GOLDEN_DIR) + "/" + name).c_str(), O_RDONLY);
  std::string text = fd >= 0 ? contents(fd) : "";
  if (fd >= 0) close(fd);
  return text;
}

// Every golden POV-Ray scene but the one with a coordinate that overflowed to inf.
TEST(Pov3Filter, TakesEveryGoldenSceneAndItsOwnRewriting) {
  int scenes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LATHE_GOLDEN_DIR)) {
    std::string name = entry.path().filename().string();
    std::string text = golden_file(name);
    // rfind with position 0 looks at the start of the text alone, so this keeps .out files that
    // begin with the scene header and passes over other golden output.
    if (entry.path().extension() != ".out" || text.rfind("// POVRAY", 0) != 0) continue;
    if (text.find("inf") != std::string::npos) continue;
    FilterRun run = pov3(text);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    // Feeding the output back in must change nothing: a second pass may not add another comma or
    // semicolon.
    FilterRun again = pov3(run.out);
    EXPECT_EQ(again.status, 0) << name << ": " << again.err;
    EXPECT_TRUE(again.out == run.out) << name;
    ++scenes;
  }
  // Without a lower bound the test would pass on a folder where no file matched.
  EXPECT_GE(scenes, 25);
}

TEST(Pov3Filter, RefusesTheGobletCutAtEveryByte) {
  for (const char* name : {"goblet.p1.out", "goblet.p2.out"}) {
    std::string scene = golden_file(name);
    // Stops the test when the golden file was not read; with an empty text the loop below would
    // check nothing.
    ASSERT_GT(scene.size(), 4000u) << name;
    EXPECT_EQ(pov3(scene).status, 0) << name;
    // The cuts run from no input at all to the scene without its last byte, so even a missing
    // final newline has to be refused. The full scene was taken just before, so it is the cut that
    // causes each refusal.
    for (size_t size = 0; size < scene.size(); ++size) {
      FilterRun run = pov3(std::string_view(scene).substr(0, size));
      EXPECT_EQ(run.status, 2) << name << " cut after " << size << " bytes";
      EXPECT_EQ(run.err.rfind("### ERROR!  ", 0), 0u) << name << " cut after " << size;
    }
  }
}

TEST(Pov3Filter, CommandLine) {
  const std::string usage =
      "### Usage: velorin-pov3 <scene.inc >scene3.inc\n"
      "### rewrites velorin's POV-Ray 1.0 or 2.0 text for POV-Ray 3.5 to 3.8\n";
  // Asking for help prints the usage to the error output and leaves the standard output empty,
  // although a good scene waits on the input. That keeps the usage text out of a redirected scene
  // file.
  FilterRun run = pov3(SCENE, {"-?"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, usage);
  run = pov3(SCENE, {"-p2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "### ERROR!  Bad option '-p2'\n" + usage);
}

TEST(Pov3Filter, AFailedWriteIsReported) {
  // Writes to /dev/full fail with ENOSPC, and the message is expected to end in the system's text
  // for that error.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FilterRun run = pov3(SCENE, {}, full);
  close(full);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "### ERROR!  Cannot write the scene: No space left on device\n");
}

}  // namespace
