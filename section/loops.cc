#include "section/loops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <polyclipping/clipper.hpp>
#include <span>

#include "section/clipper_paths.h"

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Up to this many fills are united by one Clipper call; more are split into halves.
constexpr size_t LEAF_FILLS = 32;

// The union's grid: radius and height each scaled by the power of two that fits its largest value
// (a union is unchanged by scaling one axis), so that a thin piece keeps its radius however long
// it is (on one grid for both, a rod of radius 3.3e-6 and length 1000 came back 3.29999966e-6).
// The steps are in millimetres.
struct Grid {
  int r_exponent = 0;
  int h_exponent = 0;
  double r_step = 0;
  double h_step = 0;
};

Grid grid_of(int r_exponent, int h_exponent) {
  return Grid{r_exponent, h_exponent, std::ldexp(1.0, -r_exponent), std::ldexp(1.0, -h_exponent)};
}

// In millimetres, as the tolerance is: the grid's steps differ between the axes.
double distance_to_chord(const IntPoint& p, const IntPoint& a, const IntPoint& b,
                         const Grid& grid) {
  double dx = static_cast<double>(b.X - a.X) * grid.r_step;
  double dy = static_cast<double>(b.Y - a.Y) * grid.h_step;
  double px = static_cast<double>(p.X - a.X) * grid.r_step;
  double py = static_cast<double>(p.Y - a.Y) * grid.h_step;
  double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(px - t * dx, py - t * dy);
}

// Douglas and Peucker's: between two kept points, the one farthest from their chord is kept
// where it lies more than `within` from it, and each side looked at again.
void keep_far_points(const Path& ring, size_t first, size_t last, double within, const Grid& grid,
                     std::vector<char>& keep) {
  std::vector<std::pair<size_t, size_t>> spans{{first, last}};
  while (!spans.empty()) {
    auto [a, b] = spans.back();
    spans.pop_back();
    size_t farthest = a;
    double most = within;
    for (size_t i = a + 1; i < b; ++i) {
      double d = distance_to_chord(ring[i], ring[a], ring[b % ring.size()], grid);
      if (d > most) most = d, farthest = i;
    }
    if (farthest == a) continue;
    keep[farthest] = 1;
    spans.push_back({a, farthest});
    spans.push_back({farthest, b});
  }
}

// A traced outline takes the points it needs: those within `within` of the line through their
// kept neighbours go, as a curve is flattened within the tolerance. Points on the axis stay, so
// that no bore opens where the drawing meets it.
Path simplified(Path ring, double within, const Grid& grid) {
  if (!(within > 0) || ring.size() < 4) return ring;
  std::vector<char> keep(ring.size() + 1, 0);
  size_t farthest = 0;
  double most = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    double dx = static_cast<double>(ring[i].X - ring[0].X) * grid.r_step;
    double dy = static_cast<double>(ring[i].Y - ring[0].Y) * grid.h_step;
    if (dx * dx + dy * dy > most) most = dx * dx + dy * dy, farthest = i;
    if (ring[i].X == 0) keep[i] = 1;
  }
  keep[0] = keep[farthest] = keep[ring.size()] = 1;
  for (size_t a = 0, b = 1; b <= ring.size(); ++b) {
    if (!keep[b]) continue;
    keep_far_points(ring, a, b, within, grid, keep);
    a = b;
  }
  Path kept;
  for (size_t i = 0; i < ring.size(); ++i)
    if (keep[i]) kept.push_back(ring[i]);
  return kept;
}

Paths filled(const FlatShape& shape, double axis, const Grid& grid, bool mirror, double within) {
  Paths rings;
  for (const auto& ring : shape.rings) {
    Path path;
    for (OutlinePoint p : ring) {
      double r = std::ldexp(p.x - axis, grid.r_exponent) * (mirror ? -1 : 1);
      double h = std::ldexp(-p.y, grid.h_exponent);
      push_distinct(path, IntPoint(std::llround(r), std::llround(h)));
    }
    path = simplified(std::move(path), within, grid);
    if (path.size() >= 3) rings.push_back(std::move(path));
  }
  ClipperLib::Clipper clipper;
  bool added = clipper.AddPaths(rings, ClipperLib::ptSubject, true);
  Paths out;
  auto rule = shape.evenodd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  // Execute says false for no edges, and where it caught what its work threw: on the grid, that
  // is memory running out.
  if (!clipper.Execute(ClipperLib::ctUnion, out, rule, rule) && added) throw std::bad_alloc();
  return out;
}

// The power of two that scales `largest` into the grid, or none for nothing to scale.
int grid_exponent(double largest) {
  if (!(largest > 0) || !std::isfinite(largest)) return std::numeric_limits<int>::min();
  int binary_exponent = 0;
  std::frexp(largest, &binary_exponent);
  return std::min(GRID_BITS - binary_exponent, -std::numeric_limits<double>::min_exponent);
}

// False where the shapes reach no distance from the axis or no height from y = 0.
bool find_grid(const std::vector<FlatShape>& shapes, double axis, Grid& grid) {
  double radius = 0, height = 0;
  for (const FlatShape& s : shapes)
    for (const auto& ring : s.rings)
      for (OutlinePoint p : ring) {
        radius = std::max(radius, std::fabs(p.x - axis));
        height = std::max(height, std::fabs(p.y));
      }
  int r_exponent = grid_exponent(radius), h_exponent = grid_exponent(height);
  if (r_exponent == std::numeric_limits<int>::min()) return false;
  if (h_exponent == std::numeric_limits<int>::min()) return false;
  grid = grid_of(r_exponent, h_exponent);
  return true;
}

// One shape's fill, or its mirror image's, and where it starts along Clipper's sweep.
struct Fill {
  cInt lowest = 0;
  Paths paths;
};

// Whether a shape has points on either side of the axis.
struct Reach {
  bool left = false;
  bool right = false;
};

Reach reach_of(const FlatShape& shape, double axis) {
  Reach reach;
  for (const auto& ring : shape.rings) {
    for (OutlinePoint p : ring) {
      reach.left = reach.left || p.x < axis;
      reach.right = reach.right || p.x > axis;
    }
  }
  return reach;
}

std::vector<Fill> fills_of(const std::vector<FlatShape>& shapes, double axis, const Grid& grid,
                           double within) {
  std::vector<Fill> fills;
  for (const FlatShape& shape : shapes) {
    Reach reach = reach_of(shape, axis);
    for (bool mirror : {false, true}) {
      // Only the right of the axis is kept: a shape wholly on one side adds nothing there from
      // the other (this halves the union's work for a drawing of one side).
      if (!(mirror ? reach.left : reach.right)) continue;
      // Each fill comes back from Clipper with its outer loops turning the same way, the mirror
      // images' too, so that they add to the winding as the originals do.
      Fill fill{0, filled(shape, axis, grid, mirror, within)};
      if (fill.paths.empty()) continue;
      fill.lowest = fill.paths[0][0].Y;
      for (const Path& path : fill.paths)
        for (const IntPoint& p : path) fill.lowest = std::min(fill.lowest, p.Y);
      fills.push_back(std::move(fill));
    }
  }
  // Neighbours along the sweep go into one half of the cascade, so that each half's union is
  // small wherever the shapes overlap.
  std::stable_sort(fills.begin(), fills.end(),
                   [](const Fill& a, const Fill& b) { return a.lowest < b.lowest; });
  return fills;
}

// A cascade, as for a profile's stretches: one Clipper call over every fill grows with the square
// of the edges that cross (rects 0.001 mm apart: 8,192 reached 4.1 GB), halves united first keep
// the work and the memory near linear. Each fill is freed once Clipper holds it.
bool unite(std::span<Fill> fills, Paths& result) {
  ClipperLib::Clipper clipper;
  if (fills.size() <= LEAF_FILLS) {
    for (Fill& fill : fills) {
      clipper.AddPaths(fill.paths, ClipperLib::ptSubject, true);
      Paths().swap(fill.paths);
    }
  } else {
    size_t half = fills.size() / 2;
    for (std::span<Fill> part : {fills.first(half), fills.subspan(half)}) {
      Paths united;
      if (!unite(part, united)) return false;
      clipper.AddPaths(united, ClipperLib::ptSubject, true);
    }
  }
  return clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero);
}

SectionStatus fold(const std::vector<FlatShape>& shapes, double axis, double simplify,
                   std::vector<OutlineLoop>& loops) {
  Grid grid;
  if (!find_grid(shapes, axis, grid)) return SectionStatus::NOTHING;
  std::vector<Fill> fills = fills_of(shapes, axis, grid, simplify);
  if (fills.empty()) return SectionStatus::NOTHING;
  Paths united;
  if (!unite(fills, united)) return SectionStatus::FAILED;
  std::vector<Fill>().swap(fills);
  cInt top = 0, bottom = 0, right = 0;
  bool any = false;
  for (const Path& path : united)
    for (const IntPoint& p : path) {
      top = any ? std::max(top, p.Y) : p.Y;
      bottom = any ? std::min(bottom, p.Y) : p.Y;
      right = std::max(right, p.X);
      any = true;
    }
  if (!any || right == 0) return SectionStatus::NOTHING;
  ClipperLib::Clipper half;
  half.AddPaths(united, ClipperLib::ptSubject, true);
  Path side{IntPoint(0, bottom - 1), IntPoint(right + 1, bottom - 1), IntPoint(right + 1, top + 1),
            IntPoint(0, top + 1)};
  half.AddPath(side, ClipperLib::ptClip, true);
  Paths section;
  if (!half.Execute(ClipperLib::ctIntersection, section, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero))
    return SectionStatus::FAILED;
  Paths simple;
  for (const Path& path : section) split_at_touches(kept_in_half_plane(path), simple);
  for (const Path& path : simple) {
    if (path.size() < 3 || ClipperLib::Area(path) == 0) continue;
    OutlineLoop loop;
    loop.reserve(path.size());
    // (radius, height) to (height, radius) turns each loop the other way round: read backwards.
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      loop.push_back(OutlinePoint{std::ldexp(static_cast<double>(p->Y - bottom), -grid.h_exponent),
                                  std::ldexp(static_cast<double>(p->X), -grid.r_exponent)});
    }
    loops.push_back(std::move(loop));
  }
  return loops.empty() ? SectionStatus::NOTHING : SectionStatus::DONE;
}

}  // namespace

SectionStatus section_of(const std::vector<FlatShape>& shapes, double axis,
                         std::vector<OutlineLoop>& loops, double simplify) {
  loops.clear();
  // Clipper throws where a coordinate passes its range; ours stay below 2^50, so this is a fault
  // of ours, told as the union's failure rather than ending the run.
  try {
    return fold(shapes, axis, simplify, loops);
  } catch (const ClipperLib::clipperException&) {
    loops.clear();
    return SectionStatus::FAILED;
  }
}
