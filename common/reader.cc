#include "common/reader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/io.h"

namespace {

constexpr char DOS_END_OF_FILE = 0x1A;
constexpr char COMMENT_MARK = '#';
constexpr size_t BLOCK_SIZE = INPUT_BLOCK;

// The byte after the data of a block is always NO_DIGIT, which is neither a digit nor white
// space, so that the scans of the common token need not check for the block's end at every byte.
constexpr char NO_DIGIT = 0;
// Room past the data for the sentinel and for a fixed-size copy of a token that ends the block.
char block[BLOCK_SIZE + G_FORM_ROOM];
const char* cursor = block;
const char* limit = block;
std::string_view pending_text;
bool from_string = false;
int input_fd = STDIN_FILENO;
bool source_done = false;
int read_error = 0;  // errno of a failed read
bool ended = false;
std::string spill;
uint64_t line_feeds = 0;  // passed so far
uint64_t token_line = 0;  // of the last token read on the general path

// White space has the low bit set; a line feed's class, shifted right once, counts it.
enum CharClass : unsigned char { TOKEN = 0, SPACE = 1, LINE_FEED = 3, END_MARK = 4, COMMENT = 8 };

constexpr auto CHAR_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (char c : {' ', '\t', '\r', '\f', '\v'}) classes[static_cast<unsigned char>(c)] = SPACE;
  classes['\n'] = LINE_FEED;
  classes[DOS_END_OF_FILE] = END_MARK;
  classes[COMMENT_MARK] = COMMENT;
  return classes;
}();

bool ends_token(char c) { return CHAR_CLASSES[static_cast<unsigned char>(c)] != TOKEN; }

// Text given in memory is read in blocks too, so that every block ends in NO_DIGIT.
long read_block() {
  if (from_string) {
    size_t n = std::min(BLOCK_SIZE, pending_text.size());
    std::memcpy(block, pending_text.data(), n);
    pending_text.remove_prefix(n);
    return static_cast<long>(n);
  }
  return read_some(input_fd, block, BLOCK_SIZE);
}

bool refill() {
  if (source_done) return false;
  long n = read_block();
  if (n <= 0) {
    read_error = n < 0 ? errno : 0;
    source_done = true;
    return false;
  }
  cursor = block;
  limit = block + n;
  block[n] = NO_DIGIT;
  return true;
}

void reset(bool string_source, std::string_view text, int fd) {
  block[0] = NO_DIGIT;
  cursor = limit = block;
  pending_text = text;
  from_string = string_source;
  input_fd = fd;
  source_done = ended = false;
  read_error = 0;
  line_feeds = 0;
  spill.clear();
}

// Up to the line feed that ends the comment, which is left to be counted, or to a DOS end-of-file
// mark, which ends the input wherever it stands; over as many blocks as the comment takes.
bool skip_comment() {
  for (;;) {
    while (cursor < limit && *cursor != '\n' && *cursor != DOS_END_OF_FILE) ++cursor;
    if (cursor < limit) return true;
    if (!refill()) return false;
  }
}

// White space up to the block's end at most, counting the line feeds passed: a byte's class
// adds 1 for a line feed and 0 for other white space, so that the count costs no branch. Kept in
// locals while scanning: through globals, every byte read might change them.
// Returns the class of the byte it stops at.
unsigned char skip_plain_space() {
  const char* p = cursor;
  uint64_t feeds = line_feeds;
  unsigned char c;
  for (; (c = CHAR_CLASSES[static_cast<unsigned char>(*p)]) & SPACE; ++p) {
    feeds += c >> 1;  // NO_DIGIT stops the loop at the block's end
  }
  cursor = p;
  line_feeds = feeds;
  return c;
}

// Comments and white space over as many blocks as they take.
bool skip_space_across() {
  for (;;) {
    if (*cursor == COMMENT_MARK) {
      if (!skip_comment()) return false;
    } else if (cursor < limit) {
      return true;
    } else if (!refill()) {
      return false;
    }
    skip_plain_space();
  }
}

// Up to the next token; false at the end of input. Inlined into the reading of a number, where
// the common case, blanks and a line end within the block, takes a tenth fewer instructions.
[[gnu::always_inline]] inline bool skip_space() {
  if (skip_plain_space() != COMMENT && cursor < limit) return true;
  return skip_space_across();
}

// A token that runs into the end of the block continues in the next one, until it is longer than
// any number: then it is refused as it stands and nothing after it is read, so that an endless
// token ends the run after a block at most.
std::string_view gather_spilled_token(const char* start) {
  spill.assign(start, std::min(static_cast<size_t>(cursor - start), MAX_TOKEN + 1));
  while (spill.size() <= MAX_TOKEN && cursor == limit && refill()) {
    start = cursor;
    while (cursor < limit && !ends_token(*cursor)) ++cursor;
    size_t room = MAX_TOKEN + 1 - spill.size();
    spill.append(start, std::min(room, static_cast<size_t>(cursor - start)));
  }
  return spill;
}

bool next_token(std::string_view& token) {
  if (ended || !skip_space() || *cursor == DOS_END_OF_FILE) {
    ended = true;
    return false;
  }
  token_line = line_feeds + 1;
  const char* start = cursor;
  while (cursor < limit && !ends_token(*cursor)) ++cursor;
  token = cursor < limit ? std::string_view(start, static_cast<size_t>(cursor - start))
                         : gather_spilled_token(start);
  return true;
}

size_t skip_digits(std::string_view text, size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

}  // namespace

size_t decimal_prefix(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t whole_end = skip_digits(text, i);
  size_t digits = whole_end - i;
  i = whole_end;
  if (i < text.size() && text[i] == '.') {
    size_t fraction_end = skip_digits(text, i + 1);
    digits += fraction_end - (i + 1);
    i = fraction_end;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t exponent = i + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    size_t exponent_end = skip_digits(text, exponent);
    if (exponent_end > exponent) i = exponent_end;
  }
  return i;
}

bool has_decimal_form(std::string_view text) {
  return !text.empty() && decimal_prefix(text) == text.size();
}

namespace {

std::string_view refused;
uint64_t refused_at = 0;

// Exact powers of ten, for the fast path of parse_number.
constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

void input_from_stdin() { reset(false, {}, STDIN_FILENO); }

void input_from_descriptor(int fd) { reset(false, {}, fd); }

void input_from_string(std::string_view text) { reset(true, text, -1); }

bool input_failed() { return read_error != 0; }

int input_error() { return read_error; }

std::string_view refused_token() { return refused; }

uint64_t refused_token_line() { return refused_at; }

bool parse_number(std::string_view text, double& value) {
  if (text.empty() || text.size() > MAX_TOKEN) return false;
  if (!has_decimal_form(text)) return false;
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc{}) return end == text.data() + text.size();
  if (error != std::errc::result_out_of_range) return false;
  // Out of range is either too large (not a number) or so small that strtod rounds it.
  std::string copy(text);
  double rounded = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(rounded)) return false;
  value = rounded;
  return true;
}

namespace {

// Takes the digits at p into the mantissa; NO_DIGIT stops it at the block's end at the latest.
uint64_t add_digits(const char*& p, uint64_t mantissa) {
  for (auto digit = static_cast<unsigned>(*p - '0'); digit <= 9;
       digit = static_cast<unsigned>(*++p - '0')) {
    mantissa = mantissa * 10 + digit;
  }
  return mantissa;
}

// Whether the plain decimal token is the very text printf's "%g" makes of its value: no '+', no
// leading zero but the one before a point, no trailing zero after a point, at most six
// significant digits, and a first digit in the places "%g" writes without an exponent (1e-4 to
// 1e5). Six digits or fewer come back unchanged from a double, so the value's text is the token.
bool is_g_form(const char* token, const char* whole_start, long whole, const char* end) {
  bool point = whole_start + whole != end;
  if (*token == '+' || whole == 0 || (point && (end[-1] == '.' || end[-1] == '0'))) return false;
  if (*whole_start != '0') return whole <= 6 && end - whole_start - point <= 6;
  if (whole > 1) return false;
  if (!point) return true;  // "0" and "-0"
  const char* first_digit = whole_start + 2;
  while (*first_digit == '0') ++first_digit;
  return first_digit - (whole_start + 2) <= 3 && end - first_digit <= 6;
}

// The common token, a sign, at most 15 digits and a point, read as it is scanned, when it ends
// inside the block. Its digits make an exact integer and the power of ten is exact, so one
// correctly rounded division gives the double strtod gives. Anything else is left to the general
// path, untouched.
bool read_plain_decimal_in_place(ProfileNumber& number) {
  if (ended || !skip_space()) return false;
  const char* p = cursor;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digits_start = p;
  uint64_t mantissa = add_digits(p, 0);
  long whole_digits = p - digits_start;
  long fraction_digits = 0;
  if (*p == '.') {
    const char* fraction_start = ++p;
    mantissa = add_digits(p, mantissa);
    fraction_digits = p - fraction_start;
  }
  long digits = whole_digits + fraction_digits;
  if (p == limit || !ends_token(*p) || digits == 0 || digits > 15) return false;
  double magnitude = static_cast<double>(mantissa) / POW10[fraction_digits];
  number.value = negative ? -magnitude : magnitude;
  number.g_form = is_g_form(cursor, digits_start, whole_digits, p)
                      ? std::string_view(cursor, static_cast<size_t>(p - cursor))
                      : std::string_view();
  number.line = line_feeds + 1;
  cursor = p;
  return true;
}

}  // namespace

TokenRead read_number(ProfileNumber& number) {
  if (read_plain_decimal_in_place(number)) return TokenRead::NUMBER;
  number.g_form = {};
  std::string_view token;
  if (!next_token(token)) return TokenRead::END;
  number.line = token_line;
  if (parse_number(token, number.value)) return TokenRead::NUMBER;
  refused = token.substr(0, MAX_TOKEN);
  refused_at = token_line;
  if (token.size() > MAX_TOKEN) ended = true;  // the rest of it is never read
  return TokenRead::NOT_A_NUMBER;
}
