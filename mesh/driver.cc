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
#include "mesh/figures.h"
#include "mesh/formats.h"
#include "mesh/page.h"
#include "mesh/revolve.h"
#include "mesh/stats.h"
#include "mesh/step.h"
#include "mesh/three_mf.h"
#include "section/drawing.h"
#include "section/outline.h"
#include "section/stations.h"
#include "section/template_pages.h"
#include "section/writers.h"

namespace {

constexpr uint32_t MIN_SEGMENTS = 3;
constexpr uint32_t MAX_SEGMENTS = 65536;
constexpr double DEFAULT_TOLERANCE = 0.001;
constexpr double DEFAULT_STATIONS = 10;  // mm between a template's stations
constexpr double MAX_STATIONS = 10000;
constexpr size_t MAX_TEMPLATE_PAGES = 100;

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
  double shrink = 0;   // percent the piece shrinks by in drying and firing: it is made larger
  double density = 0;  // grams a cubic centimetre; 0: no weight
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
  // -f svg, pov, template or stations: the section itself, not its mesh.
  std::string section_format;
  bool step = false;  // -f step: the exact solid, not a mesh
  bool segments_given = false;
  Paper paper = PAPERS[0];  // --page
  bool paper_given = false;
  double station_step = DEFAULT_STATIONS;
  bool stations_given = false;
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
  return "### Usage: velorin-mesh [-f stl|obj|ply|3mf|glb|html|step|svg|pov|template|stations] "
         "[-o FILE] [-n N | -t T] [--axis x|y|z] [--smooth] [--scale F | --height MM] "
         "[--shrink PCT] [--angle DEG] [-c R,G,B] [--page a4|letter|a3] [--stations MM] [--stats] "
         "[--density G_PER_CM3] [--version] [PROFILE | DRAWING]\n"
         "### where the input is a lathe profile or an SVG drawing of the piece's section (else "
         "standard input), -f=format (else -o's extension, else obj), -n=segments (3 to 65536), "
         "-t=tolerance (0.001), --scale=millimetres a profile unit (1), --height=the piece's "
         "height in millimetres, --shrink=percent the clay shrinks by (0), --angle=degrees turned "
         "(360), -c=the color of a GLB or a page (html), three numbers from 0 to 1 "
         "(0.80,0.62,0.42), --page=a template's paper (a4), --stations=millimetres between its "
         "stations (10), --density=grams a cubic centimetre, for --stats' weight\n";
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

// "step" or "stp", any case.
bool is_step_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "step" || lower == "stp";
}

// An option that takes the next argument as its value.
int read_valued_option(std::string_view option, std::string_view value) {
  Options& o = run.options;
  if (option == "-f" &&
      (value == "svg" || value == "pov" || value == "template" || value == "stations")) {
    o.section_format = value;
    o.step = false;
    return EXIT_DONE;
  }
  if (option == "-f" && is_step_name(value)) {
    o.section_format.clear();
    o.step = true;
    o.format_given = false;
    return EXIT_DONE;
  }
  if (option == "-f") {
    o.section_format.clear();
    o.step = false;
    o.format_given = format_named(value, o.format);
    return o.format_given ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "-o") {
    o.output = value == "-" ? "" : value;  // "-": standard output, as for the profile
    return EXIT_DONE;
  }
  if (option == "-n") {
    o.segments_given = true;
    return parse_segments(value, o.segments) && parse_segments(value, o.segments_n)
               ? EXIT_DONE
               : bad_value(option, value);
  }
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
  if (option == "--shrink") {
    bool good = parse_number(value, o.shrink) && o.shrink >= 0 && o.shrink < 100;
    return good ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "--density") {
    bool good = parse_number(value, o.density) && o.density > 0 && std::isfinite(o.density);
    return good ? EXIT_DONE : bad_value(option, value);
  }
  if (option == "--page") {
    o.paper_given = true;
    if (paper_named(value, o.paper)) return EXIT_DONE;
    return usage("### ERROR!  Bad value " + quoted_token(value) +
                 " for --page: " + std::string(PAPER_NAMES) + "\n");
  }
  if (option == "--stations") {
    o.stations_given = true;
    bool good =
        parse_number(value, o.station_step) && o.station_step > 0 && std::isfinite(o.station_step);
    if (good) return EXIT_DONE;
    return usage("### ERROR!  Bad value " + quoted_token(value) +
                 " for --stations: millimetres between stations, more than 0, e.g. 10\n");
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
         option == "--axis" || option == "--scale" || option == "--height" || option == "--angle" ||
         option == "--shrink" || option == "--density" || option == "--page" ||
         option == "--stations";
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
  if (run.options.format_given || !run.options.section_format.empty() || run.options.step ||
      extension.empty() || format_named(extension, format) || is_step_name(extension))
    return EXIT_DONE;
  return usage(
      "### ERROR!  Bad extension " + quoted_token(extension) + " of -o " +
      quoted_token(run.options.output) +
      ": velorin-mesh writes stl, obj, ply, 3mf, glb, html, step or stp, svg and pov (-f names "
      "the format for any name)\n");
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
  if (o.format_given || !o.section_format.empty() || o.step) return;
  size_t dot = o.output.rfind('.');
  if (dot == std::string::npos || o.output.find('/', dot) != std::string::npos) return;
  std::string extension = o.output.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg" || extension == "pov") o.section_format = extension;
  o.step = is_step_name(extension);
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

std::string target_name(std::string_view name) {
  return name.empty() ? "standard output" : quoted_token(name);
}

// `begun`: the file named is written in place and holds part of the mesh. `name`: -o's, or a
// template's page.
int write_failed(bool begun, std::string_view name) {
  std::string text =
      "### ERROR!  Cannot write the mesh to " + target_name(name) + ": " + std::strerror(errno);
  if (begun) text += "; " + target_name(name) + " is incomplete";
  write_message(text + "\n");
  return EXIT_WRITE_FAILED;
}

int write_failed(bool begun) { return write_failed(begun, run.options.output); }

// How the file `name` is written; never the profile or drawing itself.
int check_output_named(const std::string& name, OutputFile& file) {
  struct stat profile;
  bool found = reads_standard_input() ? ::fstat(STDIN_FILENO, &profile) == 0
                                      : ::stat(run.options.profile.c_str(), &profile) == 0;
  bool regular = found && S_ISREG(profile.st_mode);
  switch (check_output(name, regular ? &profile : nullptr, file)) {
    case OutputCheck::GOOD:
      return EXIT_DONE;
    case OutputCheck::IS_INPUT:
      write_message("### ERROR!  Cannot write the mesh to " + target_name(name) + ": it is " +
                    source_noun() + "\n");
      return EXIT_BAD_COMMAND_LINE;
    case OutputCheck::FAILED:
      break;
  }
  return write_failed(false, name);
}

// The output is checked before the profile is read, so that nothing is computed for a file that
// cannot be written, and the profile can never be replaced by its mesh.
int check_output_file() {
  if (run.options.output.empty() || run.output_text) return EXIT_DONE;
  return check_output_named(run.options.output, run.output);
}

// The page's title names the piece by its file's name.
std::string piece_name() {
  if (reads_standard_input()) return "piece";
  std::string_view path = run.options.profile;
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What a page shows beside the piece, in the units people give them: the figures of --stats, of
// the piece as turned.
PageText page_text(const PieceFigures& figures) {
  PageText page{piece_name(),
                {{"Volume", figure_value(figures.volume_mm3 / 1000), "cm\u00B3"},
                 {"Capacity", figure_value(figures.capacity_mm3 / 1000), "cm\u00B3"}}};
  if (run.options.density > 0)
    page.figures.push_back({"Weight", figure_value(figures.weight_g), "g"});
  page.figures.push_back({"Height", figure_value(figures.height_mm), "mm"});
  page.figures.push_back({"Largest diameter", figure_value(figures.diameter_mm), "mm"});
  return page;
}

int write_plan(MeshFormat format, const MeshPlan& plan, const PieceFigures& figures) {
  PageText page = format == MeshFormat::HTML ? page_text(figures) : PageText{};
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

// The format's units a millimetre: glTF counts in metres, and a page holds a GLB.
double file_unit(MeshFormat format) {
  return format == MeshFormat::GLB || format == MeshFormat::HTML ? 0.001 : 1;
}

// A profile unit is a millimetre.
double scale_factor(MeshFormat format) { return run.options.scale * file_unit(format); }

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
          "thinner than 2^-49 of the piece's largest coordinate\n");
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
  // Rounding a point to the step moves it half a diagonal at most, and Clipper's rounding of the
  // intersections as far again: within that the merge needs no measuring, which for a traced
  // outline of tens of thousands of points close together took minutes.
  bool within_rounding = std::numbers::sqrt2 * step <= distance;
  std::vector<OutlineLoop> merged = loops;
  if (merge_near_points(merged, step) != UnionStatus::DONE ||
      (!within_rounding && !within_distance(loops, merged, distance)))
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

// The piece as written, upright, of loops in the format's units: they are left as they are.
PieceFigures figures_in_mm(const std::vector<OutlineLoop>& loops, MeshFormat format, double up) {
  std::vector<OutlineLoop> upright = loops;
  scale_loops(upright, 1 / file_unit(format));
  stand_upright(upright, up);
  return piece_figures(upright, run.options.density);
}

// A drawing reaches no farther than its reader takes, so that it reads back; a POV-Ray object no
// farther than a double.
int refuse_beyond_sections(const std::vector<OutlineLoop>& loops) {
  double largest = largest_coordinate(loops);
  const std::string& format = run.options.section_format;
  bool svg = format == "svg";
  if (svg ? largest <= MAX_DRAWING_REACH : std::isfinite(largest)) return EXIT_DONE;
  write_message(std::string("### ERROR!  The piece is too large for ") +
                (svg               ? "a drawing, which reaches 1e9 mm at most"
                 : format == "pov" ? "POV-Ray's numbers"
                                   : "its numbers") +
                ": its largest coordinate is " + message_number(largest) + "\n");
  return EXIT_BAD_INPUT;
}

// Written whole to -o's file or standard output (or the tests' string): a section, a template
// page, a table or a STEP solid.
int write_text(std::string_view text) {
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

int refuse_many_stations(const std::vector<OutlineLoop>& loops) {
  double count = station_count(loops, run.options.station_step);
  if (count <= MAX_STATIONS) return EXIT_DONE;
  write_message("### ERROR!  --stations " + message_number(run.options.station_step) + " gives " +
                message_number(count, "%.0f") +
                " stations on the piece: " + message_number(MAX_STATIONS) + " at most\n");
  return EXIT_BAD_INPUT;
}

// The piece as the pages name it: its file's name without the folder.
std::string template_title() {
  if (reads_standard_input()) return "standard input";
  std::string_view name = run.options.profile;
  size_t slash = name.rfind('/');
  return quoted_token(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The file of page `index` of several: -o's name, less an .svg ending, and "-2.svg".
std::string page_file_name(size_t index) {
  std::string name = run.options.output;
  std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".svg") name.resize(name.size() - 4);
  return name + "-" + std::to_string(index + 1) + ".svg";
}

// Several pages are several files: a browser prints an SVG document as one sheet, so each page
// is a document of its own, its paper named by its @page.
int write_pages(const TemplatePlan& plan, size_t pages) {
  std::vector<OutputFile> files(pages);
  for (size_t i = 0; i < pages; ++i) {
    if (int status = check_output_named(page_file_name(i), files[i]); status != EXIT_DONE)
      return status;
  }
  for (size_t i = 0; i < pages; ++i) {
    std::string text = template_page(plan, i), name = page_file_name(i);
    if (!open_output(files[i])) return write_failed(false, name);
    bool written = write_all(files[i].fd, text.data(), text.size());
    written = close_output(files[i], written);
    if (!written) return write_failed(!files[i].replaced, name);
  }
  // Pages past the last, from an earlier and larger template, are the user's to remove: told of
  // here, so that they are not printed with these.
  struct stat next;
  std::string earlier = ::stat(page_file_name(pages).c_str(), &next) == 0
                            ? "; " + quoted_token(page_file_name(pages)) +
                                  " and any after it are from an earlier template"
                            : "";
  write_message("### The template takes " + std::to_string(pages) + " pages of " +
                std::string(plan.paper.title) + ": " + quoted_token(page_file_name(0)) + " to " +
                quoted_token(page_file_name(pages - 1)) + earlier + "\n");
  return EXIT_DONE;
}

// The pages are files beside -o's name: a device or a pipe (/dev/null, /dev/stdout) names no
// folder to put them in.
bool names_a_file(const std::string& name) {
  struct stat target;
  return ::stat(name.c_str(), &target) != 0 || S_ISREG(target.st_mode);
}

int write_template(const std::vector<OutlineLoop>& loops) {
  const Options& o = run.options;
  TemplatePlan plan = plan_template(loops, o.station_step, o.paper, template_title());
  size_t pages = plan.columns * plan.rows;
  std::string paper(plan.paper.title);
  if (pages > MAX_TEMPLATE_PAGES) {
    write_message("### ERROR!  The template would take " + std::to_string(pages) + " pages of " +
                  paper + ": " + std::to_string(MAX_TEMPLATE_PAGES) +
                  " at most; use a smaller --scale or --height, or larger paper (--page)\n");
    return EXIT_BAD_INPUT;
  }
  if (pages == 1) return write_text(template_page(plan, 0));
  if (run.output_text) {
    for (size_t i = 0; i < pages; ++i) run.output_text->append(template_page(plan, i));
    return EXIT_DONE;
  }
  if (!o.output.empty() && names_a_file(o.output)) return write_pages(plan, pages);
  write_message("### ERROR!  The template takes " + std::to_string(pages) + " pages of " + paper +
                ", each a file of its own: name one with -o (-o piece.svg writes piece-1.svg to "
                "piece-" +
                std::to_string(pages) + ".svg)" +
                (o.output.empty() ? "" : "; " + quoted_token(o.output) + " is not a file") + "\n");
  return EXIT_BAD_COMMAND_LINE;
}

int write_section(const std::vector<OutlineLoop>& loops) {
  const std::string& format = run.options.section_format;
  if (format == "template" || format == "stations") {
    if (int status = refuse_many_stations(loops); status != EXIT_DONE) return status;
  }
  if (format == "template") return write_template(loops);
  if (format == "stations")
    return write_text(stations_table(section_stations(loops, run.options.station_step)));
  return write_text(format == "svg" ? section_svg(loops) : section_pov(loops));
}

// --page lays out a template; --stations places a template's stations or the table's.
void warn_layout_unused() {
  const Options& o = run.options;
  bool pages = o.section_format == "template";
  if (o.paper_given && !pages)
    write_message("### Warning: --page lays out -f template only; it is not used here\n");
  if (o.stations_given && !pages && o.section_format != "stations")
    write_message(
        "### Warning: --stations places the stations of -f template and -f stations only; it is "
        "not used here\n");
}

// ---- STEP -----------------------------------------------------------------------------------

constexpr char STEP_PACKAGES[] =
    "libocct-modeling-algorithms-dev libocct-data-exchange-dev libtbb-dev";

// Decided before anything is read: the module is loaded now or never.
int refuse_without_step() {
  if (!run.options.step) return EXIT_DONE;
  if (!step_built()) {
    write_message(std::string("### ERROR!  This velorin-mesh was built without STEP (it needs "
                              "OpenCASCADE: apt-get install ") +
                  STEP_PACKAGES + ")\n");
    return EXIT_BAD_COMMAND_LINE;
  }
  std::string why = load_step_module();
  if (why.empty()) return EXIT_DONE;
  write_message("### ERROR!  Cannot load velorin-mesh's STEP module: " + why + "\n");
  return EXIT_BAD_COMMAND_LINE;
}

// What shapes a mesh means nothing to the exact solid.
void warn_unused_for_step() {
  const Options& o = run.options;
  if (o.axis_given)
    write_message("### Warning: --axis turns a mesh only; the STEP solid stands with Z up\n");
  if (o.segments_given)
    write_message("### Warning: -n sets a mesh's rings only; the STEP solid is turned exactly\n");
  if (o.smooth)
    write_message("### Warning: --smooth shades a mesh only; the STEP solid's faces are exact\n");
}

// Turned over about the first point's height, as a mesh of a profile running toward smaller x.
void stand_solid_upright(std::vector<OutlineLoop>& loops, double up, double pivot) {
  if (up > 0) return;
  for (OutlineLoop& loop : loops) {
    for (OutlinePoint& p : loop) p.x = 2 * pivot - p.x;
    std::reverse(loop.begin(), loop.end());
  }
}

// Places in the profile's units, as the mesh's warnings give them.
int refuse_touching(OutlinePoint place, bool parts) {
  double factor = run.options.scale;
  std::string where = "x = " + message_number(place.x / factor, "%.9g");
  std::string radius = message_number(place.y / factor, "%.9g");
  if (!parts) {
    write_message("### ERROR!  The piece meets the axis in the point " + where +
                  " alone: a STEP solid cannot be pinched to a point; close the section along "
                  "the axis there or keep it off the axis\n");
  } else if (place.y == 0) {
    write_message("### ERROR!  Two parts of the piece touch at the point " + where +
                  " on the axis: a STEP solid's parts cannot meet in a point; join them or part "
                  "them in the section\n");
  } else {
    write_message("### ERROR!  Two parts of the piece touch along the circle at " + where +
                  ", radius " + radius +
                  ": a STEP solid's parts cannot meet in a circle; join them or part them in the "
                  "section\n");
  }
  return EXIT_BAD_INPUT;
}

int refuse_step_obstacle(const std::vector<OutlineLoop>& loops) {
  StepObstacle obstacle = step_obstacle(loops, run.options.angle);
  return obstacle.found ? refuse_touching(obstacle.place, obstacle.parts) : EXIT_DONE;
}

int refuse_step_failure(const StepSolid& solid) {
  if (solid.status == STEP_DONE) return EXIT_DONE;
  if (solid.status == STEP_NO_MEMORY) throw std::bad_alloc();
  if (solid.status == STEP_TOUCHING)
    return refuse_touching(OutlinePoint{solid.place_x, solid.place_y}, true);
  double factor = run.options.scale;
  write_message("### ERROR!  The STEP solid cannot be made: " + std::string(solid.detail) +
                " (OpenCASCADE), near x = " + message_number(solid.place_x / factor, "%.9g") +
                ", radius " + message_number(solid.place_y / factor, "%.9g") + "\n");
  return EXIT_BAD_INPUT;
}

// The kernel's volume against the section's own by Pappus: a solid that is not what the section
// says is never written.
int refuse_wrong_volume(const StepSolid& solid, const std::vector<OutlineLoop>& loops) {
  double expected = revolved_volume(loops) * run.options.angle / 360;
  double error = std::fabs(solid.volume - expected) / expected;
  if (error <= 1e-6) return EXIT_DONE;
  write_message("### ERROR!  The STEP solid's volume, " + message_number(solid.volume, "%.9g") +
                " mm^3, is not the section's, " + message_number(expected, "%.9g") +
                " mm^3 (OpenCASCADE made another solid): nothing is written\n");
  return EXIT_BAD_INPUT;
}

void write_step_stats(const StepSolid& solid) {
  write_message("volume = " + message_number(solid.volume, "%.9g") +
                "\nsolids = " + std::to_string(solid.solids) +
                "\nfaces_plane = " + std::to_string(solid.faces_plane) +
                "\nfaces_cylinder = " + std::to_string(solid.faces_cylinder) +
                "\nfaces_cone = " + std::to_string(solid.faces_cone) +
                "\nfaces_other = " + std::to_string(solid.faces_other) + "\n");
}

// OpenCASCADE takes points closer than 1e-7 mm for one, and its numbers lose that step beyond
// 1e9 mm: a piece whose edges it would fold, or that it would place by less, is refused.
constexpr double STEP_SHORTEST_EDGE = 1e-5;
constexpr double STEP_LARGEST = 1e9;

int refuse_step_size(const std::vector<OutlineLoop>& loops) {
  double shortest = std::numeric_limits<double>::infinity();
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      const OutlinePoint& a = loop[i];
      const OutlinePoint& b = loop[(i + 1) % loop.size()];
      shortest = std::min(shortest, std::hypot(b.x - a.x, b.y - a.y));
    }
  }
  double largest = largest_coordinate(loops);
  if (shortest >= STEP_SHORTEST_EDGE && largest <= STEP_LARGEST) return EXIT_DONE;
  write_message(largest > STEP_LARGEST
                    ? "### ERROR!  The piece is too large for STEP: its largest coordinate is " +
                          message_number(largest) + " mm, and OpenCASCADE's reach is 1e9 mm\n"
                    : "### ERROR!  The piece is too small for STEP: its shortest edge is " +
                          message_number(shortest) +
                          " mm, and OpenCASCADE joins points closer than 1e-7 mm (edges from "
                          "1e-5 mm are written): use a larger --scale\n");
  return EXIT_BAD_INPUT;
}

// The loops in millimetres, Z up, as 3MF stands the piece.
int write_step(std::vector<OutlineLoop>& loops, double up, double pivot) {
  warn_unused_for_step();
  scale_loops(loops, run.options.scale);
  stand_solid_upright(loops, up, pivot * run.options.scale);
  if (int status = refuse_step_obstacle(loops); status != EXIT_DONE) return status;
  std::vector<OutlineLoop> joined = straight_runs_joined(loops);
  std::vector<OutlineLoop>().swap(loops);
  if (int status = refuse_step_size(joined); status != EXIT_DONE) return status;
  StepSolid solid = make_step_solid(joined, run.options.angle);
  int status = refuse_step_failure(solid);
  if (status == EXIT_DONE) status = refuse_wrong_volume(solid, joined);
  if (status == EXIT_DONE) status = write_text(std::string_view(solid.text, solid.size));
  if (status == EXIT_DONE && run.options.stats) {
    write_step_stats(solid);
    double density = run.options.density;
    write_message(figures_text(piece_figures(joined, density), 1, density > 0));
  }
  free_step_solid(solid);
  return status;
}

// --stats measures what is written as a mesh or a solid; --density weighs it there or on a page.
void warn_figures_unused(MeshFormat format) {
  const Options& o = run.options;
  if (o.stats && !o.section_format.empty())
    write_message("### Warning: --stats measures meshes and STEP solids; it is not used for -f " +
                  o.section_format + "\n");
  bool weighed = o.section_format.empty() && (o.stats || (format == MeshFormat::HTML && !o.step));
  if (o.density > 0 && !weighed)
    write_message(
        "### Warning: --density weighs the piece for --stats and on a page; it is not used "
        "here\n");
}

// Only GLB (and a page, with its GLB) carries a color.
void warn_color_unused(MeshFormat format) {
  const Options& o = run.options;
  bool colored = format == MeshFormat::GLB || format == MeshFormat::HTML;
  if (!o.color_given || (colored && o.section_format.empty() && !o.step)) return;
  std::string name = o.step                           ? "STEP solid"
                     : o.section_format == "svg"      ? "SVG drawing"
                     : o.section_format == "pov"      ? "POV-Ray object"
                     : o.section_format == "template" ? "template"
                     : o.section_format == "stations" ? "station table"
                                                      : format_name(format);
  write_message("### Warning: -c colors a GLB and a page only; the " + name +
                " is written without color\n");
}

void warn_axis_unused(MeshFormat format) {
  if (format != MeshFormat::HTML || !run.options.axis_given ||
      !run.options.section_format.empty() || run.options.step)
    return;
  write_message("### Warning: --axis has no effect on a page, which shows the piece upright\n");
}

int make_mesh(MeshFormat format) {
  warn_color_unused(format);
  warn_layout_unused();
  warn_axis_unused(format);
  warn_figures_unused(format);
  double up = upward();
  double pivot = run.drawing ? 0 : run.points.front().x;
  std::vector<OutlineLoop> loops;
  if (int status = section_loops(loops); status != EXIT_DONE) return status;
  if (run.options.height > 0) {
    if (int status = scale_to_height(loops); status != EXIT_DONE) return status;
  }
  // Made larger by what the clay loses, the piece shrinks to its drawn (or --height) size.
  run.options.scale /= 1 - run.options.shrink / 100;
  if (run.options.step) return write_step(loops, up, pivot);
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
  PieceFigures figures;
  if (run.options.stats || format == MeshFormat::HTML) figures = figures_in_mm(loops, format, up);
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
  int status = write_plan(format, plan, figures);
  if (status == EXIT_DONE && run.options.stats) {
    write_message(stats_text(measure_mesh(plan)) +
                  figures_text(figures, file_unit(format), run.options.density > 0));
  }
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
  status = run.options.step ? refuse_without_step() : refuse_binary_on_terminal(format);
  if (status == EXIT_DONE && !run.options.step) status = refuse_unseekable(format);
  if (status == EXIT_DONE && !run.options.step) status = refuse_page_unbuilt(format);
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
