#include "pov3/rewrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/io.h"
#include "common/messages.h"
#include "common/reader.h"
#include "pov3/scene_check.h"

namespace {

struct Scene {
  long long line_number = 0;
  long long open_blocks = 0;
};

Scene scene;

bool refuse(std::string& problem, std::string_view what) {
  problem = "not velorin's POV-Ray text: ";
  problem += what;
  return false;
}

// velorin writes "inf" where a coordinate overflowed; no POV-Ray reads it.
bool refuse_number(std::string& problem, std::string_view text) {
  if (text.find("inf") == std::string_view::npos && text.find("nan") == std::string_view::npos) {
    return refuse(problem, "not a number in a vector: " + quoted_token(text));
  }
  problem = "POV-Ray reads no number " + quoted_token(text) +
            " (a coordinate beyond the range of a double)";
  return false;
}

// Text goes over unchanged in runs, each copied where the rewrite next changes something.
struct Cursor {
  std::string_view line;
  size_t at;
  size_t copied;  // the line before this is in the output already
  char* out;
  LineCodes& codes;
};

void put(Cursor& c, std::string_view text) {
  std::memcpy(c.out, text.data(), text.size());
  c.out += text.size();
}

void copy_up_to(Cursor& c, size_t end) {
  put(c, c.line.substr(c.copied, end - c.copied));
  c.copied = end;
}

bool is_word_end(char c) { return class_of(c) != CharClass::WORD; }

std::string_view next_word(Cursor& c) {
  size_t start = c.at;
  while (c.at < c.line.size() && !is_word_end(c.line[c.at])) ++c.at;
  return c.line.substr(start, c.at - start);
}

// Most words are numbers: a number's end is found with its form, in one pass.
char take_word(Cursor& c) {
  size_t number_end = c.at + decimal_prefix(c.line.substr(c.at));
  if (number_end > c.at && (number_end == c.line.size() || is_word_end(c.line[number_end]))) {
    c.at = number_end;
    return NUMBER_CODE;
  }
  return code_of_word(next_word(c));
}

// "<a b c>" (or "<1, a b>") becomes "<a, b, c>".
bool rewrite_vector(Cursor& c, std::string& problem) {
  copy_up_to(c, c.at);
  ++c.at;
  put(c, "<");
  add_code(c.codes, '<');
  int components = 0;
  for (;;) {
    while (c.at < c.line.size() && (c.line[c.at] == ' ' || c.line[c.at] == ',')) {
      if (c.line[c.at] == ',') add_code(c.codes, ',');
      ++c.at;
    }
    if (c.at == c.line.size()) {
      return refuse(problem, "the line ends inside a vector");
    }
    if (c.line[c.at] == '>') break;
    size_t start = c.at;
    if (take_word(c) != NUMBER_CODE) {
      std::string_view word = c.line.substr(start, c.at - start);
      return refuse_number(problem, word.empty() ? c.line.substr(c.at, 1) : word);
    }
    std::string_view number = c.line.substr(start, c.at - start);
    add_code(c.codes, NUMBER_CODE);
    if (components++ > 0) put(c, ", ");
    put(c, number);
  }
  ++c.at;
  put(c, ">");
  add_code(c.codes, '>');
  c.copied = c.at;
  if (components != 3) {
    return refuse(problem, "a vector of " + std::to_string(components) + " components");
  }
  return true;
}

// What 3.x needs right after a vector: a comma before a plane's distance, a semicolon closing a
// #declare. Text that has it already is left as it is.
void punctuate_vector(Cursor& c, char mark) {
  size_t next = c.at;
  while (next < c.line.size() && c.line[next] == ' ') ++next;
  if (next < c.line.size() && c.line[next] == mark) return;
  *c.out++ = mark;
}

// Whether a block of 8 bytes holds one below 0x20 or above 0x7e (bit tricks exact for any byte).
bool has_odd_byte(uint64_t eight) {
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGHS = 0x8080808080808080;
  uint64_t below_space = (eight - ONES * 0x20) & ~eight & HIGHS;
  uint64_t above_tilde = ((eight + ONES * (127 - 0x7e)) | eight) & HIGHS;
  return (below_space | above_tilde) != 0;
}

// Control bytes and bytes outside ASCII are never in velorin's text; a tab is.
bool is_text_byte(unsigned char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; }

bool check_bytes(std::string_view text, std::string& problem) {
  for (unsigned char ch : text) {
    if (!is_text_byte(ch)) {
      return refuse(problem,
                    "a byte velorin never writes: " +
                        quoted_token(std::string_view(reinterpret_cast<const char*>(&ch), 1)));
    }
  }
  return true;
}

bool check_block(std::string_view text, size_t at, std::string& problem) {
  uint64_t eight;
  std::memcpy(&eight, text.data() + at, 8);
  return !has_odd_byte(eight) || check_bytes(text.substr(at, 8), problem);
}

// Eight bytes at a time, the last block reaching back over the one before; a block with a tab
// or a bad byte is looked at byte by byte, so the first bad byte is the one named.
bool check_text(std::string_view text, std::string& problem) {
  if (text.size() < 8) return check_bytes(text, problem);
  for (size_t at = 0; at + 8 <= text.size(); at += 8) {
    if (!check_block(text, at, problem)) return false;
  }
  return check_block(text, text.size() - 8, problem);
}

bool close_block(std::string& problem) {
  if (scene.open_blocks == 0) {
    return refuse(problem, "a brace closes a block that was never opened");
  }
  --scene.open_blocks;
  return true;
}

const char PLANE_CODE = code_of_word("plane");
const char DECLARE_CODE = code_of_word("#declare");
const char COMPOSITE_CODE = code_of_word("composite");

bool rewrite_word(Cursor& c, char& mark, std::string& problem) {
  size_t start = c.at;
  char code = take_word(c);
  if (code == UNKNOWN_WORD_CODE) {
    return refuse(problem, "unknown word " + quoted_token(c.line.substr(start, c.at - start)));
  }
  add_code(c.codes, code);
  if (code == PLANE_CODE) mark = ',';
  if (code == DECLARE_CODE) mark = ';';
  if (code == COMPOSITE_CODE) {
    copy_up_to(c, start);
    put(c, "union");
    c.copied = c.at;
  }
  return true;
}

// Indentation is most of some lines: eight spaces are passed at a time.
void skip_blanks(Cursor& c) {
  constexpr uint64_t EIGHT_SPACES = 0x2020202020202020;
  while (c.at + 8 <= c.line.size()) {
    uint64_t eight;
    std::memcpy(&eight, c.line.data() + c.at, 8);
    if (eight != EIGHT_SPACES) break;
    c.at += 8;
  }
  while (c.at < c.line.size() && class_of(c.line[c.at]) == CharClass::BLANK) ++c.at;
}

bool rewrite_item(Cursor& c, char& mark, std::string& problem) {
  char ch = c.line[c.at];
  switch (ch) {
    case ' ':
    case '\t':
      skip_blanks(c);
      return true;
    case ',':
    case ';':
    case '{':
      ++c.at;
      add_code(c.codes, ch);
      if (ch == '{') ++scene.open_blocks;
      return true;
    case '}':
      ++c.at;
      add_code(c.codes, ch);
      return close_block(problem);
    case '<':
      if (!rewrite_vector(c, problem)) return false;
      if (mark) punctuate_vector(c, mark);
      mark = 0;
      return true;
    case '>':
      return refuse(problem, "a vector that was never opened");
    default:
      return rewrite_word(c, mark, problem);
  }
}

bool is_comment_at(std::string_view line, size_t at) {
  return line.size() - at >= 2 && line[at] == '/' && line[at + 1] == '/';
}

}  // namespace

void reset_scene() { scene = Scene{}; }

char* rewrite_line(std::string_view line, char* out, LineCodes& codes, std::string& problem) {
  codes = LineCodes{};
  if (!check_text(line, problem)) return nullptr;
  Cursor c{line, 0, 0, out, codes};
  char mark = 0;
  skip_blanks(c);
  while (c.at < line.size()) {
    if (is_comment_at(line, c.at)) {
      codes.comment = line.substr(c.at);
      c.at = line.size();
      break;
    }
    if (!rewrite_item(c, mark, problem)) return nullptr;
  }
  copy_up_to(c, line.size());
  return c.out;
}

// ---- The filter -----------------------------------------------------------------------------

namespace {

constexpr size_t IN_SIZE = 256 * 1024;
constexpr size_t OUT_SIZE = 256 * 1024;

char in_buffer[IN_SIZE + MAX_LINE];
char out_buffer[OUT_SIZE];
size_t out_used = 0;
int out_fd = 1;
int err_fd = 2;
int write_error = 0;  // errno of the write that failed; nothing is written after it

void message(std::string_view text) { write_all(err_fd, text.data(), text.size()); }

// Writes out what the buffer holds now.
void write_now() {
  if (write_error == 0 && !write_all(out_fd, out_buffer, out_used)) write_error = errno;
  out_used = 0;
}

int usage(const char* option) {
  if (option) message("### ERROR!  Bad option '" + std::string(option) + "'\n");
  message("### Usage: velorin-pov3 <scene.inc >scene3.inc\n");
  message("### rewrites velorin's POV-Ray 1.0 or 2.0 text for POV-Ray 3.5 to 3.8\n");
  return EXIT_BAD_COMMAND_LINE;
}

// The filter takes no option but -? (or /?); any argument ends the run with the usage text.
int read_options(int argc, const char* const* argv) {
  if (argc < 2) return EXIT_DONE;
  const char* argument = argv[1];
  bool query = (argument[0] == '-' || argument[0] == '/') && argument[1] == '?';
  return usage(query ? nullptr : argument);
}

int refuse_line(const std::string& problem) {
  write_now();
  message("### ERROR!  Line " + std::to_string(scene.line_number) + ": " + problem + "\n");
  return EXIT_BAD_INPUT;
}

int refuse_scene(const std::string& what) {
  std::string problem;
  refuse(problem, what);
  return refuse_line(problem);
}

// One line without its end; `ending` is what followed it ("\n", "\r\n" or nothing at the end).
int take_line(std::string_view line, std::string_view ending) {
  ++scene.line_number;
  if (OUT_SIZE - out_used < MAX_REWRITTEN_LINE + 2) write_now();
  // The scene can no longer be written whole: stop reading at once.
  if (write_error != 0) return EXIT_WRITE_FAILED;
  std::string problem;
  LineCodes codes;
  char* end = rewrite_line(line, out_buffer + out_used, codes, problem);
  if (!end) return refuse_line(problem);
  if (!check_scene_codes(codes, line, problem)) return refuse_scene(problem);
  std::memcpy(end, ending.data(), ending.size());
  out_used = static_cast<size_t>(end + ending.size() - out_buffer);
  return EXIT_DONE;
}

int take_line_ending_at(const char* start, const char* newline) {
  std::string_view line(start, static_cast<size_t>(newline - start));
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
    return take_line(line, "\r\n");
  }
  return take_line(line, "\n");
}

int refuse_long_line() {
  ++scene.line_number;
  std::string problem;
  refuse(problem, "longer than " + std::to_string(MAX_LINE) + " bytes");
  return refuse_line(problem);
}

// Takes every whole line in the buffer's first `size` bytes; keeps the rest at its start.
int take_lines(size_t size, size_t& kept) {
  const char* start = in_buffer;
  const char* end = in_buffer + size;
  while (const char* newline =
             static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)))) {
    if (static_cast<size_t>(newline - start) > MAX_LINE) return refuse_long_line();
    int status = take_line_ending_at(start, newline);
    if (status != EXIT_DONE) return status;
    start = newline + 1;
  }
  kept = static_cast<size_t>(end - start);
  if (kept > MAX_LINE) return refuse_long_line();
  std::memmove(in_buffer, start, kept);
  return EXIT_DONE;
}

// Every line of velorin's text ends with a line end: a last line without one was cut.
int finish_scene(size_t kept) {
  if (kept > 0) {
    ++scene.line_number;
    return refuse_scene("the scene ends inside a line");
  }
  if (scene_check_at_start()) {
    message("### ERROR!  Standard input holds no scene\n");
    return EXIT_BAD_INPUT;
  }
  std::string end = scene_end_problem();
  return end.empty() ? EXIT_DONE : refuse_scene(end);
}

int convert(int in_fd) {
  size_t kept = 0;
  for (;;) {
    long n = read_some(in_fd, in_buffer + kept, IN_SIZE);
    if (n < 0) {
      message("### ERROR!  Cannot read the scene from standard input: " +
              std::string(std::strerror(errno)) + "\n");
      return EXIT_BAD_INPUT;
    }
    if (n == 0) return finish_scene(kept);
    int status = take_lines(kept + static_cast<size_t>(n), kept);
    if (status != EXIT_DONE) return status;
  }
}

}  // namespace

int run_pov3(int argc, const char* const* argv, int in_fd, int to_fd, int message_fd) {
  reset_scene();
  start_scene_check();
  out_used = 0;
  out_fd = to_fd;
  err_fd = message_fd;
  write_error = 0;
  int status = read_options(argc, argv);
  if (status != EXIT_DONE) return status;
  status = convert(in_fd);
  write_now();
  if (write_error != 0) {
    message("### ERROR!  Cannot write the scene: " + std::string(std::strerror(write_error)) +
            "\n");
    return EXIT_WRITE_FAILED;
  }
  return status;
}
