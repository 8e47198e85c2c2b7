// The printf baseline: the converter's output module with one stdio call per piece of text and
// one printf per number, as a straightforward implementation would write it. Linked into the
// baseline program in place of the real module, so both write exactly the same text.
#include <cstdio>
#include <string>

#include "converter/output.h"

namespace {

// Lines put together in place are sent to stdio as they end.
char scratch[MAX_LINE_ROOM];

LineBuilder scratch_line(size_t room) {
#ifdef LATHE_CHECKED_OUTPUT
  return LineBuilder{scratch, scratch + room};
#else
  (void)room;
  return LineBuilder{scratch};
#endif
}

}  // namespace

void output_to_stdout() {}
void output_to_descriptor(int) {}
void output_to_string(std::string*) {}
void write_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void write_blanks(int count) { std::printf("%*s", count, ""); }
void write_blanks_and_text(int count, std::string_view text) {
  write_blanks(count);
  write_text(text);
}
LineBuilder begin_line(size_t room) { return scratch_line(room); }
LineBuilder begin_indented_line(int blanks, size_t room) {
  write_blanks(blanks);
  return scratch_line(room);
}
void end_line(const LineBuilder& line) {
  std::fwrite(scratch, 1, static_cast<size_t>(line.cursor - scratch), stdout);
}
void line_overran_its_room() { std::abort(); }
void write_g(double value) { std::printf("%g", value); }
NumberText number_text(double value) {
  NumberText text;
  text.size = static_cast<size_t>(std::snprintf(text.bytes, sizeof text.bytes, "%g", value));
  return text;
}
// The baseline formats every number anew: texts from the profile are not kept.
void remember_number_text(double, std::string_view) {}

void write_f(double value) { std::printf("%f", value); }
bool flush_output() { return std::fflush(stdout) == 0; }
