/*
 * Converts a lathe profile to scene text in one pass, holding only the current point and its
 * predecessor. Options choose the dialect, then each point is commented, drawn as a segment from
 * its predecessor and added to the extents, all through the shared run state. The prologue must
 * precede the segments, as it opens the block that the epilogue closes. Bounds, camera and
 * dimensions depend on every point, so they come last, after the extents are grown.
 */
#include "converter/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/profile.h"
#include "common/profile_report.h"
#include "common/reader.h"
#include "converter/geometry.h"
#include "converter/indent.h"
#include "converter/line_number.h"
#include "converter/output.h"
#include "converter/povray.h"
#include "converter/raw.h"
#include "converter/vivid.h"

namespace {

enum class Dialect { VIVID, POV1, POV2, RAW };

// The x bounds start inverted so that the first point sets both: x = 3 gives min 3 and max 3. The
// radius starts at 0, so a negative one never changes it.
struct Extents {
  double min_x = 1e8;
  double max_x = -1e8;
  double max_radius = 0;
};

constexpr double CAMERA_FACTOR = 2.4;
constexpr double VERSION = 2.1;

// The segment being drawn runs from prev_x and prev_radius to point. The number in line is that of
// the point being converted, and during a read that of the point awaited.
struct RunState {
  Dialect dialect = Dialect::POV1;
  double prev_x = IMPLIED_START;
  double prev_radius = IMPLIED_START;
  ProfilePoint point;
  // Never wraps: a 16-bit counter would misnumber long profiles.
  LineNumberText line = line_number_text(0);
  Extents extents;
};

RunState run;

// ---- Messages -------------------------------------------------------------------------------

int usage(const char* option) {
  // Null means that the usage was asked for, so no error line is written; the exit status is the
  // same.
  if (option) {
    write_message("### ERROR!  Bad option '" + std::string(option) + "'\n");
  }
  write_message("### Usage: velorin [-v | -p1 | -p2 | -r] [-tN] <infile.dat >outfile.inc\n");
  write_message("### where -v=Vivid, -p1=POV1.0, -p2=POV2.0, -r=RAW, -tN=tabwidth\n");
  return EXIT_BAD_COMMAND_LINE;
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
    // Once n passes 16 further digits are skipped, so it cannot overflow: "99999" stops at 99,
    // while "008" still gives 8.
    if (n <= 16) n = n * 10 + (*text - '0');
  }
  if (negative) n = -n;
  // 0 stands for a refused width, which covers missing digits, zero, negative numbers and anything
  // above 16.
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
      // Reading index 2 stays inside the string, since index 1 held a letter and the terminator
      // comes no earlier. Characters after the digit are ignored.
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

// Stops at the first bad option. When several dialects are given, each announces itself and the
// last one holds.
int read_options(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    int status = read_option(argv[i]);
    if (status != EXIT_DONE) return status;
  }
  return EXIT_DONE;
}

// ---- Reading --------------------------------------------------------------------------------

// A point's numbers whose tokens are already their "%g" text are never formatted.
void remember_point_texts() {
  // Call this after run.point is set and before the next read, which invalidates the texts.
  PointTexts texts = point_texts();
  remember_number_text(run.point.x, texts.x);
  remember_number_text(run.point.radius, texts.radius);
  remember_number_text(run.point.wall, texts.wall);
}

PointRead read_first() {
  PointRead status = read_first_point(run.point);
  if (status == PointRead::COMPLETE) remember_point_texts();
  return status;
}

// ---- Scene text -----------------------------------------------------------------------------

void write_pov_prologue(std::string_view header, std::string_view block) {
  write_text(version_line(header, VERSION));
  write_text("// See suggested camera vectors at end of this file\n\n");
  write_text("//#declare LatheWork =\n");
  // The two steps in, here and after the brace, are undone by the two steps out in
  // write_pov_epilogue.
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
      write_text(version_line("// Vivid 2.0 object created by Velorin v", VERSION));
      write_text("// See overall dimensions of object at end of this file\n");
      write_text("\n");
      break;
    case Dialect::RAW:
      break;
  }
}

constexpr FixedLine COMMENT_HEAD[] = {{0, "// ###\n"}, {0, "// ### Line "}};
FixedLines comment_head = fixed_lines(COMMENT_HEAD);

void write_point_comment() {
  write_fixed_lines(comment_head);
  NumberText x = number_text(run.point.x);
  NumberText radius = number_text(run.point.radius);
  NumberText wall = number_text(run.point.wall);
  const LineNumberText& number = run.line;
  // Room for the number's whole buffer, three formatted numbers and the 8 bytes of fixed text: two
  // for each of " (", the two ", " and the closing ")" with its line feed.
  LineBuilder line = begin_line(sizeof number.text + 3 * MAX_G_ROOM + 8);
  put_bytes(line, number.text, sizeof number.text, number.view().size());
  put_literal(line, " (");
  put_g(line, x);
  put_literal(line, ", ");
  put_g(line, radius);
  put_literal(line, ", ");
  put_g(line, wall);
  put_literal(line, ")\n");
  end_line(line);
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
      emit_raw_segment(run.prev_x, run.prev_radius, p.x, p.radius, p.wall,
                       profile_header().segments, current_prefix());
      break;
  }
}

void update_extents(double x, double radius) {
  Extents& e = run.extents;
  e.max_x = e.max_x > x ? e.max_x : x;
  e.min_x = e.min_x < x ? e.min_x : x;
  e.max_radius = e.max_radius > radius ? e.max_radius : radius;
}

// The predecessor is replaced last, because the segment is drawn from it. A point with wall 0
// draws nothing but still counts in the extents and becomes the start of the next segment.
void convert_point() {
  if (run.dialect != Dialect::RAW) write_point_comment();
  if (run.point.wall != 0) {
    emit_segment();
    // The stretch from the implied start is drawn, so the bounds must hold it too: a bounding
    // box that leaves it out makes the ray tracer skip it.
    if (run.line.number == 1) update_extents(IMPLIED_START, IMPLIED_START);
  }
  update_extents(run.point.x, run.point.radius);
  run.prev_x = run.point.x;
  run.prev_radius = run.point.radius;
}

// Converts points up to the terminator, or until the scene can no longer be written; returns how
// the reading ended.
PointRead convert_points() {
  for (;;) {
    convert_point();
    // The caller tests output_stopped again before using the status, so COMPLETE here reports
    // nothing about the profile.
    if (output_stopped()) return PointRead::COMPLETE;
    ProfilePoint next;
    // Counted before the read, so that however the reading ends the points held are the number
    // less one: after 3 points it stands at 4.
    count_up(run.line);
    PointRead status = read_next_point(next);
    if (status != PointRead::COMPLETE) return status;
    if (is_terminator(next)) return PointRead::COMPLETE;
    // Reading into next keeps the terminator out of the run state, so it is neither drawn nor
    // measured.
    run.point = next;
    remember_point_texts();
  }
}

// Call once, after the last point and before the epilogue, so that box, camera and dimensions
// agree. A largest radius of 2 becomes 2.002.
void grow_extents() {
  Extents& e = run.extents;
  e.min_x = grown_low(e.min_x);
  e.max_x = grown_high(e.max_x);
  e.max_radius *= BOUND_GROWTH;
}

// The solid turns about the x axis, so the largest radius bounds both y and z, on either side.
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
  // The longer of the object's length and the scaled radius sets the distance: x from -1 to 3 and
  // radius 2 give a centre of 1, a length of 4 and a width of 4.8, so the camera stands at <1 0
  // -4.8>.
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
  // The bound belongs inside the outer block, so it is written before the closing brace.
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

// The scene is closed after the points read before the bad token: say how many it holds.
std::string points_held() {
  long long held = run.line.number - 1;
  return "; the scene holds the " + std::to_string(held) + (held == 1 ? " point" : " points") +
         " before it";
}

// The dialect, extents and predecessor return to their defaults here, so options must be read
// after this.
void reset_run() {
  run = RunState{};
  start_profile();
  reset_indent();
}

}  // namespace

int run_velorin(int argc, const char* const* argv) {
  reset_run();
  write_message(version_line("Velorin v", VERSION));
  int status = read_options(argc, argv);
  if (status != EXIT_DONE) return status;
  run.line = line_number_text(1);
  PointRead first = read_first();
  // Nothing of the scene has been written yet, so a profile without a first point leaves no
  // half-open block.
  if (first != PointRead::COMPLETE) return report_no_first_point(first, "standard input");
  // The header is known only once the first point has been read. The other dialects do not use its
  // segment count.
  if (run.dialect == Dialect::RAW && profile_header().segments == 0) {
    write_message("### ERROR!  The profile's header gives 0 segments\n");
    return EXIT_BAD_INPUT;
  }
  write_prologue();
  PointRead end = convert_points();
  // After the output has stopped, an epilogue would be lost and the reading's end says nothing
  // useful; the flush below settles the exit status.
  if (!output_stopped()) {
    grow_extents();
    write_epilogue();
    status = report_reading_end(end, run.line.number - 1, "standard input", points_held());
  }
  // Flushed last, so that a failed write overrides the status of the reading, even a bad token's.
  if (!flush_output()) {
    write_message(
        "### ERROR!  Cannot write the scene: " + std::string(std::strerror(output_error())) + "\n");
    return EXIT_WRITE_FAILED;
  }
  return status;
}
