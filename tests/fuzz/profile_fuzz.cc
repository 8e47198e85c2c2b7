// Fuzzes the profile reader with the whole conversion behind it. The first byte picks the dialect,
// the second the tab width (0 and 17 included, which the command line refuses); the rest is the
// profile. Beyond "no crash" it checks what every run must keep: a scene whose braces balance, RAW
// lines of 9 or 12 numbers, an indentation depth that each emitter leaves as it found it, and
// profile tokens taken as number text only where they are that text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "common/reader.h"
#include "converter/driver.h"
#include "converter/indent.h"
#include "converter/number.h"
#include "converter/output.h"
#include "converter/povray.h"
#include "converter/raw.h"
#include "converter/vivid.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

void check_balanced(const std::string& scene) {
  long depth = 0;
  for (char c : scene) {
    if (c == '{') ++depth;
    if (c == '}') --depth;
    require(depth >= 0, "a brace closes that was never opened");
  }
  require(depth == 0, "braces do not balance");
}

void check_raw_lines(const std::string& scene) {
  size_t start = 0;
  while (start < scene.size()) {
    size_t end = scene.find('\n', start);
    require(end != std::string::npos, "RAW text ends inside a line");
    std::string_view line(scene.data() + start, end - start);
    size_t numbers = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++numbers;
    }
    require(numbers == 9 || numbers == 12, "a RAW line without 9 or 12 numbers");
    start = end + 1;
  }
}

void run_driver(int dialect, int tab_width, std::string_view profile) {
  static const char* const DIALECTS[] = {"-p1", "-p2", "-v", "-r"};
  std::string width = "-t" + std::to_string(tab_width);
  const char* argv[] = {"velorin", DIALECTS[dialect], width.c_str()};
  std::string scene;
  std::string messages;
  output_to_string(&scene);
  messages_to_string(&messages);
  input_from_string(profile);
  int status = run_velorin(3, argv);
  flush_output();
  require(status == 0 || status == 1 || status == 2, "an exit status outside 0, 1, 2");
  require(status == 0 || messages.find("### ") != std::string::npos, "a failure without a message");
  if (status == 1) require(scene.empty(), "scene text after a refused command line");
  if (dialect == 3) {
    check_raw_lines(scene);
  } else {
    check_balanced(scene);
    require(indent_writer.depth == 0 || scene.empty(), "the scene ends indented");
  }
}

// Each emitter on doubles taken bit for bit from the input, at the depth the driver uses.
void run_emitters(const uint8_t* data, size_t size) {
  double values[5] = {};
  if (size < sizeof values) return;
  std::memcpy(values, data, sizeof values);
  std::string scene;
  output_to_string(&scene);
  reset_indent();
  indent_writer.depth = 2;
  emit_pov1_segment(values[0], values[1], values[2], values[3], values[4]);
  require(indent_writer.depth == 2, "emit_pov1_segment changed the depth");
  emit_pov2_segment(values[0], values[1], values[2], values[3], values[4]);
  require(indent_writer.depth == 2, "emit_pov2_segment changed the depth");
  emit_vivid_segment(values[0], values[1], values[2], values[3], values[4]);
  require(indent_writer.depth == 2, "emit_vivid_segment changed the depth");
  flush_output();
  check_balanced(scene);
  scene.clear();
  emit_raw_segment(values[0], values[1], values[2], values[3], values[4], 3,
                   TrianglePrefix{values[4], values[3], values[2]});
  flush_output();
  check_raw_lines(scene);
}

// The line each token starts on, by a plain model of the format: white space and comments
// between tokens, lines counted by line feeds, the DOS end-of-file mark ending the input.
std::vector<uint64_t> token_lines(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  std::vector<uint64_t> lines;
  uint64_t line = 1;
  for (size_t i = 0; i < text.size() && text[i] != '\x1a';) {
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\x1a') ++i;
    } else if (SPACE.find(text[i]) != std::string_view::npos) {
      line += text[i++] == '\n';
    } else {
      lines.push_back(line);
      while (i < text.size() && text[i] != '#' && text[i] != '\x1a' &&
             SPACE.find(text[i]) == std::string_view::npos) {
        ++i;
      }
    }
  }
  return lines;
}

// A token the reader vouches for as the "%g" text of its value must be exactly that, and every
// token, number or not, must be placed on the line the model gives it.
void check_tokens(std::string_view profile) {
  std::vector<uint64_t> lines = token_lines(profile);
  input_from_string(profile);
  ProfileNumber number;
  size_t index = 0;
  for (TokenRead read; (read = read_number(number)) != TokenRead::END; ++index) {
    require(index < lines.size(), "more tokens than the model finds");
    uint64_t line = read == TokenRead::NUMBER ? number.line : refused_token_line();
    require(line == lines[index], "a token placed on the wrong line");
    if (read == TokenRead::NOT_A_NUMBER) break;
    std::string_view token = number.g_form;
    if (token.empty()) continue;
    char text[MAX_NUMBER_TEXT];
    require(
        std::string_view(text, static_cast<size_t>(format_g(text, number.value) - text)) == token,
        "a token taken for its value's text is not that text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int dialect = data[0] % 4;
  int tab_width = data[1] % 18;
  std::string_view profile(reinterpret_cast<const char*>(data + 2), size - 2);
  run_driver(dialect, tab_width, profile);
  run_emitters(data + 2, size - 2);
  check_tokens(profile);
  output_to_stdout();
  messages_to_stderr();
  return 0;
}
