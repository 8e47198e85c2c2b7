#include "section/drawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <polyclipping/clipper.hpp>
#include <unordered_map>

#include "common/messages.h"
#include "section/flatten.h"
#include "section/loops.h"
#include "section/shapes.h"

namespace {

// The flattened drawing may hold this many points at most: a fine tolerance on a long curve
// would otherwise take any amount of memory.
constexpr size_t MAX_FLAT_POINTS = 10'000'000;

size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

// ---- Axis and scale -------------------------------------------------------------------------

struct AxisChoice {
  double x = 0;
  std::vector<std::string> names;
};

// A shape that is one straight segment encloses no area: a vertical one is the center line.
bool single_line(const Shape& shape, PagePoint& a, PagePoint& b) {
  if (shape.subpaths.size() != 1 || shape.subpaths[0].size() != 1) return false;
  const Segment& s = shape.subpaths[0][0];
  if (s.kind != SegmentKind::LINE) return false;
  a = transformed(shape.matrix, s.p[0]);
  b = transformed(shape.matrix, s.p[1]);
  return true;
}

AxisChoice choose_axis(const Drawing& drawing, size_t& other_lines) {
  AxisChoice axis;
  for (const Shape& shape : drawing.shapes) {
    PagePoint a, b;
    if (!single_line(shape, a, b)) continue;
    double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length > 0 && std::fabs(b.x - a.x) <= 1e-9 * length) {
      axis.x = (a.x + b.x) / 2;
      axis.names.push_back(shape.name);
    } else {
      ++other_lines;
    }
  }
  return axis;
}

bool flatten_shape(const Shape& shape, double tolerance, FlatShape& flat, size_t& points) {
  double local = tolerance / std::max(largest_stretch(shape.matrix), 1e-300);
  flat.evenodd = shape.evenodd;
  std::vector<PagePoint> buffer;
  for (const auto& subpath : shape.subpaths) {
    if (subpath.empty()) continue;
    buffer.clear();
    buffer.push_back(subpath.front().p[0]);
    for (const Segment& s : subpath) {
      size_t limit = MAX_FLAT_POINTS - points;
      flatten_segment(s, local, buffer, limit);
      if (buffer.size() >= limit) return false;
    }
    points += buffer.size();
    std::vector<OutlinePoint> ring;
    ring.reserve(buffer.size());
    for (PagePoint p : buffer) {
      PagePoint q = transformed(shape.matrix, p);
      ring.push_back(OutlinePoint{q.x, q.y});
    }
    flat.rings.push_back(std::move(ring));
  }
  return true;
}

double largest_radius(const std::vector<FlatShape>& shapes, double axis) {
  double r = 0;
  for (const FlatShape& s : shapes)
    for (const auto& ring : s.rings)
      for (OutlinePoint p : ring) r = std::max(r, std::fabs(p.x - axis));
  return r;
}

int fail(std::string_view name, std::string_view what) {
  write_message("### ERROR!  Cannot read the drawing " + std::string(name) + ": " +
                std::string(what) + "\n");
  return EXIT_BAD_INPUT;
}

}  // namespace

bool looks_like_drawing(std::string_view name, std::string_view start) {
  if (name.size() > 4) {
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".svg") return true;
  }
  size_t i = skip_blanks(start, 0);
  if (start.substr(i, 3) == "\xEF\xBB\xBF") i = skip_blanks(start, i + 3);
  return i < start.size() && start[i] == '<';
}

int read_drawing(std::string text, std::string_view name, double tolerance,
                 std::vector<OutlineLoop>& loops) {
  std::string error;
  if (!expand_entities(text, error)) return fail(name, error);
  Drawing drawing;
  if (!parse_svg(text, drawing, error)) return fail(name, error);
  for (const std::string& warning : drawing.warnings)
    write_message("### Warning: " + std::string(name) + ": " + warning + "\n");
  size_t other_lines = 0;
  AxisChoice axis = choose_axis(drawing, other_lines);
  if (other_lines > 0) {
    write_message("### Warning: " + std::string(name) + ": " + std::to_string(other_lines) +
                  (other_lines > 1 ? " lines that are" : " line that is") +
                  " not vertical and enclose no area: ignored\n");
  }
  if (axis.names.size() > 1) {
    std::string list;
    for (const std::string& n : axis.names) list += (list.empty() ? "" : ", ") + n;
    return fail(name, "it has " + std::to_string(axis.names.size()) +
                          " center lines, where one is the axis: " + list);
  }
  // A first, coarse flattening finds the largest radius, which sets the curves' tolerance.
  double extent = 0;
  for (const Shape& shape : drawing.shapes)
    for (const auto& subpath : shape.subpaths)
      for (const Segment& s : subpath)
        // The control points too: a curve lies within their hull.
        for (PagePoint p : {s.p[0], s.p[1], s.p[2], s.p[3], s.center}) {
          PagePoint q = transformed(shape.matrix, p);
          extent = std::max(extent, std::fabs(q.x - axis.x) + std::fabs(q.y) +
                                        std::max(s.rx, s.ry) * largest_stretch(shape.matrix));
        }
  std::vector<FlatShape> flat(drawing.shapes.size());
  for (int pass = 0; pass < 2; ++pass) {
    double absolute = pass == 0 ? extent * 1e-3 : tolerance * largest_radius(flat, axis.x);
    if (pass == 1 && !(absolute > 0)) break;
    size_t points = 0;
    for (size_t i = 0; i < drawing.shapes.size(); ++i) {
      flat[i] = FlatShape{};
      if (!flatten_shape(drawing.shapes[i], absolute, flat[i], points))
        return fail(name, "its curves take more than 10000000 points at this tolerance");
    }
  }
  drawing = Drawing{};
  SectionStatus status = section_of(flat, axis.x, loops);
  if (status == SectionStatus::NOTHING) {
    write_message("### ERROR!  The drawing " + std::string(name) +
                  " encloses no area: nothing to revolve\n");
    return EXIT_BAD_INPUT;
  }
  if (status == SectionStatus::FAILED) return fail(name, "the union of its shapes failed");
  return EXIT_DONE;
}
