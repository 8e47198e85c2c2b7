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

void make_run_text(IndentedRun& run) {
  int depth = indent_writer.depth;
  run.text.clear();
  for (int i = 0; i < run.count; ++i) {
    depth += run.lines[i].step;
    if (depth < 0) depth = 0;
    if (run.lines[i].text.empty()) continue;
    run.text.append(static_cast<size_t>(indent_writer.tab_width * depth), ' ');
    run.text += run.lines[i].text;
  }
  run.made_for_width = indent_writer.tab_width;
  run.made_for_depth = indent_writer.depth;
  run.depth_after = depth;
}

}  // namespace

void write_run(IndentedRun& run) {
  if (run.made_for_width != indent_writer.tab_width || run.made_for_depth != indent_writer.depth) {
    make_run_text(run);
  }
  write_text(run.text);
  indent_writer.depth = run.depth_after;
}
