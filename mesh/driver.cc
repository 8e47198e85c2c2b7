#include "mesh/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/io.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "common/profile.h"
#include "common/profile_report.h"
#include "common/reader.h"
#include "mesh/formats.h"
#include "mesh/page.h"
#include "mesh/revolve.h"
#include "mesh/stats.h"
#include "mesh/three_mf.h"
#include "section/drawing.h"
#include "section/outline.h"
#include "section/writers.h"

namespace {

constexpr uint32_t MIN_SEGMENTS = 3;
constexpr uint32_t MAX_SEGMENTS = 65536;
constexpr double DEFAULT_TOLERANCE = 0.001;

struct Options {
  bool format_given = false;
  MeshFormat format = MeshFormat::OBJ;
  bool axis_given = false;
  Axis axis = Axis::Z;
  uint32_t segments = 0;  // 0: from the tolerance
  double tolerance = DEFAULT_TOLERANCE;
  bool smooth = false;
  double scale = 1;
  bool scale_given = false;
  double height = 0;   // --height in millimetres; 0: the scale sets the size
  double angle = 360;  // degrees turned: less cuts the piece open
  MeshColor color;
  bool color_given = false;
  bool stats = false;
  std::string output;   // empty: standard output
  std::string profile;  // empty or "-": standard input
  bool profile_given = false;
  bool help = false;     // -? or --help: the usage text, and nothing else
  bool version = false;  // --version: the version and the licence, and nothing else
  // A drawing's rings follow -n where it is given, its curves -t.
  uint32_t segments_n = 0;
  // -f svg or -f pov: the section itself, not its mesh.
  std::string section_format;
};

struct RunState {
  Options options;
  std::vector<ProfilePoint> points;
  size_t point_count = 0;  // the profile's, once its points are freed
  bool drawing = false;
  std::string input_text;  // a drawing, or a profile from an input that cannot seek back
  std::string* output_text = nullptr;  // tests and fuzzing: the mesh goes here
  OutputFile output;                   // the file named by -o
};

RunState run;

// ---- Options --------------------------------------------------------------------------------

std::string usage_text() {
  return "### Usage: velorin-mesh [-f stl|obj|ply|3mf|glb|html|svg|pov] [-o FILE] [-n N | -t T] "
         "[--axis x|y|z] [--smooth] [--scale F | --height MM] [--angle DEG] [-c R,G,B] [--stats] "
         "[--version] [PROFILE | DRAWING]\n"
         "### where the input is a lathe profile or an SVG drawing of the piece's section (else "
         "standard input), -f=format (else -o's extension, else obj), -n=segments (3 to 65536), "
         "-t=tolerance (0.001), --scale=millimetres a profile unit (1), --height=the piece's "
         "height in millimetres, --angle=degrees turned (360), -c=the color of a GLB or a page "
         "(html), three numbers from 0 to 1 (0.80,0.62,0.42)\n";
}

int usage(std::string_view error) {
  write_message(error);
  write_message(usage_text());
  return EXIT_BAD_COMMAND_LINE;
}

std::string version_text() {
  return "velorin-mesh " LATHE_VERSION " " + std::string(MAKERS_NOTICE) + "\n" + LICENCE_NOTICE;
}

// Asked for, the usage text (or the version) is the output.
int help() {
  std::string text = run.options.version ? version_text() : usage_text();
  if (run.output_text) {
    run.output_text->append(text);
  } else if (!write_all(STDOUT_FILENO, text.data(), text.size())) {
    write_message("### ERROR!  Cannot write the usage text: " + std::string(std::strerror(errno)) +
                  "\n");
    return EXIT_WRITE_FAILED;
  }
  return EXIT_DONE;
}

int bad_option(std::string_view option) {
  return usage("### ERROR!  Bad option " + quoted_token(option) + "\n");
}

int bad_value(std::string_view option, std::string_view value) {
  return usage("### ERROR!  Bad value " + quoted_token(value) + " for " + std::string(option) +
               "\n");
}

// The finest tolerance is the one the most segments meet.
int bad_tolerance(std::string_view value) {
  char finest[32];
  std::snprintf(finest, sizeof finest, "%.3g", 1 - std::cos(std::numbers::pi / MAX_SEGMENTS));
  return usage("### ERROR!  Bad value " + quoted_token(value) + " for -t: a tolerance from " +
               finest + " (" + std::to_string(MAX_SEGMENTS) + " segments) up, e.g. 0.001\n");
}

bool parse_segments(std::string_view text, uint32_t& segments) {
  if (text.empty() || text.size() > 6) return false;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  segments = n;
  return n >= MIN_SEGMENTS && n <= MAX_SEGMENTS;
}

// "R,G,B", each from 0 to 1, as velorin-render's -c.
bool parse_color(std::string_view text, MeshColor& color) {
  double* parts[3] = {&color.red, &color.green, &color.blue};
  for (int k = 0; k < 3; ++k) {
    size_t comma = k < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    if (!parse_number(text.substr(0, comma), *parts[k]) || !(*parts[k] >= 0 && *parts[k] <= 1))
      return false;
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return true;
}

bool parse_axis(std::string_view text, Axis& axis) {
  if (text == "x" || text == "X")
    axis = Axis::X;
  else if (text == "y" || text == "Y")
    axis = Axis::Y;
  else if (text == "z" || text == "Z")
    axis = Axis::Z;
  else
    return false;
  return true;
}

// An option that takes the next argument as its value.
int read_valued_option(std::string_view option, std::string_view value) {
  Options& o = run.options;
  if (option == "-f" && (value == "svg" || value == "pov")) {
    o.section_format = value;
    return EXIT_DONE;
  }
  if (option == "-f") {
    o.section_format.clear();
    o.format_given = format_named(value, o.format);
    return o.format_given ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "-o") {
    o.output = value == "-" ? "" : value;  // "-": standard output, as for the profile
    return EXIT_DONE;
  }
  if (option == "-n")
    return parse_segments(value, o.segments) && parse_segments(value, o.segments_n)
               ? EXIT_DONE
               : bad_value(option, value);
  if (option == "--scale") {
    o.scale_given = true;
    bool good = parse_number(value, o.scale) && o.scale > 0 && std::isfinite(o.scale);
    return good ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "-c") {
    o.color_given = true;
    if (parse_color(value, o.color)) return EXIT_DONE;
    return usage("### ERROR!  Bad value " + quoted_token(value) +
                 " for -c: three numbers from 0 to 1, e.g. 0.8,0.6,0.4\n");
  }
  if (option == "--height") {
    bool good = parse_number(value, o.height) && o.height > 0 && std::isfinite(o.height);
    return good ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "--angle") {
    bool good = parse_number(value, o.angle) && o.angle > 0 && o.angle <= 360;
    return good ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "-t") {
    o.segments = 0;
    bool good = parse_number(value, o.tolerance) && o.tolerance > 0 &&
                segments_for_tolerance(o.tolerance, MAX_SEGMENTS) != 0;
    return good ? EXIT_DONE : bad_tolerance(value);
  }
  o.axis_given = parse_axis(value, o.axis);
  return o.axis_given ? EXIT_DONE : bad_value(option, value);
}

bool takes_value(std::string_view option) {
  return option == "-f" || option == "-o" || option == "-n" || option == "-t" || option == "-c" ||
         option == "--axis" || option == "--scale" || option == "--height" || option == "--angle";
}

int read_options(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "-?" || argument == "--help" || argument == "--version") {
      run.options.help = true;
      run.options.version = argument == "--version";
      return EXIT_DONE;
    }
    if (takes_value(argument)) {
      if (argument == "-o" && (i + 1 == argc || argv[i + 1][0] == '\0'))
        return usage("### ERROR!  -o needs a file name\n");
      if (i + 1 == argc) return bad_option(argument);
      int status = read_valued_option(argument, argv[++i]);
      if (status != EXIT_DONE) return status;
    } else if (argument == "--smooth") {
      run.options.smooth = true;
    } else if (argument == "--stats") {
      run.options.stats = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return bad_option(argument);
    } else if (run.options.profile_given) {
      return usage("### ERROR!  velorin-mesh takes one profile or drawing: " +
                   quoted_token(run.options.profile) + " and " + quoted_token(argument) +
                   " are two\n");
    } else {
      run.options.profile = argument;
      run.options.profile_given = true;
    }
  }
  if (run.options.scale_given && run.options.height > 0)
    return usage("### ERROR!  --height and --scale both set the piece's size: give one of them\n");
  return EXIT_DONE;
}

// ---- Choices made from the options ----------------------------------------------------------

// What follows the last dot of -o's file name; nothing for a name that starts there (".mesh").
std::string_view output_extension() {
  std::string_view name = run.options.output;
  size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : base.substr(dot + 1);
}

// candle.3mf would hold OBJ text under a name that promises another format.
int refuse_unknown_extension() {
  MeshFormat format;
  std::string_view extension = output_extension();
  if (run.options.format_given || !run.options.section_format.empty() || extension.empty() ||
      format_named(extension, format))
    return EXIT_DONE;
  return usage(
      "### ERROR!  Bad extension " + quoted_token(extension) + " of -o " +
      quoted_token(run.options.output) +
      ": velorin-mesh writes stl, obj, ply, 3mf, glb, html, svg and pov (-f names the format for "
      "any name)\n");
}

MeshFormat chosen_format() {
  const Options& o = run.options;
  MeshFormat format = MeshFormat::OBJ;
  if (o.format_given) return o.format;
  format_named(output_extension(), format);
  return format;
}

// -o's extension names a section format where -f names none.
void choose_section_format() {
  Options& o = run.options;
  if (o.format_given || !o.section_format.empty()) return;
  size_t dot = o.output.rfind('.');
  if (dot == std::string::npos || o.output.find('/', dot) != std::string::npos) return;
  std::string extension = o.output.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg" || extension == "pov") o.section_format = extension;
}

// Blender 3.4 imports STL and PLY with Z up, and OBJ with Y up; glTF is Y up, 3MF Z up. A page
// shows its GLB standing upright, whatever --axis says.
Axis chosen_axis(MeshFormat format) {
  if (format == MeshFormat::HTML) return Axis::Y;
  if (run.options.axis_given) return run.options.axis;
  return format == MeshFormat::OBJ || format == MeshFormat::GLB ? Axis::Y : Axis::Z;
}

uint32_t chosen_segments() {
  const Options& o = run.options;
  if (run.drawing && o.segments_n != 0) return o.segments_n;
  return o.segments != 0 ? o.segments : segments_for_tolerance(o.tolerance, MAX_SEGMENTS);
}

const char* format_name(MeshFormat format) {
  switch (format) {
    case MeshFormat::STL:
      return "STL";
    case MeshFormat::PLY:
      return "PLY";
    case MeshFormat::OBJ:
      return "OBJ";
    case MeshFormat::GLB:
      return "GLB";
    case MeshFormat::THREE_MF:
      return "3MF";
    case MeshFormat::HTML:
      return "HTML";
  }
  return "";
}

// A page is text, but a megabyte of base64 and script is no more for a terminal than a binary.
int refuse_binary_on_terminal(MeshFormat format) {
  if (format == MeshFormat::OBJ || !run.options.output.empty() || run.output_text) return EXIT_DONE;
  if (!isatty(STDOUT_FILENO)) return EXIT_DONE;
  write_message((format == MeshFormat::HTML
                     ? std::string("### ERROR!  A page")
                     : std::string("### ERROR!  A binary ") + format_name(format) + " mesh") +
                " is not written to a terminal: name a file with -o or redirect standard "
                "output\n");
  return EXIT_BAD_COMMAND_LINE;
}

// The viewer script is bundled from npm at build time, only where the build asks for it.
int refuse_page_unbuilt(MeshFormat format) {
  if (format != MeshFormat::HTML || !page_script().empty()) return EXIT_DONE;
  write_message(
      "### ERROR!  This velorin-mesh was built without its page viewer (-f html): configure with "
      "-DLATHE_PAGE=ON (cmake --preset package does), which needs node and npm (apt-get install "
      "nodejs npm) and the npm registry while building, and build again\n");
  return EXIT_BAD_COMMAND_LINE;
}

// Decided before anything is read or written: a ZIP's entries are finished by seeking back.
int refuse_unseekable(MeshFormat format) {
  if (format != MeshFormat::THREE_MF || run.output_text) return EXIT_DONE;
  if (!three_mf_built()) {
    write_message("### ERROR!  This velorin-mesh was built without 3MF (it needs minizip)\n");
    return EXIT_BAD_COMMAND_LINE;
  }
  const std::string& path = run.options.output;
  if (path.empty() || path == "-" ? descriptor_seeks(STDOUT_FILENO) : path_seeks(path))
    return EXIT_DONE;
  write_message(
      "### ERROR!  A 3MF mesh is a ZIP package, which cannot be written to a pipe, a terminal or "
      "a file opened for appending: name a file with -o\n");
  return EXIT_BAD_COMMAND_LINE;
}

// ---- Reading --------------------------------------------------------------------------------

bool reads_standard_input() { return run.options.profile.empty() || run.options.profile == "-"; }

std::string source_name() {
  return reads_standard_input() ? "standard input" : quoted_token(run.options.profile);
}

// What the input is called: before it is read, a file is a drawing by its name alone.
std::string source_noun() {
  bool drawing = run.drawing || (!reads_standard_input() &&
                                 looks_like_drawing(run.options.profile, std::string_view()));
  return drawing ? "the drawing" : "the profile";
}

// The profile named is read from a descriptor of its own: standard input stays as it was.
int open_profile(int& fd) {
  if (reads_standard_input()) return EXIT_DONE;
  fd = ::open(run.options.profile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    write_message("### ERROR!  Cannot open " + source_noun() + " " + source_name() + ": " +
                  std::strerror(errno) + "\n");
    return EXIT_BAD_INPUT;
  }
  input_from_descriptor(fd);
  return EXIT_DONE;
}

// No mesh is written after a bad token: a mesh of part of a profile is not the piece.
int read_points() {
  start_profile();
  ProfilePoint point;
  PointRead status = read_first_point(point);
  if (status != PointRead::COMPLETE) return report_no_first_point(status, source_name());
  for (;;) {
    run.points.push_back(point);
    status = read_next_point(point);
    if (status != PointRead::COMPLETE) {
      return report_reading_end(status, run.points.size(), source_name(), "; no mesh is written");
    }
    if (is_terminator(point)) return EXIT_DONE;
  }
}

int read_failed() {
  write_message("### ERROR!  Cannot read " + source_noun() + " from " + source_name() + ": " +
                std::strerror(errno) + "\n");
  return EXIT_BAD_INPUT;
}

// Appends what is left of the input; false when a read fails.
bool read_rest(int fd, std::string& text) {
  char block[INPUT_BLOCK];
  for (;;) {
    long got = read_some(fd, block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(block, static_cast<size_t>(got));
  }
}

// The input's first bytes tell a drawing from a profile. A profile is then read from where it
// began: the descriptor is moved back, or, where it cannot be, read from the bytes held.
int read_input(int fd) {
  std::string& start = run.input_text;
  char block[4096];
  for (;;) {
    long got = read_some(fd, block, sizeof block);
    if (got < 0) return read_failed();
    start.append(block, static_cast<size_t>(got));
    if (got == 0 || start.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string::npos ||
        start.size() >= INPUT_BLOCK)
      break;
  }
  run.drawing = looks_like_drawing(reads_standard_input() ? "" : run.options.profile, start);
  if (run.drawing) return read_rest(fd, start) ? EXIT_DONE : read_failed();
  if (::lseek(fd, -static_cast<off_t>(start.size()), SEEK_CUR) >= 0) {
    start.clear();
    input_from_descriptor(fd);
  } else {
    if (!read_rest(fd, start)) return read_failed();
    input_from_string(start);
  }
  return read_points();
}

int read_profile() {
  int fd = STDIN_FILENO;
  if (!reads_standard_input()) {
    int status = open_profile(fd);
    if (status != EXIT_DONE) return status;
  }
  int status = read_input(fd);
  if (fd != STDIN_FILENO) ::close(fd);
  return status;
}

// ---- Writing --------------------------------------------------------------------------------

std::string target_name() {
  return run.options.output.empty() ? "standard output" : quoted_token(run.options.output);
}

// `begun`: the file named is written in place and holds part of the mesh.
int write_failed(bool begun) {
  std::string text =
      "### ERROR!  Cannot write the mesh to " + target_name() + ": " + std::strerror(errno);
  if (begun) text += "; " + target_name() + " is incomplete";
  write_message(text + "\n");
  return EXIT_WRITE_FAILED;
}

// The output is checked before the profile is read, so that nothing is computed for a file that
// cannot be written, and the profile can never be replaced by its mesh.
int check_output_file() {
  if (run.options.output.empty() || run.output_text) return EXIT_DONE;
  struct stat profile;
  bool found = reads_standard_input() ? ::fstat(STDIN_FILENO, &profile) == 0
                                      : ::stat(run.options.profile.c_str(), &profile) == 0;
  bool regular = found && S_ISREG(profile.st_mode);
  switch (check_output(run.options.output, regular ? &profile : nullptr, run.output)) {
    case OutputCheck::GOOD:
      return EXIT_DONE;
    case OutputCheck::IS_INPUT:
      write_message("### ERROR!  Cannot write the mesh to " + target_name() + ": it is " +
                    source_noun() + "\n");
      return EXIT_BAD_COMMAND_LINE;
    case OutputCheck::FAILED:
      break;
  }
  return write_failed(false);
}

// The page's title names the piece by its file's name.
std::string piece_name() {
  if (reads_standard_input()) return "piece";
  std::string_view path = run.options.profile;
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What a page shows beside the piece, in the units people give them; the mesh is in metres.
PageText page_text(const MeshPlan& plan) {
  MeshStats stats = measure_mesh(plan);
  double radius = 0;
  for (const OutlineVertex& p : plan.points) radius = std::max(radius, p.y);
  return PageText{piece_name(),
                  {{"Volume", figure_value(stats.volume * 1e6), "cm\u00B3"},
                   {"Height", figure_value((stats.high.y - stats.low.y) * 1e3), "mm"},
                   {"Largest diameter", figure_value(2 * radius * 1e3), "mm"}}};
}

int write_plan(MeshFormat format, const MeshPlan& plan) {
  PageText page = format == MeshFormat::HTML ? page_text(plan) : PageText{};
  if (run.output_text) {
    MeshSink sink = sink_to_string(run.output_text);
    write_mesh(format, plan, run.options.smooth, sink, run.options.color, page);
    return EXIT_DONE;
  }
  // Held here, the file and then the sink: whatever ends the writing, an exception included, the
  // sink's thread stops first, then the file is closed and its temporary removed.
  OutputFile file = std::move(run.output);
  bool named = !run.options.output.empty();
  if (named && !open_output(file)) return write_failed(false);
  MeshSink sink = sink_to_descriptor(named ? file.fd : STDOUT_FILENO);
  bool written = write_mesh(format, plan, run.options.smooth, sink, run.options.color, page);
  if (!written) errno = sink.error;
  if (named) written = close_output(file, written);
  return written ? EXIT_DONE : write_failed(named && !file.replaced);
}

// Every format holds floats: a piece beyond their range, or so small that its shape would be
// lost below their smallest normal numbers, is refused rather than written as inf or zeros.
double largest_coordinate(const std::vector<OutlineLoop>& loops) {
  double largest = 0;
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) largest = std::max({largest, std::fabs(p.x), p.y});
  }
  return largest;
}

int refuse_beyond_floats(const std::vector<OutlineLoop>& loops) {
  double largest = largest_coordinate(loops);
  if (largest <= std::numeric_limits<float>::max() && largest >= 0x1p-100) return EXIT_DONE;
  write_message(std::string("### ERROR!  The piece is too ") + (largest >= 1 ? "large" : "small") +
                " for a mesh of floats: its largest coordinate is " + message_number(largest) +
                "\n");
  return EXIT_BAD_INPUT;
}

// A profile unit is a millimetre; glTF counts in metres, and a page holds a GLB.
double scale_factor(MeshFormat format) {
  bool metres = format == MeshFormat::GLB || format == MeshFormat::HTML;
  return run.options.scale * (metres ? 0.001 : 1);
}

void scale_loops(std::vector<OutlineLoop>& loops, double factor) {
  if (factor == 1) return;
  for (OutlineLoop& loop : loops) {
    for (OutlinePoint& p : loop) p = OutlinePoint{p.x * factor, p.y * factor};
  }
}

// The piece stands on its first point: the axis points from it towards the last. A drawing
// stands on its bottom.
double upward() {
  if (run.drawing) return 1;
  return run.points.back().x < run.points.front().x ? -1 : 1;
}

int refuse_union(UnionStatus status, StretchExtent extent) {
  switch (status) {
    case UnionStatus::DONE:
      return EXIT_DONE;
    case UnionStatus::NO_VOLUME:
      write_message(
          "### ERROR!  The profile describes no volume: no stretch with a wall other than 0 "
          "has both length and radius\n");
      break;
    case UnionStatus::TOO_SMALL:
      write_message("### ERROR!  The piece is too small for a mesh: its largest " +
                    (extent.r < extent.x ? "radius is " + message_number(extent.r)
                                         : "coordinate is " + message_number(extent.x)) +
                    "\n");
      break;
    case UnionStatus::TOO_THIN:
      write_message(
          "### ERROR!  The piece is too thin for a mesh: every stretch with volume is shorter or "
          "thinner than 2^-50 of the piece's largest coordinate\n");
      break;
    case UnionStatus::FAILED:
      write_message("### ERROR!  The outline of a profile of " + std::to_string(run.point_count) +
                    " points could not be made: the union failed, most likely for want of "
                    "memory\n");
      break;
  }
  return EXIT_BAD_INPUT;
}

// The plan's loops as plan_mesh was given them: each loop's points lie together, in order.
std::vector<OutlineLoop> loops_of(const MeshPlan& plan) {
  std::vector<OutlineLoop> loops;
  for (size_t start = 0; start < plan.points.size(); start += loops.back().size()) {
    OutlineLoop& loop = loops.emplace_back();
    size_t i = start;
    do {
      loop.push_back(OutlinePoint{plan.points[i].x, plan.points[i].y});
      i = plan.points[i].next;
    } while (i != start);
  }
  return loops;
}

// The floats' step at the largest coordinate the mesh writes, its turned-over heights included.
double largest_float_step(const std::vector<OutlineLoop>& loops, const MeshPlan& plan) {
  double largest = 0;
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      double along = plan.up < 0 ? 2 * plan.pivot - p.x : p.x;
      largest = std::max({largest, std::fabs(along), std::fabs(p.x), p.y});
    }
  }
  float f = static_cast<float>(largest);
  return static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
         static_cast<double>(f);
}

// Points closer than the format's features may be (32 of its steps at the largest coordinate)
// are merged where that moves the piece by no more than the tolerance, and the mesh planned
// again; false, with `plan` as it was, where it would move it further.
bool merged_for_format(MeshFormat format, MeshPlan& plan, double distance) {
  std::vector<OutlineLoop> loops = loops_of(plan);
  double step = 32 * largest_float_step(loops, plan);
  if (!(step <= distance)) return false;
  std::vector<OutlineLoop> merged = loops;
  if (merge_near_points(merged, step) != UnionStatus::DONE ||
      !within_distance(loops, merged, distance))
    return false;
  std::vector<OutlineLoop>().swap(loops);
  MeshPlan again = plan_mesh(merged, chosen_segments(), chosen_axis(format), plan.up, plan.pivot,
                             run.options.angle);
  LostFeature lost;
  if (!format_holds_features(format, again, lost)) return false;
  plan = std::move(again);
  return true;
}

// Sizes and places in the profile's units: `factor` is the mesh's scale. The tolerance is the
// curves' (-t), as a distance: that fraction of the largest radius.
int refuse_lost_features(MeshFormat format, MeshPlan& plan, double factor) {
  LostFeature lost;
  if (format_holds_features(format, plan, lost)) return EXIT_DONE;
  double largest_radius = 0;
  for (const OutlineVertex& p : plan.points) largest_radius = std::max(largest_radius, p.y);
  double distance = run.options.tolerance * largest_radius;
  if (merged_for_format(format, plan, distance)) return EXIT_DONE;
  write_message("### ERROR!  A feature of " + message_number(lost.size / factor, "%.3g") +
                " at height " + message_number(lost.x / factor, "%.9g") + " is too fine for " +
                format_name(format) + "'s floats, whose steps there are " +
                message_number(lost.step / factor, "%.2g") +
                ", and merging it would move the piece's heights or radii by more than the "
                "tolerance (" +
                message_number(distance / factor, "%.3g") +
                "): write OBJ standing up (-f obj --axis z), which keeps every digit\n");
  return EXIT_BAD_INPUT;
}

constexpr size_t TOUCHING_NAMED = 5;

// The places in the profile's units: `factor` is the mesh's scale.
void warn_touching(const MeshPlan& plan, double factor) {
  for (size_t i = 0; i < plan.touching.size() && i < TOUCHING_NAMED; ++i) {
    const OutlinePoint p{plan.touching[i].x / factor, plan.touching[i].y / factor};
    std::string where = "x = " + message_number(p.x, "%.9g");
    write_message(p.y == 0 ? "### Warning: two parts of the piece touch at the point " + where +
                                 " on the axis: STL readers that weld by position join their "
                                 "tips in one vertex; OBJ and PLY keep the parts apart\n"
                           : "### Warning: two parts of the piece touch along the circle at " +
                                 where + ", radius " + message_number(p.y, "%.9g") +
                                 ": STL readers that weld by position see edges there in four "
                                 "facets; OBJ and PLY keep the parts apart\n");
  }
  if (plan.touching.size() > TOUCHING_NAMED) {
    write_message("### Warning: and " + std::to_string(plan.touching.size() - TOUCHING_NAMED) +
                  " more places where two parts touch\n");
  }
}

// The section of a drawing, or the union of a profile's stretches (its points freed).
int section_loops(std::vector<OutlineLoop>& loops) {
  if (run.drawing) {
    std::string text = std::move(run.input_text);
    return read_drawing(std::move(text), source_name(), run.options.tolerance, loops);
  }
  run.point_count = run.points.size();
  std::vector<Stretch> stretches = stretches_of(run.points);
  std::vector<ProfilePoint>().swap(run.points);
  StretchExtent extent = extent_of(stretches);
  UnionStatus united = union_outline(std::move(stretches), loops);
  return refuse_union(united, extent);
}

// --height: the scale that makes the piece, from its lowest point to its highest along the axis,
// that many millimetres tall.
int scale_to_height(const std::vector<OutlineLoop>& loops) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      low = std::min(low, p.x);
      high = std::max(high, p.x);
    }
  }
  run.options.scale = run.options.height / (high - low);
  if (std::isfinite(run.options.scale) && run.options.scale > 0) return EXIT_DONE;
  write_message("### ERROR!  The piece is too short to scale to --height " +
                message_number(run.options.height) + ": it is " + message_number(high - low) +
                " long\n");
  return EXIT_BAD_INPUT;
}

// A profile running toward smaller x stands turned over, as its mesh does.
void stand_upright(std::vector<OutlineLoop>& loops, double up) {
  if (up > 0) return;
  for (OutlineLoop& loop : loops) {
    for (OutlinePoint& p : loop) p.x = -p.x;
    std::reverse(loop.begin(), loop.end());
  }
}

// A drawing reaches no farther than its reader takes, so that it reads back; a POV-Ray object no
// farther than a double.
int refuse_beyond_sections(const std::vector<OutlineLoop>& loops) {
  double largest = largest_coordinate(loops);
  bool svg = run.options.section_format == "svg";
  if (svg ? largest <= MAX_DRAWING_REACH : std::isfinite(largest)) return EXIT_DONE;
  write_message(std::string("### ERROR!  The piece is too large for ") +
                (svg ? "a drawing, which reaches 1e9 mm at most" : "POV-Ray's numbers") +
                ": its largest coordinate is " + message_number(largest) + "\n");
  return EXIT_BAD_INPUT;
}

int write_section(const std::vector<OutlineLoop>& loops) {
  std::string text = run.options.section_format == "svg" ? section_svg(loops) : section_pov(loops);
  if (run.output_text) {
    run.output_text->append(text);
    return EXIT_DONE;
  }
  OutputFile file = std::move(run.output);  // closed, whatever ends the writing
  bool named = !run.options.output.empty();
  if (named && !open_output(file)) return write_failed(false);
  bool written = write_all(named ? file.fd : STDOUT_FILENO, text.data(), text.size());
  if (named) written = close_output(file, written);
  return written ? EXIT_DONE : write_failed(named && !file.replaced);
}

// Only GLB (and a page, with its GLB) carries a color.
void warn_color_unused(MeshFormat format) {
  const Options& o = run.options;
  bool colored = format == MeshFormat::GLB || format == MeshFormat::HTML;
  if (!o.color_given || (colored && o.section_format.empty())) return;
  std::string name = o.section_format == "svg"   ? "SVG drawing"
                     : o.section_format == "pov" ? "POV-Ray object"
                                                 : format_name(format);
  write_message("### Warning: -c colors a GLB and a page only; the " + name +
                " is written without color\n");
}

void warn_axis_unused(MeshFormat format) {
  if (format != MeshFormat::HTML || !run.options.axis_given || !run.options.section_format.empty())
    return;
  write_message("### Warning: --axis has no effect on a page, which shows the piece upright\n");
}

int make_mesh(MeshFormat format) {
  warn_color_unused(format);
  warn_axis_unused(format);
  double up = upward();
  double pivot = run.drawing ? 0 : run.points.front().x;
  std::vector<OutlineLoop> loops;
  if (int status = section_loops(loops); status != EXIT_DONE) return status;
  if (run.options.height > 0) {
    if (int status = scale_to_height(loops); status != EXIT_DONE) return status;
  }
  if (!run.options.section_format.empty()) {
    scale_loops(loops, run.options.scale);
    if (int status = refuse_beyond_sections(loops); status != EXIT_DONE) return status;
    stand_upright(loops, up);
    return write_section(loops);
  }
  scale_loops(loops, scale_factor(format));
  if (int status = refuse_beyond_floats(loops); status != EXIT_DONE) return status;
  if (format == MeshFormat::THREE_MF && largest_coordinate(loops) > THREE_MF_LARGEST) {
    write_message(
        "### ERROR!  The piece is too large for 3MF, whose readers take coordinates up to 1e9 "
        "mm: use a smaller --scale or another format\n");
    return EXIT_BAD_INPUT;
  }
  MeshPlan plan = plan_mesh(loops, chosen_segments(), chosen_axis(format), up,
                            pivot * scale_factor(format), run.options.angle);
  std::vector<OutlineLoop>().swap(loops);
  if (plan.cut_faces_failed) {
    write_message(
        "### ERROR!  The cut faces cannot be made of the section's points (some lie in a line to "
        "the last bits of their numbers, or GLU's tessellator failed); without --angle the piece "
        "can be written\n");
    return EXIT_BAD_INPUT;
  }
  if (!format_holds(format, plan)) {
    write_message(std::string("### ERROR!  The mesh is too large for ") + format_name(format) +
                  ": use fewer segments (-n, -t) or OBJ\n");
    return EXIT_BAD_INPUT;
  }
  if (int status = refuse_lost_features(format, plan, scale_factor(format)); status != EXIT_DONE) {
    return status;
  }
  warn_touching(plan, scale_factor(format));
  int status = write_plan(format, plan);
  if (status == EXIT_DONE && run.options.stats) write_message(stats_text(measure_mesh(plan)));
  return status;
}

// Every stage's memory grows with the profile; the message says how large it was, once one was
// read. Its points (or a drawing's text) are freed first, so that the message itself finds room.
int out_of_memory() {
  size_t points = run.point_count;  // 0 until the whole profile is read
  std::vector<ProfilePoint>().swap(run.points);
  std::string().swap(run.input_text);
  try {
    write_message(points == 0 ? "### ERROR!  Out of memory for the mesh\n"
                              : "### ERROR!  Out of memory for the mesh of a profile of " +
                                    std::to_string(points) + " points\n");
  } catch (const std::bad_alloc&) {
    write_message("### ERROR!  Out of memory for the mesh\n");
  }
  return EXIT_BAD_INPUT;
}

int run_steps(int argc, const char* const* argv) {
  std::string* output_text = run.output_text;
  run = RunState{};
  run.output_text = output_text;
  int status = read_options(argc, argv);
  if (status != EXIT_DONE) return status;
  if (run.options.help) return help();
  choose_section_format();
  status = refuse_unknown_extension();
  if (status == EXIT_DONE) status = check_output_file();
  if (status != EXIT_DONE) return status;
  MeshFormat format = chosen_format();
  status = refuse_binary_on_terminal(format);
  if (status == EXIT_DONE) status = refuse_unseekable(format);
  if (status == EXIT_DONE) status = refuse_page_unbuilt(format);
  if (status == EXIT_DONE) status = read_profile();
  if (status != EXIT_DONE) return status;
  return make_mesh(format);
}

}  // namespace

void mesh_output_to_string(std::string* text) { run.output_text = text; }

// Whatever allocation fails, the run ends with its message and status: the sink and the output
// file, held by the steps, have stopped the writer thread and removed the temporary on the way.
int run_mesh(int argc, const char* const* argv) {
  try {
    return run_steps(argc, argv);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}
