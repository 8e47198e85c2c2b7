#include "converter/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "converter/indent.h"
#include "converter/output.h"
#include "converter/povray.h"
#include "converter/reader.h"
#include "converter/vivid.h"

namespace {

// The "%-4d" text of the line number, counted up in place: made anew for every point, it took
// more instructions than the point's own numbers.
struct LineText {
  char text[32];  // the digits, then blanks to fill four columns
  int digits = 0;
};

struct RunState {
  Dialect dialect = Dialect::POV1;
  ProfileHeader header;
  TrianglePrefix prefix;
  double prev_x = IMPLIED_START;
  double prev_radius = IMPLIED_START;
  ProfilePoint point;
  long long line_number = 0;  // never wraps: a 16-bit counter would misnumber long profiles
  LineText line_text;
  Extents extents;
};

RunState run;

enum class Read { COMPLETE, ENDED, BAD };

constexpr int EXIT_DONE = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BAD_INPUT = 2;

// ---- Messages -------------------------------------------------------------------------------

std::string version_text(std::string_view before) {
  char version[16];
  std::snprintf(version, sizeof version, "%2.2f", VERSION);
  std::string line(before);
  line += version;
  line += ' ';
  line += MAKERS_NOTICE;
  line += '\n';
  return line;
}

int usage(const char* option) {
  if (option) {
    write_message("### ERROR!  Bad option '" + std::string(option) + "'\n");
  }
  write_message("### Usage: velorin [-v | -p1 | -p2 | -r] [-tN] <infile.dat >outfile.inc\n");
  write_message("### where -v=Vivid, -p1=POV1.0, -p2=POV2.0, -r=RAW, -tN=tabwidth\n");
  return EXIT_USAGE;
}

// Control characters and bytes outside ASCII are shown as \xNN so that a message never sends
// the terminal anything but text.
std::string quoted_token(std::string_view token) {
  constexpr size_t SHOWN = 40;
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text = "'";
  for (unsigned char c : token.substr(0, SHOWN)) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += HEX[c >> 4];
      text += HEX[c & 15];
    }
  }
  text += token.size() > SHOWN ? "'..." : "'";
  return text;
}

// ---- Options --------------------------------------------------------------------------------

void choose_dialect(Dialect dialect, std::string_view message) {
  run.dialect = dialect;
  write_message(message);
}

// atoi's reading of N: leading white space, one sign, digits up to the first other character.
// Anything beyond 16 is refused, however long the digit string.
int tab_width_option(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  long long n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (n <= 16) n = n * 10 + (*text - '0');
  }
  if (negative) n = -n;
  return n >= 1 && n <= 16 ? static_cast<int>(n) : 0;
}

int read_option(const char* argument) {
  if (argument[0] != '-' && argument[0] != '/') return usage(argument);
  char letter = argument[1];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  switch (letter) {
    case '?':
      return usage(nullptr);
    case 'p':
      if (argument[2] == '1') {
        choose_dialect(Dialect::POV1, "   Generating POV-Ray 1.0 object\n");
      } else if (argument[2] == '2') {
        choose_dialect(Dialect::POV2, "   Generating POV-Ray 2.0 object\n");
      } else {
        return usage(argument);
      }
      return EXIT_DONE;
    case 'r':
      choose_dialect(Dialect::RAW, "   Generating Export (RAW) object\n");
      return EXIT_DONE;
    case 'v':
      choose_dialect(Dialect::VIVID, "   Generating Vivid 2.0 object\n");
      return EXIT_DONE;
    case 't': {
      int width = tab_width_option(argument + 2);
      if (width == 0) return usage(argument);
      indent_writer.tab_width = width;
      return EXIT_DONE;
    }
    default:
      return usage(argument);
  }
}

int read_options(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    int status = read_option(argv[i]);
    if (status != EXIT_DONE) return status;
  }
  return EXIT_DONE;
}

// ---- Reading --------------------------------------------------------------------------------

Read read_triple(double (&values)[3]) {
  double read[3];
  for (double& value : read) {
    switch (read_number(value)) {
      case TokenRead::NUMBER:
        remember_g_text(value, g_form_token());
        break;
      case TokenRead::END:
        return Read::ENDED;
      case TokenRead::NOT_A_NUMBER:
        return Read::BAD;
    }
  }
  for (int i = 0; i < 3; ++i) values[i] = read[i];
  return Read::COMPLETE;
}

// The low bits of the value truncated toward zero, for any magnitude.
long long low_bits(double value, double modulus) {
  return static_cast<long long>(std::fmod(std::trunc(value), modulus));
}

void take_header(const double (&values)[3]) {
  run.header.kind = static_cast<int16_t>(static_cast<uint16_t>(low_bits(values[0], 65536)));
  run.header.segments = static_cast<uint8_t>(low_bits(values[2], 256));
}

bool is_terminator(const ProfilePoint& point) { return point.x < 0 && point.radius < 0; }

Read read_prefix() {
  double values[3];
  Read status = read_triple(values);
  if (status == Read::COMPLETE) run.prefix = TrianglePrefix{values[0], values[1], values[2]};
  return status;
}

// A point triple and, in a profile with prefixes, the prefix triple that belongs to it. A point
// whose prefix is cut off is not taken: the prefix decides its triangles. The prefix after the
// terminator is never used, so the input may end inside it.
Read read_point(ProfilePoint& point, bool may_terminate) {
  double values[3];
  Read status = read_triple(values);
  if (status != Read::COMPLETE) return status;
  point = ProfilePoint{values[0], values[1], values[2]};
  if (run.header.kind != -2) return Read::COMPLETE;
  status = read_prefix();
  if (status == Read::ENDED && may_terminate && is_terminator(point)) return Read::COMPLETE;
  return status;
}

// The first triple is the header when its first value is negative; the triple after the header
// is a point whatever its values.
Read read_first_point() {
  double values[3];
  Read status = read_triple(values);
  if (status != Read::COMPLETE) return status;
  if (values[0] < 0) {
    take_header(values);
    return read_point(run.point, false);
  }
  run.point = ProfilePoint{values[0], values[1], values[2]};
  return Read::COMPLETE;
}

// ---- Scene text -----------------------------------------------------------------------------

void write_pov_prologue(std::string_view header, std::string_view block) {
  write_text(version_text(header));
  write_text("// See suggested camera vectors at end of this file\n\n");
  write_text("//#declare LatheWork =\n");
  indent_in();
  write_indented(block);
  write_indented("{\n");
  indent_in();
}

void write_prologue() {
  switch (run.dialect) {
    case Dialect::POV1:
      write_pov_prologue("// POVRAY 1.0 object created by Velorin v", "composite\n");
      break;
    case Dialect::POV2:
      write_pov_prologue("// POVRAY 2.0 object created by Velorin v", "merge\n");
      break;
    case Dialect::VIVID:
      write_text(version_text("// Vivid 2.0 object created by Velorin v"));
      write_text("// See overall dimensions of object at end of this file\n");
      write_text("\n");
      break;
    case Dialect::RAW:
      break;
  }
}

constexpr RunLine COMMENT_HEAD[] = {{0, "// ###\n"}, {0, "// ### Line "}};
IndentedRun comment_head = indented_run(COMMENT_HEAD);

void write_point_comment() {
  write_run(comment_head);
  NumberText x = g_text(run.point.x);
  NumberText radius = g_text(run.point.radius);
  NumberText wall = g_text(run.point.wall);
  const LineText& number = run.line_text;
  char* line = output_room(sizeof number.text + 3 * MAX_G_ROOM + 8);
  std::memcpy(line, number.text, sizeof number.text);
  char* p = line + (number.digits > 4 ? number.digits : 4);
  p = put_g(put_literal(p, " ("), x);
  p = put_g(put_literal(p, ", "), radius);
  p = put_g(put_literal(p, ", "), wall);
  output_advance(put_literal(p, ")\n"));
}

void emit_segment() {
  const ProfilePoint& p = run.point;
  switch (run.dialect) {
    case Dialect::VIVID:
      emit_vivid_segment(run.prev_x, run.prev_radius, p.x, p.radius, p.wall);
      break;
    case Dialect::POV1:
      emit_pov1_segment(run.prev_x, run.prev_radius, p.x, p.radius, p.wall);
      break;
    case Dialect::POV2:
      emit_pov2_segment(run.prev_x, run.prev_radius, p.x, p.radius, p.wall);
      break;
    case Dialect::RAW:
      emit_raw_segment(run.prev_x, run.prev_radius, p.x, p.radius, p.wall, run.header.segments,
                       run.prefix);
      break;
  }
}

void update_extents(double x, double radius) {
  Extents& e = run.extents;
  e.max_x = e.max_x > x ? e.max_x : x;
  e.min_x = e.min_x < x ? e.min_x : x;
  e.max_radius = e.max_radius > radius ? e.max_radius : radius;
}

void convert_point() {
  if (run.dialect != Dialect::RAW) write_point_comment();
  if (run.point.wall != 0) {
    emit_segment();
    // The stretch from the implied start is drawn, so the bounds must hold it too: a bounding
    // box that leaves it out makes the ray tracer skip it.
    if (run.line_number == 1) update_extents(IMPLIED_START, IMPLIED_START);
  }
  update_extents(run.point.x, run.point.radius);
  run.prev_x = run.point.x;
  run.prev_radius = run.point.radius;
}

// The text of the line number made anew: at the start, and where counting adds a digit.
void make_line_text() {
  LineText& line = run.line_text;
  std::memset(line.text, ' ', sizeof line.text);
  format_left4(line.text, run.line_number);
  line.digits = static_cast<int>(std::find(line.text, std::end(line.text), ' ') - line.text);
}

void start_line_count() {
  run.line_number = 1;
  make_line_text();
}

void count_line() {
  ++run.line_number;
  LineText& line = run.line_text;
  for (int i = line.digits - 1; i >= 0; --i) {
    if (line.text[i] != '9') {
      ++line.text[i];
      return;
    }
    line.text[i] = '0';
  }
  make_line_text();
}

// Converts points up to the terminator; returns how the reading ended.
Read convert_points() {
  for (;;) {
    convert_point();
    ProfilePoint next;
    count_line();
    Read status = read_point(next, true);
    if (status != Read::COMPLETE) return status;
    if (is_terminator(next)) return Read::COMPLETE;
    run.point = next;
  }
}

void grow_extents() {
  Extents& e = run.extents;
  e.min_x = grown_low(e.min_x);
  e.max_x = grown_high(e.max_x);
  e.max_radius *= BOUND_GROWTH;
}

void write_dimensions() {
  const Extents& e = run.extents;
  write_text("\n// Min X Y Z = ");
  write_f(e.min_x);
  write_text(" ");
  write_f(-e.max_radius);
  write_text(" ");
  write_f(-e.max_radius);
  write_text("    Max X Y Z = ");
  write_f(e.max_x);
  write_text(" ");
  write_f(e.max_radius);
  write_text(" ");
  write_f(e.max_radius);
  write_text("\n");
}

void write_camera() {
  const Extents& e = run.extents;
  double centre_x = (e.max_x - e.min_x) / 2 + e.min_x;
  double length = std::fabs(e.max_x - e.min_x);
  double width = CAMERA_FACTOR * e.max_radius;
  double camera_distance = length > width ? length : width;
  write_text("\n#declare Look_At = <");
  write_g(centre_x);
  write_text(" 0 0>  // Center of object\n");
  write_text("#declare Location = <");
  write_g(centre_x);
  write_text(" 0 ");
  write_g(-camera_distance);
  write_text(">  // Good camera position\n");
}

void write_pov_epilogue(std::string_view closing) {
  const Extents& e = run.extents;
  write_bounded_by(e.min_x, e.max_radius, e.max_x);
  indent_out();
  write_indented(closing);
  indent_out();
  write_camera();
  write_dimensions();
}

void write_epilogue() {
  switch (run.dialect) {
    case Dialect::POV1:
      write_pov_epilogue("} // composite\n");
      break;
    case Dialect::POV2:
      write_pov_epilogue("} // union\n");
      break;
    case Dialect::VIVID:
      write_dimensions();
      break;
    case Dialect::RAW:
      break;
  }
}

// ---- The run --------------------------------------------------------------------------------

std::string point_name() { return "point " + std::to_string(run.line_number); }

std::string refused_token_text() {
  return "### ERROR!  Not a number: " + quoted_token(refused_token()) + " while reading " +
         point_name();
}

// The scene is closed after the points read before the bad token: say how many it holds.
std::string points_held() {
  long long held = run.line_number - 1;
  return "; the scene holds the " + std::to_string(held) + (held == 1 ? " point" : " points") +
         " before it";
}

int report_missing_first_point(Read status) {
  if (status == Read::BAD) {
    write_message(refused_token_text() + "\n");
  } else if (input_failed()) {
    write_message("### ERROR!  Cannot read the profile from standard input\n");
  } else {
    write_message("### ERROR!  The profile holds no point\n");
  }
  return EXIT_BAD_INPUT;
}

int report_reading_end(Read status) {
  if (status == Read::BAD) {
    write_message(refused_token_text() + points_held() + "\n");
    return EXIT_BAD_INPUT;
  }
  if (input_failed()) {
    write_message("### ERROR!  Cannot read the rest of the profile from standard input\n");
    return EXIT_BAD_INPUT;
  }
  if (status == Read::ENDED) {
    write_message("### Warning: the profile ends without a terminator\n");
  }
  return EXIT_DONE;
}

void reset_run() {
  run = RunState{};
  reset_indent();
}

}  // namespace

int run_velorin(int argc, const char* const* argv) {
  reset_run();
  write_message(version_text("Velorin v"));
  int status = read_options(argc, argv);
  if (status != EXIT_DONE) return status;
  start_line_count();
  Read first = read_first_point();
  if (first != Read::COMPLETE) return report_missing_first_point(first);
  if (run.dialect == Dialect::RAW && run.header.segments == 0) {
    write_message("### ERROR!  The profile's header gives 0 segments\n");
    return EXIT_BAD_INPUT;
  }
  write_prologue();
  Read end = convert_points();
  grow_extents();
  write_epilogue();
  status = report_reading_end(end);
  if (!flush_output()) {
    write_message("### ERROR!  Cannot write the scene to standard output\n");
    return EXIT_BAD_INPUT;
  }
  return status;
}
