#pragma once

#include <string_view>

// The indentation of the scene text: one process-wide width per level and current level.
struct IndentWriter {
  int tab_width = 4;  // 1 to 16, set from the command line before any text is written
  int depth = 0;      // never below 0
};

extern IndentWriter indent_writer;

// Back to width 4 and depth 0, as at the start of a run.
void reset_indent();

// Writes tab_width * depth blanks wherever the output stands; never a tab or a line end.
void write_indent();

// write_indent, then the text: the usual indented line.
void write_indented(std::string_view text);

void indent_in();

// Surplus closings are forgotten: depth stays at 0.
void indent_out();
