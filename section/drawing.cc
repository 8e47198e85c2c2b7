/*
 * Turns the text of an SVG drawing into the loops of a turned piece's section. read_drawing drives
 * the work: it expands the document's own entities, has the result parsed into shapes, takes the
 * one vertical line as the axis, flattens the curves and hands the polygons to section_of. The
 * order matters, since the parser needs the expanded text and the flattening tolerance depends on
 * the axis. Faults met on the way end in a message and EXIT_BAD_INPUT, while warnings are written
 * and the reading goes on.
 */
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

// ---- Entities -------------------------------------------------------------------------------

struct Entity {
  std::string text;
  bool external = false;
};

size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

// The general entities declared in the internal subset, if the document has one.
std::map<std::string, Entity, std::less<>> declared_entities(std::string_view text) {
  // The transparent comparator lets expand_into look names up by string_view without building a
  // string for each reference.
  std::map<std::string, Entity, std::less<>> entities;
  size_t doctype = text.find("<!DOCTYPE");
  if (doctype == std::string_view::npos) return entities;
  size_t open = text.find('[', doctype), close_tag = text.find('>', doctype);
  // A '[' after the first '>' lies outside the DOCTYPE tag, so the document has no internal
  // subset.
  if (open == std::string_view::npos || open > close_tag) return entities;
  size_t end = text.find("]", open);
  std::string_view subset =
      text.substr(open, end == std::string_view::npos ? text.npos : end - open);
  for (size_t at = subset.find("<!ENTITY"); at != std::string_view::npos;
       at = subset.find("<!ENTITY", at + 8)) {
    size_t i = skip_blanks(subset, at + 8);
    if (i < subset.size() && subset[i] == '%') continue;  // parameter entities are never used
    size_t name_end = i;
    while (name_end < subset.size() && subset[name_end] != ' ' && subset[name_end] != '\t' &&
           subset[name_end] != '\n' && subset[name_end] != '\r')
      ++name_end;
    std::string name(subset.substr(i, name_end - i));
    i = skip_blanks(subset, name_end);
    Entity entity;
    if (i < subset.size() && (subset[i] == '"' || subset[i] == '\'')) {
      size_t quote_end = subset.find(subset[i], i + 1);
      // Without its closing quote a value has no end, so the scan stops and keeps the entities
      // found so far.
      if (quote_end == std::string_view::npos) break;
      entity.text = std::string(subset.substr(i + 1, quote_end - i - 1));
    } else {
      entity.external = true;  // SYSTEM or PUBLIC
    }
    // emplace leaves an existing entry alone, so the first declaration of a name is the one that
    // counts, as XML has it.
    entities.emplace(std::move(name), std::move(entity));
  }
  return entities;
}

// What all levels of expand_into share: the map is only referred to and must outlive this, and
// `error` is set by whichever level fails.
struct Expansion {
  const std::map<std::string, Entity, std::less<>>& entities;
  size_t limit = 0;  // the expanded text's largest size
  std::string error;
};

// Every byte is counted as it is written, so that a file of nested entities ends as soon as it
// passes the bound, in time and memory that the bound sets.
bool expand_into(std::string_view text, Expansion& e, int depth, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The size is that of the whole output, not of one entity's text, so nested calls draw on the
    // same allowance.
    if (out.size() > e.limit) {
      e.error = "its entities expand to more than 1 MB of text";
      return false;
    }
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    size_t semicolon = text.find(';', i);
    std::string_view name = semicolon == std::string_view::npos
                                ? std::string_view()
                                : text.substr(i + 1, semicolon - i - 1);
    auto entity = e.entities.find(name);
    if (name.empty() || entity == e.entities.end()) {
      // Only the '&' is written here and the rest of the reference follows as plain text, so
      // "&amp;", unless declared, reaches the XML reader unchanged. A '&' with no ';' after it
      // takes the same way.
      out.push_back('&');
      continue;
    }
    if (entity->second.external) {
      e.error = "the external entity '" + std::string(name) + "' is never loaded";
      return false;
    }
    // Nesting depth stands in for a search for cycles: an entity that leads back to itself gets
    // here after 32 levels, and so does an honest chain that deep.
    if (depth >= 32) {
      e.error = "the entity '" + std::string(name) + "' refers to itself";
      return false;
    }
    if (!expand_into(entity->second.text, e, depth + 1, out)) return false;
    // The loop's own increment then steps past the semicolon.
    i = semicolon;
  }
  return true;
}

// ---- Axis and scale -------------------------------------------------------------------------

struct AxisChoice {
  // Stays 0 when the drawing has no vertical line, which makes the page's x = 0 the axis.
  double x = 0;
  std::vector<std::string> names;
};

// A shape that is one straight segment encloses no area: a vertical one is the center line.
bool single_line(const Shape& shape, PagePoint& a, PagePoint& b) {
  if (shape.subpaths.size() != 1 || shape.subpaths[0].size() != 1) return false;
  const Segment& s = shape.subpaths[0][0];
  if (s.kind != SegmentKind::LINE) return false;
  // The ends are compared on the page, after the matrix, because a rotation may make a line
  // vertical or tilt one that was.
  a = transformed(shape.matrix, s.p[0]);
  b = transformed(shape.matrix, s.p[1]);
  return true;
}

// Collects each vertical line's name rather than stopping at the first, so that the caller can
// refuse a drawing with several and list them. Other single lines, those of no length included,
// are counted in `other_lines`.
AxisChoice choose_axis(const Drawing& drawing, size_t& other_lines) {
  AxisChoice axis;
  for (const Shape& shape : drawing.shapes) {
    PagePoint a, b;
    if (!single_line(shape, a, b)) continue;
    double length = std::hypot(b.x - a.x, b.y - a.y);
    // The allowed lean grows with the line: one 100 long may be off by 1e-7 between its ends,
    // which covers rounding in the matrix but not a line drawn aslant.
    if (length > 0 && std::fabs(b.x - a.x) <= 1e-9 * length) {
      axis.x = (a.x + b.x) / 2;
      axis.names.push_back(shape.name);
    } else {
      ++other_lines;
    }
  }
  return axis;
}

// Appends one ring for each subpath that isn't empty. `points` runs on across the shapes of a
// pass; false means the common bound is reached.
bool flatten_shape(const Shape& shape, double tolerance, FlatShape& flat, size_t& points) {
  // Flattening happens in the shape's own coordinates, so the page tolerance is divided by the
  // matrix's stretch: 0.01 on the page under a scale of 2 becomes 0.005. The floor of 1e-300
  // avoids dividing by zero when the matrix flattens everything to a point.
  double local = tolerance / std::max(largest_stretch(shape.matrix), 1e-300);
  flat.evenodd = shape.evenodd;
  std::vector<PagePoint> buffer;
  for (const auto& subpath : shape.subpaths) {
    if (subpath.empty()) continue;
    buffer.clear();
    buffer.push_back(subpath.front().p[0]);
    for (const Segment& s : subpath) {
      // This cannot wrap below zero: a subpath is added to `points` only after its buffer stayed
      // under what was left.
      size_t limit = MAX_FLAT_POINTS - points;
      flatten_segment(s, local, buffer, limit);
      // At the limit flatten_segment stops splitting, so a full buffer may hold a curve coarser
      // than asked for and is refused.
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

int fail(std::string_view name, std::string_view what) {
  write_message("### ERROR!  Cannot read the drawing " + std::string(name) + ": " +
                std::string(what) + "\n");
  return EXIT_BAD_INPUT;
}

}  // namespace

bool looks_like_drawing(std::string_view name, std::string_view start) {
  if (name.size() > 4) {
    std::string extension(name.substr(name.size() - 4));
    // The cast to unsigned char matters: std::tolower is undefined for a negative char other than
    // EOF.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".svg") return true;
  }
  size_t i = skip_blanks(start, 0);
  // A UTF-8 byte order mark is stepped over, with any blanks after it, before the '<' is looked
  // for.
  if (start.substr(i, 3) == "\xEF\xBB\xBF") i = skip_blanks(start, i + 3);
  return i < start.size() && start[i] == '<';
}

// `text` is replaced only on success; on failure it is left as it was.
bool expand_entities(std::string& text, std::string& error) {
  auto entities = declared_entities(text);
  if (entities.empty()) return true;
  // The input's own length is part of the limit, so a long file isn't refused for its size alone.
  Expansion e{entities, text.size() + MAX_ENTITY_BYTES, {}};
  std::string out;
  out.reserve(text.size());
  // The declarations stay as they are: the XML reader skips the DTD.
  size_t subset_end = text.find("]>");
  size_t body = subset_end == std::string::npos ? 0 : subset_end + 2;
  out.append(text, 0, body);
  if (!expand_into(std::string_view(text).substr(body), e, 0, out)) {
    error = e.error;
    return false;
  }
  text = std::move(out);
  return true;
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
  // With two center lines nothing tells which is the axis, so the drawing is refused and not
  // guessed at.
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
    // The first pass allows a thousandth of the extent. The second allows the asked fraction of
    // the radius just measured: a tolerance of 1e-4 on a radius of 50 gives 0.005.
    double absolute = pass == 0 ? extent * 1e-3 : tolerance * largest_radius(flat, axis.x);
    // With no radius to scale by, the coarse polygons stand and section_of decides.
    if (pass == 1 && !(absolute > 0)) break;
    size_t points = 0;
    for (size_t i = 0; i < drawing.shapes.size(); ++i) {
      // flatten_shape appends, so without this the second pass would add its rings to those of the
      // first.
      flat[i] = FlatShape{};
      if (!flatten_shape(drawing.shapes[i], absolute, flat[i], points))
        return fail(name, "its curves take more than 10000000 points at this tolerance");
    }
  }
  // The polygons hold all that is still needed, so the shapes are let go before the union takes
  // its own memory.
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
