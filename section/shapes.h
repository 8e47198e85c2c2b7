#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// A drawing's shapes as its source gives them, before flattening: each segment in the shape's own
// coordinates, with the matrix that takes them to the page (millimetres, y down).

struct PagePoint {
  double x = 0;
  double y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f, stored as {a, b, c, d, e, f}.
using Matrix = std::array<double, 6>;

enum class SegmentKind { LINE, QUADRATIC, CUBIC, ARC };

// LINE: p[0] to p[1]; QUADRATIC and CUBIC: their control points in order, p[0] the start; ARC:
// p[0] to p[1] on the ellipse about `center` with radii rx, ry turned by `rotation` (radians),
// from angle `start` through `sweep` (signed) radians.
struct Segment {
  SegmentKind kind = SegmentKind::LINE;
  PagePoint p[4];
  PagePoint center;
  double rx = 0, ry = 0, rotation = 0, start = 0, sweep = 0;
};

// One filled shape: its subpaths, each closed as filling closes it.
struct Shape {
  Matrix matrix{1, 0, 0, 1, 0, 0};
  bool evenodd = false;
  std::vector<std::vector<Segment>> subpaths;
  std::string name;           // for messages: its element and id
  size_t line = 0;            // of its element in the file, from 1; 0 where unknown
  std::string element;        // its element's name, for messages
  bool unfilled = false;      // painted by its stroke alone: an outline, counted by its area
  std::vector<size_t> clips;  // the Drawing's clips it is cut to, each
};

// A clip path as it applies to the shapes that refer to it: the union of its shapes, each
// filled by its clip rule, placed on the page.
struct Clip {
  std::vector<Shape> shapes;
};

// A vertical guide line an editor keeps beside the drawing (Inkscape's sodipodi:guide).
struct Guide {
  double x = 0;      // on the page, millimetres
  std::string name;  // for messages: its id, or its place in the file
};

struct Drawing {
  std::vector<Shape> shapes;
  std::vector<std::string> warnings;  // each written once
  // Where x = 0 of the root's user space (after its viewBox) lies on the page, millimetres: the
  // axis when nothing else sets it.
  double user_origin_x = 0;
  std::vector<Guide> guides;  // vertical ones only
  std::vector<Clip> clips;
};

// The most segments a drawing may hold once every <use> is placed.
inline constexpr size_t MAX_DRAWING_SEGMENTS = 10'000'000;

// The largest internal entity text expanded in a drawing, all references together.
inline constexpr size_t MAX_ENTITY_BYTES = 1 << 20;

// Reads an SVG document into shapes (the text is modified in place). False with `error` set to
// "line L, column C: what" when the XML, an attribute's value or a bound fails.
bool parse_svg(std::string& text, Drawing& drawing, std::string& error);

PagePoint transformed(const Matrix& m, PagePoint p);

// The point of an arc segment at angle t (radians), exact up to rounding.
PagePoint arc_point(const Segment& s, double t);
