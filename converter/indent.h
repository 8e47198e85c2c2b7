#pragma once

#include <string>
#include <string_view>

// The indentation of the scene text: one process-wide width per level and current level.
struct IndentWriter {
  int tab_width = 4;  // 1 to 16, set from the command line before any text is written
  int depth = 0;      // never below 0
};

extern IndentWriter indent_writer;

// Back to width 4 and depth 0, as at the start of a run.
void reset_indent();

// The blanks of the current indentation: tab_width * depth.
int indent_width();

// Writes indent_width() blanks wherever the output stands; never a tab or a line end.
void write_indent();

// write_indent, then the text: the usual indented line.
void write_indented(std::string_view text);

void indent_in();

// Surplus closings are forgotten: depth stays at 0.
void indent_out();

// One line of a fixed run: the depth moves by `step` first (as indent_in or indent_out would),
// then the line is written at the new depth. A line without text only moves the depth.
struct RunLine {
  int step;
  std::string_view text;
};

// A fixed run of indented lines. Its text is made once for the width and depth in force and then
// written whole: the same bytes as the lines written one by one, with one copy.
struct IndentedRun {
  const RunLine* lines = nullptr;
  int count = 0;
  int made_for_width = 0;
  int made_for_depth = -1;
  int depth_after = 0;
  std::string text;
};

template <int N>
IndentedRun indented_run(const RunLine (&lines)[N]) {
  IndentedRun run;
  run.lines = lines;
  run.count = N;
  return run;
}

// Writes the run's lines at the current depth and leaves the depth where the last line left it.
void write_run(IndentedRun& run);
