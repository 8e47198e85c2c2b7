#pragma once

#include <string>
#include <string_view>

// Every byte of scene text goes through this module: a large buffer that is written to standard
// output when it is full and at flush_output, or appended to a string in tests and fuzzing.

// Sends the scene text to standard output (the default) and forgets any earlier failure.
void output_to_stdout();

// Appends the scene text to *target from now on; for tests and fuzzing.
void output_to_string(std::string* target);

void write_text(std::string_view text);
void write_blanks(int count);

// Numbers in the C library's "%g", "%f" and "%-4d" forms.
void write_g(double value);
void write_f(double value);
void write_left4(long long value);

// Writes out what the buffer holds; false when any write since the last output_to_* call failed.
bool flush_output();

// Messages for the user go to standard error unbuffered, or to a string in tests and fuzzing.
void messages_to_stderr();
void messages_to_string(std::string* target);
void write_message(std::string_view text);
