#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/number_text.h"

// Every byte of scene text goes through this module: buffers that a writer thread sends to
// standard output as they fill and at flush_output, or a string in tests and fuzzing.

// Sends the scene text to standard output (the default) and forgets any earlier failure. A writer
// thread sends full buffers while the next one is filled; flush_output waits for it.
void output_to_stdout();

// The same for another open descriptor; for tests.
void output_to_descriptor(int fd);

// Appends the scene text to *target from now on; for tests and fuzzing.
void output_to_string(std::string* target);

// The most room one line put together in place may ask for.
inline constexpr size_t MAX_LINE_ROOM = 64 * 1024;

void write_text(std::string_view text);
void write_blanks(int count);

// write_blanks, then write_text.
void write_blanks_and_text(int count, std::string_view text);

// Numbers in the C library's "%g" and "%f" forms.
void write_g(double value);
void write_f(double value);

// A line put together in place with copies of fixed size, for the hot loops: begin_line asks for
// room (at most MAX_LINE_ROOM), each put_ copies into it and moves the cursor on by the text's
// real length, end_line takes the text up to the cursor. Builds with LATHE_CHECKED_OUTPUT (debug
// and sanitizer builds) stop at once where a copy would pass the room asked for.
struct LineBuilder {
  char* cursor;
#ifdef LATHE_CHECKED_OUTPUT
  const char* end_of_room;
#endif
};

LineBuilder begin_line(size_t room);

// `blanks` blanks first, then room for `room` more bytes.
LineBuilder begin_indented_line(int blanks, size_t room);

void end_line(const LineBuilder& line);

[[noreturn]] void line_overran_its_room();

// Copies `copied` bytes (the fixed size) and keeps the first `kept` of them.
inline void put_bytes(LineBuilder& line, const char* bytes, size_t copied, size_t kept) {
#ifdef LATHE_CHECKED_OUTPUT
  if (copied > static_cast<size_t>(line.end_of_room - line.cursor) || kept > copied) {
    line_overran_its_room();
  }
#endif
  std::memcpy(line.cursor, bytes, copied);
  line.cursor += kept;
}

inline void put_g(LineBuilder& line, const NumberText& number) {
  put_bytes(line, number.bytes, MAX_G_ROOM, number.size);
}

template <size_t N>
void put_literal(LineBuilder& line, const char (&text)[N]) {
  put_bytes(line, text, N - 1, N - 1);
}

// Writes out what the buffer holds and waits until it is written; false when any write since the
// last output_to_* call failed.
bool flush_output();
