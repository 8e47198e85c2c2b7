/*
 * Computes the section in integers with Clipper. Each shape is rounded to a power-of-two grid and
 * filled by its own rule, once as drawn and once mirrored about the axis, and these fills are
 * united. The union is then cut down to the right half, split where loops touch, and scaled back.
 * One exponent serves both directions of the scaling, so it must stay the same throughout.
 */
#include "section/loops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <polyclipping/clipper.hpp>

#include "section/clipper_paths.h"

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// With the axis at 10 and exponent 3, the point (12.5, 4) becomes radius 20 and height -32, or
// radius -20 when mirrored. The y is negated because SVG's runs downward.
Paths filled(const FlatShape& shape, double axis, int exponent, bool mirror) {
  Paths rings;
  for (const auto& ring : shape.rings) {
    Path path;
    for (OutlinePoint p : ring) {
      double r = std::ldexp(p.x - axis, exponent) * (mirror ? -1 : 1);
      double h = std::ldexp(-p.y, exponent);
      push_distinct(path, IntPoint(std::llround(r), std::llround(h)));
    }
    // Rings of fewer than three distinct points enclose nothing; a center line's ring ends here.
    if (path.size() >= 3) rings.push_back(std::move(path));
  }
  ClipperLib::Clipper clipper;
  clipper.AddPaths(rings, ClipperLib::ptSubject, true);
  Paths out;
  auto rule = shape.evenodd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  clipper.Execute(ClipperLib::ctUnion, out, rule, rule);
  return out;
}

// For a largest coordinate of 100, frexp gives 7 and the exponent is 43, which puts it just under
// 2^50. The cap keeps one grid step a normal double, so that scaling back is exact. The smallest
// int marks a drawing with no extent or an infinite one.
int grid_exponent(const std::vector<FlatShape>& shapes, double axis) {
  double largest = 0;
  for (const FlatShape& s : shapes)
    for (const auto& ring : s.rings)
      for (OutlinePoint p : ring)
        largest = std::max({largest, std::fabs(p.x - axis), std::fabs(p.y)});
  if (!(largest > 0) || !std::isfinite(largest)) return std::numeric_limits<int>::min();
  int binary_exponent = 0;
  std::frexp(largest, &binary_exponent);
  return std::min(GRID_BITS - binary_exponent, -std::numeric_limits<double>::min_exponent);
}

}  // namespace

SectionStatus section_of(const std::vector<FlatShape>& shapes, double axis,
                         std::vector<OutlineLoop>& loops) {
  loops.clear();
  int exponent = grid_exponent(shapes, axis);
  if (exponent == std::numeric_limits<int>::min()) return SectionStatus::NOTHING;
  ClipperLib::Clipper fold;
  bool any_fill = false;
  for (const FlatShape& shape : shapes) {
    for (bool mirror : {false, true}) {
      // Each fill comes back from Clipper with its outer loops turning the same way, the mirror
      // images' too, so that they add to the winding as the originals do.
      Paths fill = filled(shape, axis, exponent, mirror);
      any_fill = any_fill || !fill.empty();
      fold.AddPaths(fill, ClipperLib::ptSubject, true);
    }
  }
  if (!any_fill) return SectionStatus::NOTHING;
  Paths united;
  if (!fold.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
    return SectionStatus::FAILED;
  cInt top = 0, bottom = 0, right = 0;
  // Heights may all be negative, so `top` and `bottom` must start from the first point, not from
  // 0: with heights from -32 to -8, `top` would otherwise stay 0.
  bool any = false;
  for (const Path& path : united)
    for (const IntPoint& p : path) {
      top = any ? std::max(top, p.Y) : p.Y;
      bottom = any ? std::min(bottom, p.Y) : p.Y;
      right = std::max(right, p.X);
      any = true;
    }
  // The union is symmetric about radius 0, so nothing to the right means nothing at all.
  if (!any || right == 0) return SectionStatus::NOTHING;
  ClipperLib::Clipper half;
  half.AddPaths(united, ClipperLib::ptSubject, true);
  // The rectangle goes one step beyond the union on three sides, so only its edge on the axis
  // cuts.
  Path side{IntPoint(0, bottom - 1), IntPoint(right + 1, bottom - 1), IntPoint(right + 1, top + 1),
            IntPoint(0, top + 1)};
  half.AddPath(side, ClipperLib::ptClip, true);
  Paths section;
  if (!half.Execute(ClipperLib::ctIntersection, section, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero))
    return SectionStatus::FAILED;
  Paths simple;
  // Moving points onto the axis can make two of them coincide, so this comes before the split that
  // looks for repeats.
  for (const Path& path : section) split_at_touches(kept_in_half_plane(path), simple);
  for (const Path& path : simple) {
    if (path.size() < 3 || ClipperLib::Area(path) == 0) continue;
    OutlineLoop loop;
    loop.reserve(path.size());
    // (radius, height) to (height, radius) turns each loop the other way round: read backwards.
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      // A Y of -8 over a bottom of -32 at exponent 3 gives height 3; an X of 20 gives radius 2.5.
      loop.push_back(OutlinePoint{std::ldexp(static_cast<double>(p->Y - bottom), -exponent),
                                  std::ldexp(static_cast<double>(p->X), -exponent)});
    }
    loops.push_back(std::move(loop));
  }
  return loops.empty() ? SectionStatus::NOTHING : SectionStatus::DONE;
}
