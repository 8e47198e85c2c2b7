#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/number.h"

// Every byte of scene text goes through this module: buffers that a writer thread sends to
// standard output as they fill and at flush_output, or a string in tests and fuzzing.

// Sends the scene text to standard output (the default) and forgets any earlier failure. A writer
// thread sends full buffers while the next one is filled; flush_output waits for it.
void output_to_stdout();

// The same for another open descriptor; for tests.
void output_to_descriptor(int fd);

// Appends the scene text to *target from now on; for tests and fuzzing.
void output_to_string(std::string* target);

// The buffer being filled, here so that the literal pieces of text are copied inline.
inline constexpr size_t OUTPUT_BUFFER_SIZE = 384 * 1024;
extern char* output_buffer;
extern size_t output_used;
void write_text_slowly(std::string_view text);

inline void write_text(std::string_view text) {
  if (text.size() <= OUTPUT_BUFFER_SIZE - output_used) {
    std::memcpy(output_buffer + output_used, text.data(), text.size());
    output_used += text.size();
  } else {
    write_text_slowly(text);
  }
}

// Room for up to `size` bytes (at most OUTPUT_BUFFER_SIZE) to be written in place, then taken with
// output_advance: for hot loops that put a line together from fixed-size pieces.
char* output_room_slowly(size_t size);
inline char* output_room(size_t size) {
  if (size <= OUTPUT_BUFFER_SIZE - output_used) return output_buffer + output_used;
  return output_room_slowly(size);
}
inline void output_advance(const char* end) {
  output_used = static_cast<size_t>(end - output_buffer);
}

void write_blanks(int count);

// Room for a line put together in place: `blanks` blanks are put first, and the returned place
// after them has room for `rest` bytes (at most OUTPUT_BUFFER_SIZE); take it with output_advance.
char* indented_room(int blanks, size_t rest);

// write_blanks, then write_text, with one check for room.
void write_blanks_and_text(int count, std::string_view text);

// The "%g" text of one number, made once where the same value is written more than once.
struct NumberText {
  char bytes[MAX_G_ROOM];
  size_t size;
  std::string_view view() const { return {bytes, size}; }
};
NumberText g_text(double value);

// Takes text as the "%g" text of value from now on, where the caller already has it (a profile's
// token that is in that form): it must be exactly what printf would write.
void remember_g_text(double value, std::string_view text);

// For a line put together in place (output_room, then output_advance): a number's text or a
// literal piece, copied with a fixed size; each returns the end of what it put.
inline char* put_g(char* at, const NumberText& number) {
  std::memcpy(at, number.bytes, MAX_G_ROOM);
  return at + number.size;
}

template <size_t N>
char* put_literal(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// Numbers in the C library's "%g" and "%f" forms.
void write_g(double value);
void write_f(double value);

// Writes out what the buffer holds and waits until it is written; false when any write since the
// last output_to_* call failed.
bool flush_output();

// Messages for the user go to standard error unbuffered, or to a string in tests and fuzzing.
void messages_to_stderr();
void messages_to_string(std::string* target);
void write_message(std::string_view text);
