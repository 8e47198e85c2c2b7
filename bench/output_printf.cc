// The printf baseline: the converter's output module with one stdio call per piece of text and
// one printf per number, as a straightforward implementation would write it. Linked into the
// baseline program in place of the real module, so both write exactly the same text.
#include <cstdio>
#include <string>

#include "converter/output.h"

namespace {

// Room handed out for text written in place (RAW lines) is sent to stdio before anything else.
char scratch[OUTPUT_BUFFER_SIZE];
constexpr size_t NO_ROOM = OUTPUT_BUFFER_SIZE;

void flush_scratch() {
  if (output_used != NO_ROOM) std::fwrite(scratch, 1, output_used, stdout);
  output_used = NO_ROOM;
}

}  // namespace

// The inline fast path of write_text never finds room, so every piece goes to fwrite.
char* output_buffer = scratch;
size_t output_used = NO_ROOM;

void output_to_stdout() {}
void output_to_descriptor(int) {}
void output_to_string(std::string*) {}
char* output_room_slowly(size_t) {
  flush_scratch();
  output_used = 0;
  return scratch;
}
void write_text_slowly(std::string_view text) {
  flush_scratch();
  std::fwrite(text.data(), 1, text.size(), stdout);
}
void write_blanks(int count) {
  flush_scratch();
  std::printf("%*s", count, "");
}
char* indented_room(int blanks, size_t) {
  write_blanks(blanks);
  return output_room_slowly(0);
}
void write_blanks_and_text(int count, std::string_view text) {
  write_blanks(count);
  write_text_slowly(text);
}
void write_g(double value) {
  flush_scratch();
  std::printf("%g", value);
}
NumberText g_text(double value) {
  NumberText text;
  text.size = static_cast<size_t>(std::snprintf(text.bytes, sizeof text.bytes, "%g", value));
  return text;
}
// The baseline formats every number anew: texts from the profile are not kept.
void remember_g_text(double, std::string_view) {}

void write_f(double value) {
  flush_scratch();
  std::printf("%f", value);
}
bool flush_output() {
  flush_scratch();
  return std::fflush(stdout) == 0;
}
void messages_to_stderr() {}
void messages_to_string(std::string*) {}
void write_message(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
