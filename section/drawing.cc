#include "section/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <polyclipping/clipper.hpp>
#include <unordered_map>

#include "common/messages.h"
#include "section/clip.h"
#include "section/flatten.h"
#include "section/gzip.h"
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

std::string g_text(double value) { return message_number(value + 0.0); }  // never "-0"

// A position in messages: millimetres from x = 0 of the drawing's user space, as %g writes it.
std::string x_text(double page_x, const Drawing& drawing) {
  return g_text(page_x - drawing.user_origin_x);
}

std::string line_note(const Shape& shape) {
  return shape.line > 0 ? " (line " + std::to_string(shape.line) + ")" : "";
}

// "one without id" names a shape among others; alone, it is "the center line without id".
std::string place_of(std::string_view name, const Shape& shape, double page_x,
                     const Drawing& drawing) {
  return std::string(name) + " at x = " + x_text(page_x, drawing) + " mm" + line_note(shape);
}

// Calls `f` with each end of the shape's segments on the page; false when a segment is curved.
template <typename F>
bool each_end(const Shape& shape, F f) {
  for (const auto& subpath : shape.subpaths)
    for (const Segment& s : subpath) {
      if (s.kind != SegmentKind::LINE) return false;
      f(transformed(shape.matrix, s.p[0]));
      f(transformed(shape.matrix, s.p[1]));
    }
  return true;
}

// ---- Exact collinearity ----------------------------------------------------------------------
// Whether a thin shape encloses area cannot be told with a tolerance: a rod 1e-9 wide and 1e6
// long is as straight, relatively, as a line drawn with rounded coordinates. In exact arithmetic
// it can, with each value an unevaluated sum of doubles (Shewchuk's expansions).

// Up to 16 doubles, none overlapping another, in increasing magnitude, zeros left out: their sum
// is the value, exactly, and it is 0 only when there are none.
struct Expansion {
  std::array<double, 16> parts{};
  size_t count = 0;
};

// a + b as the rounded sum and its rounding error, exactly (Knuth's two-sum).
void two_sum(double a, double b, double& sum, double& error) {
  sum = a + b;
  double b_part = sum - a;
  double a_part = sum - b_part;
  error = (a - a_part) + (b - b_part);
}

// Shewchuk's Grow-Expansion.
void grow(Expansion& e, double b) {
  Expansion grown;
  double q = b;
  for (size_t i = 0; i < e.count; ++i) {
    double sum = 0, error = 0;
    two_sum(q, e.parts[i], sum, error);
    if (error != 0) grown.parts[grown.count++] = error;
    q = sum;
  }
  if (q != 0) grown.parts[grown.count++] = q;
  e = grown;
}

// Adds (a1 + a0) (b1 + b0) times `sign`: each product as its rounded value and the error fma
// finds.
void add_product(Expansion& e, double a1, double a0, double b1, double b0, double sign) {
  for (double a : {a1, a0})
    for (double b : {b1, b0}) {
      double product = a * b;
      grow(e, sign * product);
      grow(e, sign * std::fma(a, b, -product));
    }
}

// Whether p lies on the line through a and b, exactly: (b - a) x (p - a) is 0.
bool on_line(PagePoint a, PagePoint b, PagePoint p) {
  double bx = 0, bx0 = 0, by = 0, by0 = 0, px = 0, px0 = 0, py = 0, py0 = 0;
  two_sum(b.x, -a.x, bx, bx0);
  two_sum(b.y, -a.y, by, by0);
  two_sum(p.x, -a.x, px, px0);
  two_sum(p.y, -a.y, py, py0);
  Expansion cross;
  add_product(cross, bx, bx0, py, py0, 1);
  add_product(cross, by, by0, px, px0, -1);
  return cross.count == 0;
}

// Whether a subpath of straight segments has its points on one line in the shape's own
// coordinates, where they are as written: a matrix moves no point off a line, though its
// rounding would.
bool encloses_nothing(const std::vector<Segment>& subpath) {
  if (subpath.empty()) return true;
  PagePoint a = subpath.front().p[0], b = a;
  for (const Segment& s : subpath)
    for (PagePoint p : {s.p[0], s.p[1]})
      if (p.x != a.x || p.y != a.y) b = p;
  for (const Segment& s : subpath)
    for (PagePoint p : {s.p[0], s.p[1]})
      if (!on_line(a, b, p)) return false;
  return true;
}

// The two points of a shape farthest apart, when every point of it lies on the straight line
// through them (within rounding) and no subpath of it encloses area (exactly): the shape is drawn
// as a line, in one piece or several, not as a thin shape.
bool straight_line(const Shape& shape, PagePoint& a, PagePoint& b) {
  auto farthest_from = [&](PagePoint from) {
    PagePoint far = from;
    double most = 0;
    each_end(shape, [&](PagePoint p) {
      double d = (p.x - from.x) * (p.x - from.x) + (p.y - from.y) * (p.y - from.y);
      if (d > most) {
        most = d;
        far = p;
      }
    });
    return far;
  };
  bool any = false;
  bool lines_only = each_end(shape, [&](PagePoint p) {
    if (!any) a = p;
    any = true;
  });
  if (!lines_only || !any) return false;
  a = farthest_from(a);
  b = farthest_from(a);
  double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  bool straight = length2 > 0;
  each_end(shape, [&](PagePoint p) {
    straight = straight && std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) <= 1e-9 * length2;
  });
  return straight && std::all_of(shape.subpaths.begin(), shape.subpaths.end(), encloses_nothing);
}

struct AxisChoice {
  double x = 0;                           // on the page, millimetres
  std::string what;                       // the axis in words
  bool drawn = false;                     // by a center line or a guide
  std::vector<std::string> center_lines;  // where each vertical line is
  std::vector<double> center_xs;          // and its x on the page
  std::vector<std::string> slanted;       // where each other line is
  std::vector<std::string> guides;        // the vertical guides, taken only without a line
  std::vector<bool> lines;                // of each shape: drawn as a line, enclosing nothing
};

void sort_line(const Shape& shape, const Drawing& drawing, AxisChoice& axis) {
  PagePoint a, b;
  axis.lines.push_back(straight_line(shape, a, b));
  if (!axis.lines.back()) return;
  if (std::fabs(b.x - a.x) <= 1e-9 * std::hypot(b.x - a.x, b.y - a.y)) {
    axis.x = (a.x + b.x) / 2;
    axis.center_lines.push_back(place_of(shape.name, shape, axis.x, drawing));
    axis.center_xs.push_back(axis.x);
    std::string_view alone = shape.name;
    if (alone.starts_with("one ")) alone.remove_prefix(4);
    axis.what = "the center line " + place_of(alone, shape, axis.x, drawing);
    return;
  }
  axis.slanted.push_back(shape.name + " from x = " + x_text(std::min(a.x, b.x), drawing) + " to " +
                         x_text(std::max(a.x, b.x), drawing) + " mm" + line_note(shape));
}

// A drawn vertical line is the axis; without one, an editor's vertical guide; without either,
// x = 0 of the user space, which CAD programs put at their origin and Inkscape at the page's
// left edge.
AxisChoice choose_axis(const Drawing& drawing) {
  AxisChoice axis;
  for (const Shape& shape : drawing.shapes) sort_line(shape, drawing, axis);
  if (!axis.center_lines.empty()) {
    axis.drawn = true;
    return axis;
  }
  for (const Guide& guide : drawing.guides)
    axis.guides.push_back("the guide " + guide.name + " at x = " + x_text(guide.x, drawing) +
                          " mm");
  if (!drawing.guides.empty()) {
    axis.x = drawing.guides.back().x;
    axis.what = axis.guides.back();
    axis.drawn = true;
    return axis;
  }
  axis.x = drawing.user_origin_x;
  axis.what = "x = 0 of the drawing, which has no vertical center line";
  return axis;
}

std::string listed(const std::vector<std::string>& items, size_t most) {
  std::string list;
  for (size_t i = 0; i < items.size() && i < most; ++i) list += (i > 0 ? ", " : "") + items[i];
  if (items.size() > most) list += " and " + std::to_string(items.size() - most) + " more";
  return list;
}

// Vertical lines on one x are one center line drawn in pieces (a dash pattern drawn as separate
// lines), as far apart as rounding leaves them.
bool on_one_line(const std::vector<double>& xs) {
  auto [low, high] = std::minmax_element(xs.begin(), xs.end());
  return *high - *low <= 1e-9 * std::max({1.0, std::fabs(*low), std::fabs(*high)});
}

// Why a refusal is needed, or empty: where one vertical line or guide is the axis, two leave it
// unknown.
std::string ambiguous_axis(const AxisChoice& axis) {
  if (axis.center_lines.size() > 1 && !on_one_line(axis.center_xs)) {
    return "it has " + std::to_string(axis.center_lines.size()) +
           " center lines, where one is the axis: " + listed(axis.center_lines, SIZE_MAX);
  }
  if (axis.center_lines.empty() && axis.guides.size() > 1) {
    return "it has no center line and " + std::to_string(axis.guides.size()) +
           " vertical guides, where one is the axis: " + listed(axis.guides, SIZE_MAX);
  }
  return {};
}

void warn(std::string_view name, const std::string& what) {
  write_message("### Warning: " + std::string(name) + ": " + what + "\n");
}

void warn_of_slanted_lines(std::string_view name, const AxisChoice& axis) {
  size_t count = axis.slanted.size();
  if (count == 0) return;
  warn(name, std::to_string(count) +
                 (count > 1 ? " lines that are not vertical and enclose"
                            : " line that is not vertical and encloses") +
                 " no area: ignored (" + listed(axis.slanted, 3) + "); the axis is " + axis.what);
}

// The page moved so that the axis is at x = 0: a distance from the axis is then one rounding of
// the shape's matrix, not the difference of two page positions (a rod of radius 3.3e-6 whose axis
// lay at x = 50 on the page came back 3.30000001e-6).
void put_axis_at_zero(Drawing& drawing, AxisChoice& axis) {
  for (Shape& shape : drawing.shapes) shape.matrix[4] -= axis.x;
  for (Clip& clip : drawing.clips)
    for (Shape& shape : clip.shapes) shape.matrix[4] -= axis.x;
  axis.x = 0;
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
      flatten_segment(s, local, buffer, limit, shape.matrix);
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

// Shapes may lie on both sides of the axis, as they aren't folded yet, hence the absolute value.
double largest_radius(const std::vector<FlatShape>& shapes, double axis) {
  double r = 0;
  for (const FlatShape& s : shapes)
    for (const auto& ring : s.rings)
      for (OutlinePoint p : ring) r = std::max(r, std::fabs(p.x - axis));
  return r;
}

// The farthest a shape reaches from the axis, coarsely: the control points too, as a curve lies
// within their hull.
double coarse_extent(const Drawing& drawing, double axis) {
  double extent = 0;
  for (const Shape& shape : drawing.shapes)
    for (const auto& subpath : shape.subpaths)
      for (const Segment& s : subpath)
        for (PagePoint p : {s.p[0], s.p[1], s.p[2], s.p[3], s.center}) {
          PagePoint q = transformed(shape.matrix, p);
          extent = std::max(extent, std::fabs(q.x - axis) + std::fabs(q.y) +
                                        std::max(s.rx, s.ry) * largest_stretch(shape.matrix));
        }
  return extent;
}

enum class Flattening { DONE, TOO_MANY_POINTS, CLIP_FAILED };

// Each shape cut to its clip paths, which are flattened at the same tolerance.
Flattening cut_to_clips(const Drawing& drawing, double absolute, std::vector<FlatShape>& flat,
                        size_t& points) {
  std::vector<std::vector<FlatShape>> clips(drawing.clips.size());
  for (size_t c = 0; c < clips.size(); ++c)
    for (const Shape& shape : drawing.clips[c].shapes)
      if (!flatten_shape(shape, absolute, clips[c].emplace_back(), points))
        return Flattening::TOO_MANY_POINTS;
  for (size_t i = 0; i < flat.size(); ++i)
    if (!drawing.shapes[i].clips.empty() && !clip_shape(flat[i], drawing.shapes[i].clips, clips))
      return Flattening::CLIP_FAILED;
  return Flattening::DONE;
}

// A first, coarse flattening finds the largest radius, which sets the curves' tolerance: the
// distance in millimetres is left in `absolute`.
Flattening flatten_drawing(const Drawing& drawing, double tolerance, double axis,
                           std::vector<FlatShape>& flat, double& absolute) {
  flat.assign(drawing.shapes.size(), FlatShape{});
  absolute = coarse_extent(drawing, axis) * 1e-3;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) absolute = tolerance * largest_radius(flat, axis);
    if (pass == 1 && !(absolute > 0)) break;
    size_t points = 0;
    for (size_t i = 0; i < drawing.shapes.size(); ++i) {
      flat[i] = FlatShape{};
      if (!flatten_shape(drawing.shapes[i], absolute, flat[i], points))
        return Flattening::TOO_MANY_POINTS;
    }
    if (Flattening f = cut_to_clips(drawing, absolute, flat, points); f != Flattening::DONE)
      return f;
  }
  return Flattening::DONE;
}

// An edge meant to lie on the axis comes out of an editor's boolean operations a hair off it
// (Inkscape's union moved one to 50.000049): within the curves' tolerance it is on the axis, so
// that no bore thinner than the tolerance is ever made.
void snap_to_axis(std::vector<FlatShape>& flat, double axis, double distance) {
  for (FlatShape& shape : flat)
    for (auto& ring : shape.rings)
      for (OutlinePoint& p : ring)
        if (std::fabs(p.x - axis) <= distance) p.x = axis;
}

// Without a center line, a section that does not reach x = 0 is most likely drawn away from the
// origin the user thought of; the bore it leaves is named with the way to set the axis.
// The section's extent leaves out the lines, which enclose nothing (a dimension line, say).
void warn_of_gap(std::string_view name, const std::vector<FlatShape>& flat, const AxisChoice& axis,
                 const std::vector<OutlineLoop>& loops) {
  double bore = INFINITY, left = INFINITY, right = -INFINITY;
  for (const OutlineLoop& loop : loops)
    for (OutlinePoint p : loop) bore = std::min(bore, p.y);
  if (!(bore > 0)) return;
  for (size_t i = 0; i < flat.size(); ++i) {
    if (axis.lines[i]) continue;
    for (const auto& ring : flat[i].rings)
      for (OutlinePoint p : ring) {
        left = std::min(left, p.x - axis.x);
        right = std::max(right, p.x - axis.x);
      }
  }
  warn(name, "no center line: the section lies from x = " + g_text(left) + " to " + g_text(right) +
                 " mm and is revolved about x = 0, which leaves a bore of radius " + g_text(bore) +
                 "; draw a vertical center line to set the axis");
}

struct Box {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void add(const FlatShape& shape) {
    for (const auto& ring : shape.rings)
      for (OutlinePoint p : ring) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
      }
  }
  bool holds(const Box& b) const {
    return left <= b.left && right >= b.right && top <= b.top && bottom >= b.bottom;
  }
};

// An outline (a shape painted by its stroke alone) counts by its area, as people draw sections;
// one drawn around all the rest, a page frame most likely, is named. Its box must hold the others'
// before Clipper is asked.
void warn_of_frames(std::string_view name, const Drawing& drawing,
                    const std::vector<FlatShape>& flat, const AxisChoice& axis) {
  for (size_t i = 0; i < flat.size(); ++i) {
    if (!drawing.shapes[i].unfilled || axis.lines[i]) continue;
    Box outer, rest;
    outer.add(flat[i]);
    std::vector<const FlatShape*> others;
    for (size_t j = 0; j < flat.size(); ++j) {
      if (j == i || axis.lines[j] || flat[j].rings.empty()) continue;
      others.push_back(&flat[j]);
      rest.add(flat[j]);
    }
    if (others.empty() || !outer.holds(rest) || !encloses(flat[i], others)) continue;
    const Shape& s = drawing.shapes[i];
    std::string shape = s.element + (s.name.starts_with("'") ? " " + s.name : line_note(s));
    warn(name,
         "the unfilled " + shape + " encloses every other shape: revolved as part of the piece");
  }
}

int fail(std::string_view name, std::string_view what) {
  write_message("### ERROR!  Cannot read the drawing " + std::string(name) + ": " +
                std::string(what) + "\n");
  return EXIT_BAD_INPUT;
}

}  // namespace

bool looks_like_drawing(std::string_view name, std::string_view start) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.ends_with(".svg") || lower.ends_with(".svgz")) return true;
  if (start.starts_with("\x1f\x8b")) return true;  // gzip: only drawings are compressed
  size_t i = skip_blanks(start, 0);
  if (start.substr(i, 3) == "\xEF\xBB\xBF") i = skip_blanks(start, i + 3);
  return i < start.size() && start[i] == '<';
}

int read_drawing(std::string text, std::string_view name, double tolerance,
                 std::vector<OutlineLoop>& loops) {
  std::string error;
  bool inflated = false;
  if (!gunzip_drawing(text, inflated, error)) return fail(name, error);
  if (!expand_entities(text, error)) return fail(name, error);
  Drawing drawing;
  if (!parse_svg(text, drawing, error)) return fail(name, error);
  for (const std::string& warning : drawing.warnings) warn(name, warning);
  AxisChoice axis = choose_axis(drawing);
  std::string ambiguous = ambiguous_axis(axis);
  if (!ambiguous.empty()) return fail(name, ambiguous);
  warn_of_slanted_lines(name, axis);
  put_axis_at_zero(drawing, axis);
  std::vector<FlatShape> flat;
  double absolute = 0;
  Flattening flattened = flatten_drawing(drawing, tolerance, axis.x, flat, absolute);
  if (flattened == Flattening::TOO_MANY_POINTS)
    return fail(name, "its curves take more than 10000000 points at this tolerance");
  if (flattened == Flattening::CLIP_FAILED)
    return fail(name, "cutting its shapes to their clip paths failed");
  snap_to_axis(flat, axis.x, absolute);
  warn_of_frames(name, drawing, flat, axis);
  drawing = Drawing{};
  SectionStatus status = section_of(flat, axis.x, loops, absolute / 2);
  if (status == SectionStatus::NOTHING) {
    write_message("### ERROR!  The drawing " + std::string(name) +
                  " encloses no area: nothing to revolve\n");
    return EXIT_BAD_INPUT;
  }
  if (status == SectionStatus::FAILED) return fail(name, "the union of its shapes failed");
  if (!axis.drawn) warn_of_gap(name, flat, axis, loops);
  return EXIT_DONE;
}
