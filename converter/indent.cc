/*
 * Turns one shared depth into leading blanks for the output module; a fixed block's text is cached
 * in its FixedLines and rebuilt when the width or depth differs.
 */
#include "converter/indent.h"

#include "converter/output.h"

IndentWriter indent_writer;

void reset_indent() { indent_writer = IndentWriter{}; }

int indent_width() { return indent_writer.tab_width * indent_writer.depth; }

void write_indent() { write_blanks(indent_width()); }

void write_indented(std::string_view text) { write_blanks_and_text(indent_width(), text); }

void indent_in() { ++indent_writer.depth; }

void indent_out() {
  if (indent_writer.depth > 0) --indent_writer.depth;
}

namespace {

void make_fixed_text(FixedLines& lines) {
  int depth = indent_writer.depth;
  lines.text.clear();
  for (int i = 0; i < lines.count; ++i) {
    depth += lines.lines[i].step;
    // Clamped at each step, as in indent_out: from depth 0, steps -1 and 1 end at 1, not 0.
    if (depth < 0) depth = 0;
    if (lines.lines[i].text.empty()) continue;
    lines.text.append(static_cast<size_t>(indent_writer.tab_width * depth), ' ');
    lines.text += lines.lines[i].text;
  }
  lines.made_for_width = indent_writer.tab_width;
  lines.made_for_depth = indent_writer.depth;
  lines.depth_after = depth;
}

}  // namespace

void write_fixed_lines(FixedLines& lines) {
  // made_for_depth starts at -1, which no depth equals, so the first call builds the text.
  if (lines.made_for_width != indent_writer.tab_width ||
      lines.made_for_depth != indent_writer.depth) {
    make_fixed_text(lines);
  }
  write_text(lines.text);
  indent_writer.depth = lines.depth_after;
}
