#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pov3/rewrite.h"
#include "tests/memory_file.h"

namespace {

std::string rewritten(std::string_view line, std::string* problem_out = nullptr) {
  static char out[MAX_REWRITTEN_LINE];
  std::string problem;
  char* end = rewrite_line(line, out, problem);
  if (problem_out) *problem_out = problem;
  return end ? std::string(out, end) : "REFUSED";
}

TEST(Pov3Rewrite, EachConstructOfBothDialects) {
  struct Row {
    const char* in;
    const char* out;
  };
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

struct FilterRun {
  int status;
  std::string out;
  std::string err;
};

FilterRun pov3(std::string_view input, std::vector<const char*> args = {}, int out_fd = -1) {
  args.insert(args.begin(), "velorin-pov3");
  int in = memory_file(input);
  int out = out_fd >= 0 ? out_fd : memory_file("");
  int err = memory_file("");
  int status = run_pov3(static_cast<int>(args.size()), args.data(), in, out, err);
  close(in);
  FilterRun run{status, out_fd >= 0 ? "" : contents(out), contents(err)};
  if (out_fd < 0) close(out);
  close(err);
  return run;
}

const char* const SCENE =
    "//#declare LatheWork =\n"
    "    composite\n"
    "    {\n"
    "        box { <0 -1 -1>  <2 1 1> }\n"
    "    } // composite\n"
    "\n"
    "#declare Look_At = <1 0 0>  // Center of object\n";

TEST(Pov3Filter, RewritesAWholeScene) {
  FilterRun run = pov3(SCENE);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "//#declare LatheWork =\n"
            "    union\n"
            "    {\n"
            "        box { <0, -1, -1>  <2, 1, 1> }\n"
            "    } // composite\n"
            "\n"
            "#declare Look_At = <1, 0, 0>;  // Center of object\n");
  // CR LF line ends and a last line without its end are kept as they are.
  run = pov3("    {\r\n    box { <0 -1 -1>  <2 1 1> }\r\n}");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "    {\r\n    box { <0, -1, -1>  <2, 1, 1> }\r\n}");
}

TEST(Pov3Filter, BadInputNamesTheLine) {
  struct Row {
    std::string in;
    std::string message;
  };
  const Row rows[] = {
      {"", "### ERROR!  Standard input holds no scene\n"},
      {"\n// only comments\n", "### ERROR!  Standard input holds no scene\n"},
      {std::string(SCENE) + "    {\n        box { <2 -3",
       "### ERROR!  Line 9: not velorin's POV-Ray text: the line ends inside a vector\n"},
      {"{\n{\n}\n",
       "### ERROR!  Line 3: not velorin's POV-Ray text: the scene ends inside a block\n"},
      {"\x7f"
       "ELF\x02\x01\x01\n",
       "### ERROR!  Line 1: not velorin's POV-Ray text: a byte velorin never writes: '\\x7f'\n"},
      {"{\n" + std::string(10 * 1024 * 1024, ' ') + "}\n",
       "### ERROR!  Line 2: not velorin's POV-Ray text: longer than 4096 bytes\n"},
      {"{\n" + std::string(5000, ' '),
       "### ERROR!  Line 2: not velorin's POV-Ray text: longer than 4096 bytes\n"},
  };
  for (const Row& row : rows) {
    FilterRun run = pov3(row.in);
    EXPECT_EQ(run.status, 2) << row.in.substr(0, 60);
    EXPECT_EQ(run.err, row.message) << row.in.substr(0, 60);
  }
  // A line of exactly the longest length is taken.
  FilterRun longest = pov3("{" + std::string(MAX_LINE - 2, ' ') + "}\n");
  EXPECT_EQ(longest.status, 0) << longest.err;
}

TEST(Pov3Filter, CommandLine) {
  const std::string usage =
      "### Usage: velorin-pov3 <scene.inc >scene3.inc\n"
      "### rewrites velorin's POV-Ray 1.0 or 2.0 text for POV-Ray 3.5 to 3.8\n";
  FilterRun run = pov3(SCENE, {"-?"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, usage);
  run = pov3(SCENE, {"-p2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "### ERROR!  Bad option '-p2'\n" + usage);
}

TEST(Pov3Filter, AFailedWriteIsReported) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FilterRun run = pov3(SCENE, {}, full);
  close(full);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "### ERROR!  Cannot write the scene to standard output\n");
}

}  // namespace
