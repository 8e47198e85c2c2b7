#include "mesh/figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "section/clipper_paths.h"
#include "section/writers.h"

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using ClipperLib::PolyNode;

// ---- Where the water pools ------------------------------------------------------------------

struct Place {
  size_t loop = 0;
  size_t point = 0;
};

// Forward (+1) a loop runs with the piece on its left: outward along a surface that has air
// above it, inward under an overhang.
size_t neighbour(const OutlineLoop& loop, size_t i, int way) {
  return way > 0 ? (i + 1) % loop.size() : (i + loop.size() - 1) % loop.size();
}

bool landing(std::span<const OutlineLoop> loops, Place& at) {
  bool found = false;
  for (size_t l = 0; l < loops.size(); ++l) {
    for (size_t i = 0; i < loops[l].size(); ++i) {
      const OutlinePoint& p = loops[l][i];
      if (p.y != 0 || (found && p.x <= loops[at.loop][at.point].x)) continue;
      at = Place{l, i};
      found = true;
    }
  }
  return found;
}

// The edges across each radius, for the drips: a segment tree over the loops' radii, each edge
// kept at the nodes that cover its span, so that what a drip meets is sought among the edges at
// its radius, not all of them (20000 tiers, each dripping onto the next, took 1.3 s so).
struct EdgeIndex {
  std::vector<double> radii;  // the loops' radii, sorted, once each
  size_t leaves = 1;          // a power of two, at least radii.size()
  std::vector<size_t> first;  // node k's edges: at[first[k]] up to at[first[k + 1]]
  std::vector<Place> at;      // each edge by its first point
};

size_t radius_index(const EdgeIndex& index, double y) {
  return static_cast<size_t>(std::lower_bound(index.radii.begin(), index.radii.end(), y) -
                             index.radii.begin());
}

void covering_nodes(size_t low, size_t high, size_t leaves, std::vector<size_t>& nodes) {
  nodes.clear();
  for (low += leaves, high += leaves + 1; low < high; low /= 2, high /= 2) {
    if (low % 2 == 1) nodes.push_back(low++);
    if (high % 2 == 1) nodes.push_back(--high);
  }
}

// Counted first, then placed: each node's edges lie together.
EdgeIndex index_of(std::span<const OutlineLoop> loops) {
  EdgeIndex index;
  for (const OutlineLoop& loop : loops)
    for (const OutlinePoint& p : loop) index.radii.push_back(p.y);
  std::sort(index.radii.begin(), index.radii.end());
  index.radii.erase(std::unique(index.radii.begin(), index.radii.end()), index.radii.end());
  while (index.leaves < index.radii.size()) index.leaves *= 2;
  index.first.assign(2 * index.leaves + 1, 0);
  std::vector<size_t> nodes, placed;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t l = 0; l < loops.size(); ++l) {
      for (size_t i = 0; i < loops[l].size(); ++i) {
        double a = loops[l][i].y, b = loops[l][(i + 1) % loops[l].size()].y;
        if (a == b) continue;  // along a radius: no drip meets it
        covering_nodes(radius_index(index, std::min(a, b)), radius_index(index, std::max(a, b)),
                       index.leaves, nodes);
        for (size_t k : nodes) {
          if (pass == 0) ++index.first[k + 1];
          if (pass == 1) index.at[placed[k]++] = Place{l, i};
        }
      }
    }
    if (pass == 1) break;
    for (size_t k = 1; k < index.first.size(); ++k) index.first[k] += index.first[k - 1];
    index.at.resize(index.first.back());
    placed.assign(index.first.begin(), index.first.end() - 1);
  }
  return index;
}

// The edge that water dripping from `from` meets first, falling just outside its radius (side
// +1) or just inside (-1): of the edges crossing that line below it, the highest there.
bool landed(std::span<const OutlineLoop> loops, const EdgeIndex& index, OutlinePoint from, int side,
            Place& edge) {
  double best = -std::numeric_limits<double>::infinity(), best_lean = best;
  bool found = false;
  for (size_t k = radius_index(index, from.y) + index.leaves; k >= 1; k /= 2) {
    for (size_t e = index.first[k]; e < index.first[k + 1]; ++e) {
      const OutlineLoop& loop = loops[index.at[e].loop];
      const OutlinePoint& a = loop[index.at[e].point];
      const OutlinePoint& b = loop[(index.at[e].point + 1) % loop.size()];
      double low = std::min(a.y, b.y), high = std::max(a.y, b.y);
      if (side > 0 ? !(low <= from.y && from.y < high) : !(low < from.y && from.y <= high))
        continue;
      double slope = (b.x - a.x) / (b.y - a.y);
      double x = from.y == a.y ? a.x : from.y == b.y ? b.x : a.x + (from.y - a.y) * slope;
      if (!(x < from.x) || x < best || (x == best && slope * side <= best_lean)) continue;
      best = x;
      best_lean = slope * side;
      edge = index.at[e];
      found = true;
    }
  }
  return found;
}

// Water on a surface moves along it while it runs down or level; it pools where the surface
// rises on (or at the axis, which it reaches from all round), and drips where the loop turns
// under an overhang. False where it falls off the piece.
bool pool_of(std::span<const OutlineLoop> loops, OutlinePoint& pool) {
  Place at;
  if (!landing(loops, at)) return false;
  int way = 1;      // from the axis, outward
  EdgeIndex index;  // made at the first drip
  size_t points = 0;
  for (const OutlineLoop& loop : loops) points += loop.size();
  // Water never climbs, and each drip lands lower: no walk is longer than this.
  for (size_t steps = 0; steps < 4 * points + 4; ++steps) {
    const OutlineLoop& loop = loops[at.loop];
    const OutlinePoint v = loop[at.point];
    size_t j = neighbour(loop, at.point, way);
    const OutlinePoint w = loop[j];
    double outward = (w.y - v.y) * way;
    if ((v.y == 0 && w.y == 0) || (outward >= 0 && w.x > v.x)) {
      pool = v;
      return true;
    }
    if (outward >= 0) {
      at.point = j;
      continue;
    }
    int side = v.y == 0 ? 1 : way;
    if (index.radii.empty()) index = index_of(loops);
    Place edge;
    if (!landed(loops, index, v, side, edge)) return false;
    const OutlineLoop& below = loops[edge.loop];
    size_t next = (edge.point + 1) % below.size();
    const OutlinePoint a = below[edge.point], b = below[next];
    if (b.y < a.y) return false;  // the underside of something: no place for water
    way = b.x < a.x ? 1 : b.x > a.x ? -1 : side;
    at = Place{edge.loop, way > 0 ? next : edge.point};
  }
  return false;
}

// ---- How much it holds ----------------------------------------------------------------------

// Clipper's grid, with the height from the piece's foot and room around the piece: below it and
// beyond its largest radius is outside.
struct Frame {
  double foot = 0;
  int exponent = 0;
  cInt below = 0;   // the height below the piece
  cInt beyond = 0;  // the radius beyond it
};

// Clipper sweeps along its Y: with the height as its Y, a wall is in the sweep only over its own
// height, and a traced cup of a million points is cut three times as fast as across its radius.
IntPoint on_grid(const Frame& frame, OutlinePoint p) {
  return IntPoint(std::llround(std::ldexp(p.y, frame.exponent)),
                  std::llround(std::ldexp(p.x - frame.foot, frame.exponent)));
}

Frame frame_of(std::span<const OutlineLoop> loops) {
  SectionExtent e = section_extent(loops);
  double radius = e.radius, room = std::max(e.high - e.low, radius);
  Frame frame;
  frame.foot = e.low;
  int binary_exponent = 0;
  std::frexp(radius + room, &binary_exponent);
  frame.exponent = GRID_BITS - binary_exponent;
  frame.below = -std::llround(std::ldexp(room, frame.exponent));
  frame.beyond = std::llround(std::ldexp(radius + room, frame.exponent));
  return frame;
}

// The integral of the radius over the path's area, signed as the path turns.
double radius_moment(const Path& path) {
  double sum = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const IntPoint& a = path[i];
    const IntPoint& b = path[(i + 1) % path.size()];
    double ax = static_cast<double>(a.X), bx = static_cast<double>(b.X);
    sum += static_cast<double>(b.Y - a.Y) * (ax * ax + ax * bx + bx * bx) / 6;
  }
  return sum;
}

bool inside(const Path& outer, const IntPoint& p) {
  return ClipperLib::PointInPolygon(p, outer) == 1;
}

bool within(const Path& outer, const Path& hole) {
  return std::any_of(hole.begin(), hole.end(), [&](const IntPoint& p) { return inside(outer, p); });
}

bool reaches_out(const Path& contour, const Frame& frame) {
  return std::any_of(contour.begin(), contour.end(),
                     [&](const IntPoint& p) { return p.Y == frame.below || p.X == frame.beyond; });
}

// Clipper runs the level's edge past the point of a pointed rim that the level meets, joining the
// air inside and outside it in one contour: the points of the contour on the level are put on
// its edges there, so that the contour passes the rim's point twice.
Path with_points_on_level(const Path& contour, cInt level) {
  std::vector<cInt> on_level;
  for (const IntPoint& p : contour)
    if (p.Y == level) on_level.push_back(p.X);
  std::sort(on_level.begin(), on_level.end());
  if (on_level.size() < 3) return contour;
  Path out;
  for (size_t i = 0; i < contour.size(); ++i) {
    const IntPoint& a = contour[i];
    const IntPoint& b = contour[(i + 1) % contour.size()];
    out.push_back(a);
    if (a.Y != level || b.Y != level) continue;
    auto low = std::upper_bound(on_level.begin(), on_level.end(), std::min(a.X, b.X));
    auto high = std::lower_bound(low, on_level.end(), std::max(a.X, b.X));
    size_t first = out.size();
    for (auto x = low; x != high; ++x) push_distinct(out, IntPoint(*x, level));
    if (a.X > b.X) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }
  return out;
}

// The radius moment of the part of `air` below `level` that holds the pool, its holes taken
// away; -1 where that part reaches outside, 0 where no part holds it. Where the contour touches
// itself, each loop it closes there is a part of its own, or a hole where it turns the other way.
double held_in(const PolyNode& air, cInt level, const IntPoint& pool, const Frame& frame) {
  Paths parts;
  split_at_touches(with_points_on_level(air.Contour, level), parts);
  Paths holes;
  for (const PolyNode* hole : air.Childs) holes.push_back(hole->Contour);
  for (const Path& part : parts)
    if (ClipperLib::Area(part) < 0) holes.push_back(part);
  for (const Path& part : parts) {
    if (ClipperLib::Area(part) <= 0 || ClipperLib::PointInPolygon(pool, part) == 0 ||
        std::any_of(holes.begin(), holes.end(), [&](const Path& h) { return inside(h, pool); }))
      continue;
    if (reaches_out(part, frame)) return -1;
    double moment = std::fabs(radius_moment(part));
    for (const Path& hole : holes)
      if (within(part, hole)) moment -= std::fabs(radius_moment(hole));
    return moment;
  }
  return 0;
}

// The radius moment of the air below `level` connected to the pool; -1 where that air reaches
// outside.
double held_below(const Paths& solid, const Frame& frame, cInt level, const IntPoint& pool) {
  Path box{{0, frame.below}, {0, level}, {frame.beyond, level}, {frame.beyond, frame.below}};
  ClipperLib::Clipper clipper;
  clipper.AddPath(box, ClipperLib::ptSubject, true);
  clipper.AddPaths(solid, ClipperLib::ptClip, true);
  ClipperLib::PolyTree air;
  // With its coordinates on the grid, Clipper fails only for want of memory.
  if (!clipper.Execute(ClipperLib::ctDifference, air, ClipperLib::pftNonZero,
                       ClipperLib::pftNonZero))
    throw std::bad_alloc();
  for (const PolyNode* node = air.GetFirst(); node; node = node->GetNext()) {
    if (node->IsHole()) continue;
    if (double moment = held_in(*node, level, pool, frame); moment != 0) return moment;
  }
  return -1;
}

Paths grid_paths(std::span<const OutlineLoop> loops, const Frame& frame) {
  Paths paths;
  for (const OutlineLoop& loop : loops) {
    Path path;
    for (const OutlinePoint& p : loop) push_distinct(path, on_grid(frame, p));
    while (path.size() > 1 && path.front() == path.back()) path.pop_back();
    if (path.size() >= 3) paths.push_back(std::move(path));
  }
  return paths;
}

// The heights of the loops' points above the pool, in order: the air's shape changes only there.
std::vector<cInt> levels_above(const Paths& solid, cInt pool) {
  std::vector<cInt> levels;
  for (const Path& path : solid)
    for (const IntPoint& p : path)
      if (p.Y > pool) levels.push_back(p.Y);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

}  // namespace

double capacity_of(std::span<const OutlineLoop> loops) {
  OutlinePoint pool;
  if (!pool_of(loops, pool)) return 0;
  Frame frame = frame_of(loops);
  Paths solid = grid_paths(loops, frame);
  IntPoint at = on_grid(frame, pool);
  std::vector<cInt> levels = levels_above(solid, at.Y);
  // The air connected to the pool only grows with the level: once it reaches outside, it does
  // at every level above, so the highest that holds is found by halving; most pieces that hold
  // water are full to their top, which is tried first.
  size_t held = 0, spilt = levels.size();
  double moment = 0;
  if (!levels.empty()) {
    double full = held_below(solid, frame, levels.back(), at);
    if (full >= 0) {
      held = spilt;
      moment = full;
    } else {
      spilt = levels.size() - 1;
    }
  }
  while (held < spilt) {
    size_t middle = held + (spilt - held) / 2;
    double below = held_below(solid, frame, levels[middle], at);
    if (below < 0) {
      spilt = middle;
    } else {
      held = middle + 1;
      moment = below;
    }
  }
  return 2 * std::numbers::pi * std::ldexp(moment, -3 * frame.exponent);
}

PieceFigures piece_figures(std::span<const OutlineLoop> loops, double density) {
  PieceFigures figures;
  if (loops.empty()) return figures;
  SectionExtent e = section_extent(loops);
  figures.height_mm = e.high - e.low;
  figures.diameter_mm = 2 * e.radius;
  figures.volume_mm3 = revolved_volume(loops);
  figures.capacity_mm3 = capacity_of(loops);
  figures.weight_g = figures.volume_mm3 / 1000 * density;
  return figures;
}
