/*
 * Cuts flattened shapes to clip regions and tests whether one fill covers others, both by polygon
 * operations on integer coordinates. Each operation picks one power-of-two scale for all the
 * shapes taking part, since paths on different grids could not be compared. Each shape is rounded
 * onto that grid and resolved by its own fill rule, and the resulting fills are then combined
 * under the nonzero rule. Cutting scales the result back to millimetres, while the covering test
 * looks only at the area left over.
 */
#include "section/clip.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <polyclipping/clipper.hpp>

#include "section/clipper_paths.h"

namespace {

using ClipperLib::Clipper;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Clipper's Execute says false for no edges at all, and where it caught what its work threw:
// with the coordinates on the grid, that is memory running out, told as such.
void execute(Clipper& clipper, bool added, ClipperLib::ClipType how, Paths& out,
             ClipperLib::PolyFillType a, ClipperLib::PolyFillType b) {
  if (!clipper.Execute(how, out, a, b) && added) throw std::bad_alloc();
}

// Coordinates on a grid of 2^-exponent millimetres, the largest below 2^GRID_BITS.
int grid_exponent(const std::vector<const FlatShape*>& shapes) {
  double largest = 0;
  for (const FlatShape* s : shapes)
    for (const auto& ring : s->rings)
      for (OutlinePoint p : ring) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
  int binary_exponent = 0;
  // frexp gives the exponent e with largest < 2^e: for 100 it is 7, so the grid exponent is 43 and
  // 100 * 2^43 stays below 2^50. Zero, which has no magnitude to scale by, is treated as 1.
  std::frexp(largest > 0 && std::isfinite(largest) ? largest : 1, &binary_exponent);
  return GRID_BITS - binary_exponent;
}

Paths fill_of(const FlatShape& shape, int exponent) {
  Paths rings;
  for (const auto& ring : shape.rings) {
    Path path;
    for (OutlinePoint p : ring)
      push_distinct(path, IntPoint(std::llround(std::ldexp(p.x, exponent)),
                                   std::llround(std::ldexp(p.y, exponent))));
    // Fewer than three points left after rounding enclose nothing.
    if (path.size() >= 3) rings.push_back(std::move(path));
  }
  Clipper clipper;
  bool added = clipper.AddPaths(rings, ClipperLib::ptSubject, true);
  Paths out;
  auto rule = shape.evenodd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  execute(clipper, added, ClipperLib::ctUnion, out, rule, rule);
  return out;
}

// Clipper's output turns its outer loops one way and its holes the other, so that fills added
// together unite under the nonzero rule.
Paths united(const std::vector<const FlatShape*>& shapes, int exponent) {
  Clipper clipper;
  bool added = false;
  // AddPaths stands left of the ||, so it runs for every shape; the other way round, shapes after
  // the first one added would be skipped.
  for (const FlatShape* s : shapes)
    added = clipper.AddPaths(fill_of(*s, exponent), ClipperLib::ptSubject, true) || added;
  Paths out;
  execute(clipper, added, ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

Paths combined(const Paths& a, const Paths& b, ClipperLib::ClipType how) {
  Clipper clipper;
  bool added = clipper.AddPaths(a, ClipperLib::ptSubject, true);
  added = clipper.AddPaths(b, ClipperLib::ptClip, true) || added;
  Paths out;
  execute(clipper, added, how, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

void cut_to(FlatShape& shape, const std::vector<size_t>& which,
            const std::vector<std::vector<FlatShape>>& clips) {
  std::vector<const FlatShape*> all{&shape};
  for (size_t c : which)
    for (const FlatShape& s : clips[c]) all.push_back(&s);
  int exponent = grid_exponent(all);
  Paths kept = fill_of(shape, exponent);
  // The clips are intersected one after another, so only what lies in all of them stays; a clip
  // without shapes leaves nothing.
  for (size_t c : which) {
    std::vector<const FlatShape*> region;
    for (const FlatShape& s : clips[c]) region.push_back(&s);
    kept = combined(kept, united(region, exponent), ClipperLib::ctIntersection);
  }
  // The shape is first changed here, after the last Clipper call, so a clipperException leaves it
  // as it was.
  shape.evenodd = false;
  shape.rings.clear();
  for (const Path& path : kept) {
    std::vector<OutlinePoint> ring;
    ring.reserve(path.size());
    for (const IntPoint& p : path)
      ring.push_back(OutlinePoint{std::ldexp(static_cast<double>(p.X), -exponent),
                                  std::ldexp(static_cast<double>(p.Y), -exponent)});
    shape.rings.push_back(std::move(ring));
  }
}

bool covers(const FlatShape& outer, const std::vector<const FlatShape*>& others) {
  std::vector<const FlatShape*> all = others;
  all.push_back(&outer);
  int exponent = grid_exponent(all);
  Paths rest =
      combined(united(others, exponent), fill_of(outer, exponent), ClipperLib::ctDifference);
  // No tolerance applies: a single leftover loop with area means not covered. With no others,
  // nothing is left over and the answer is true.
  return std::all_of(rest.begin(), rest.end(),
                     [](const Path& p) { return ClipperLib::Area(p) == 0; });
}

}  // namespace

bool clip_shape(FlatShape& shape, const std::vector<size_t>& which,
                const std::vector<std::vector<FlatShape>>& clips) {
  try {
    cut_to(shape, which, clips);
    return true;
  } catch (const ClipperLib::clipperException&) {
  }
  return false;
}

bool encloses(const FlatShape& outer, const std::vector<const FlatShape*>& others) {
  try {
    return covers(outer, others);
  } catch (const ClipperLib::clipperException&) {
  }
  return false;
}
