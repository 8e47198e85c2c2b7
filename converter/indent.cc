#include "converter/indent.h"

#include "converter/output.h"

IndentWriter indent_writer;

void reset_indent() { indent_writer = IndentWriter{}; }

void write_indent() { write_blanks(indent_writer.tab_width * indent_writer.depth); }

void write_indented(std::string_view text) {
  write_blanks_and_text(indent_writer.tab_width * indent_writer.depth, text);
}

void indent_in() { ++indent_writer.depth; }

void indent_out() {
  if (indent_writer.depth > 0) --indent_writer.depth;
}
