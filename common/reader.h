#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Numbers of a profile, read from standard input or another descriptor in large blocks (or from
// memory in tests and fuzzing) without ever holding more than a block and one token. A '#' begins
// a comment that runs to the end of its line, wherever it stands; a comment reads as white space.
// Lines are counted by line feeds, so that CR LF is one line end.

enum class TokenRead { NUMBER, END, NOT_A_NUMBER };

// Longer tokens are refused as not a number as soon as their length passes it, so that memory and
// the time spent reading stay bounded whatever comes in; nothing after such a token is read.
inline constexpr size_t MAX_TOKEN = 4096;

// The size of the blocks the input is read in, from a descriptor and from memory alike.
inline constexpr size_t INPUT_BLOCK = 64 * 1024;

// Reads standard input from its current position; the default.
void input_from_stdin();

// Reads the open descriptor fd from its current position; it stays open, the caller's to close.
void input_from_descriptor(int fd);

// Reads the given text, which must outlive the reading.
void input_from_string(std::string_view text);

// How many bytes may be copied from a g_form text's start, whatever its length: fixed-size copies
// are quicker than exact ones.
inline constexpr size_t G_FORM_ROOM = 16;

// A number read, with its token when that is already the "%g" text of its value as printf writes
// it (empty when it is not, or not known to be; at most G_FORM_ROOM bytes): valid until the next
// read.
struct ProfileNumber {
  double value = 0;
  std::string_view g_form;
  uint64_t line = 0;  // where the token stands, from 1
};

// The next white-space separated token as a number. END at the end of input and at a DOS
// end-of-file mark (0x1A), wherever it stands; every later call gives END too.
TokenRead read_number(ProfileNumber& number);

// The last token that was NOT_A_NUMBER, cut to at most MAX_TOKEN bytes, and its line.
std::string_view refused_token();
uint64_t refused_token_line();

// True when reading standard input failed, not merely ended.
bool input_failed();

// The errno of the read that failed; 0 when none did.
int input_error();

// True when text has the decimal form: an optional sign, digits with an optional point, an
// optional exponent.
bool has_decimal_form(std::string_view text);

// The length of the longest start of `text` that has the decimal form; 0 when none has.
size_t decimal_prefix(std::string_view text);

// True when text has the decimal form (sign, digits with an optional point, exponent) and its
// value fits a double; tiny values round to a subnormal or zero as they do in strtod.
bool parse_number(std::string_view text, double& value);
