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

// One line of a fixed block of lines: the depth moves by `step` first (as indent_in or indent_out
// would), then the line is written at the new depth. A line without text only moves the depth.
struct FixedLine {
  int step;
  std::string_view text;
};

// Fixed indented lines. Their text is made once for the width and depth in force and then written
// whole: the same bytes as the lines written one by one, with one copy. Keyed by the width and
// depth, all the text depends on, so it never needs a reset.
struct FixedLines {
  const FixedLine* lines = nullptr;
  int count = 0;
  int made_for_width = 0;
  int made_for_depth = -1;
  int depth_after = 0;
  std::string text;
};

template <int N>
FixedLines fixed_lines(const FixedLine (&lines)[N]) {
  FixedLines fixed;
  fixed.lines = lines;
  fixed.count = N;
  return fixed;
}

// Writes the lines at the current depth and leaves the depth where the last line left it.
void write_fixed_lines(FixedLines& fixed);
