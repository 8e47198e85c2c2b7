#include "mesh/outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <unordered_map>

namespace {

// Scaled coordinates stay below 2^50: exact as doubles, far inside Clipper's range, and its
// intersection points (computed in doubles) are still rounded to the nearest grid point.
constexpr int GRID_BITS = 50;

struct Sample {
  double t;
  double r;  // the signed radius at t, exact where a breakpoint sets it
};

double largest_magnitude(std::span<const Stretch> stretches) {
  double largest = 0;
  for (const Stretch& s : stretches) {
    if (s.wall == 0) continue;
    for (double v : {s.x0, s.r0, s.x1, s.r1}) largest = std::max(largest, std::fabs(v));
  }
  return largest;
}

// The t in (0, 1) where the linear radius from ra to rb passes `level`, if it crosses it.
void add_crossing(double ra, double rb, double level, Sample* samples, int& count) {
  if ((ra < level && rb > level) || (ra > level && rb < level)) {
    samples[count++] = Sample{(level - ra) / (rb - ra), level};
  }
}

// Clipper sweeps along its Y: given the turning axis as its Y, a stretch is in the sweep only
// over its own length. With x as its X, every stretch standing on the axis was in every sweep
// line below its top, which took 0.28 s for 2,000 points and grew with their square.
ClipperLib::IntPoint grid_point(double x, double y) {
  return ClipperLib::IntPoint(std::llround(y), std::llround(x));
}

void push_distinct(ClipperLib::Path& path, ClipperLib::IntPoint p) {
  if (path.empty() || !(path.back() == p)) path.push_back(p);
}

// Consecutive stretches that run the same way along the axis make one polygon: along their
// floors (the bore, or the axis) from the run's start to its end, then back along their outer
// radii. Clipper then unites a few long polygons rather than one for each stretch: 2,000
// stretches took 30 ms as separate polygons. Where the radius passes 0 the region pinches to a
// point on the axis; Clipper takes such a path as it is.
struct Run {
  ClipperLib::Path floor;
  ClipperLib::Path outer;  // forward; reversed when the run is closed
  double end_x = 0;
  int direction = 0;
};

void add_stretch(Run& run, const Stretch& s, double wall) {
  Sample samples[4] = {{0, s.r0}};
  int count = 1;
  add_crossing(s.r0, s.r1, 0, samples, count);
  if (wall > 0) add_crossing(s.r0, s.r1, wall, samples, count);
  samples[count++] = Sample{1, s.r1};
  // At most four samples: an insertion sort (std::sort here trips GCC's array-bounds warning).
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && samples[j].t < samples[j - 1].t; --j)
      std::swap(samples[j], samples[j - 1]);
  }
  for (int i = 0; i < count; ++i) {
    double x = s.x0 + samples[i].t * (s.x1 - s.x0);
    push_distinct(run.floor, grid_point(x, wall > 0 ? std::max(0.0, samples[i].r - wall) : 0.0));
    push_distinct(run.outer, grid_point(x, std::fabs(samples[i].r)));
  }
  run.end_x = s.x1;
  run.direction = s.x1 > s.x0 ? 1 : -1;
}

void close_run(Run& run, ClipperLib::Clipper& clipper) {
  ClipperLib::Path& path = run.floor;
  for (auto p = run.outer.rbegin(); p != run.outer.rend(); ++p) push_distinct(path, *p);
  while (path.size() > 1 && path.front() == path.back()) path.pop_back();
  if (ClipperLib::Area(path) < 0) ClipperLib::ReversePath(path);
  if (path.size() >= 3 && ClipperLib::Area(path) != 0) {
    clipper.AddPath(path, ClipperLib::ptSubject, true);
  }
  run = Run{};
}

Stretch scaled(const Stretch& s, int exponent) {
  return Stretch{std::ldexp(s.x0, exponent), std::ldexp(s.r0, exponent), std::ldexp(s.x1, exponent),
                 std::ldexp(s.r1, exponent), std::ldexp(s.wall, exponent)};
}

struct PointHash {
  size_t operator()(const ClipperLib::IntPoint& p) const {
    return std::hash<long long>()(p.X) * 31 + std::hash<long long>()(p.Y);
  }
};

// Clipper's strictly simple output takes time that grows steeply with the points (four minutes
// for 800 adjoining stretches), so its output may touch itself at a point. Each loop that a
// path closes at a point it passed before is taken out as a loop of its own: parts that touch
// there then share no vertex, and a hole touching its outer loop becomes a hole.
void split_at_touches(const ClipperLib::Path& path, ClipperLib::Paths& loops) {
  ClipperLib::Path stack;
  std::unordered_map<ClipperLib::IntPoint, size_t, PointHash> where;
  for (const ClipperLib::IntPoint& p : path) {
    auto seen = where.find(p);
    if (seen == where.end()) {
      where.emplace(p, stack.size());
      stack.push_back(p);
      continue;
    }
    size_t start = seen->second;
    loops.emplace_back(stack.begin() + static_cast<std::ptrdiff_t>(start), stack.end());
    for (size_t i = start + 1; i < stack.size(); ++i) where.erase(stack[i]);
    stack.resize(start + 1);
  }
  loops.push_back(std::move(stack));
}

// Clipper rounds an intersection to the grid and may leave it a step past the axis (its X here,
// the distance from the axis): such a point is put on the axis.
ClipperLib::Path kept_in_half_plane(const ClipperLib::Path& path) {
  ClipperLib::Path kept;
  for (ClipperLib::IntPoint p : path) {
    p.X = std::max<ClipperLib::cInt>(p.X, 0);
    push_distinct(kept, p);
  }
  while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
  return kept;
}

std::vector<OutlineLoop> loops_from(const ClipperLib::Paths& paths, int exponent) {
  ClipperLib::Paths simple;
  for (const ClipperLib::Path& path : paths) split_at_touches(kept_in_half_plane(path), simple);
  std::vector<OutlineLoop> loops;
  for (const ClipperLib::Path& path : simple) {
    if (path.size() < 3 || ClipperLib::Area(path) == 0) continue;
    OutlineLoop loop;
    loop.reserve(path.size());
    // Back from Clipper's swapped axes, which also turns each loop the other way round.
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      loop.push_back(OutlinePoint{std::ldexp(static_cast<double>(p->Y), -exponent),
                                  std::ldexp(static_cast<double>(p->X), -exponent)});
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

}  // namespace

std::vector<Stretch> stretches_of(std::span<const ProfilePoint> points) {
  std::vector<Stretch> stretches;
  double prev_x = IMPLIED_START;
  double prev_radius = IMPLIED_START;
  for (const ProfilePoint& p : points) {
    if (p.wall != 0) stretches.push_back(Stretch{prev_x, prev_radius, p.x, p.radius, p.wall});
    prev_x = p.x;
    prev_radius = p.radius;
  }
  return stretches;
}

std::vector<OutlineLoop> union_outline(std::span<const Stretch> stretches) {
  double largest = largest_magnitude(stretches);
  if (largest == 0) return {};
  int binary_exponent = 0;
  std::frexp(largest, &binary_exponent);
  // A grid step below the smallest normal double would come back from the grid rounded, and
  // distinct points could meet: a subnormal piece gets a coarser grid instead.
  int exponent = std::min(GRID_BITS - binary_exponent, -std::numeric_limits<double>::min_exponent);
  // A wall thicker than twice the largest radius bores nothing; capping it keeps it in range.
  double wall_cap = std::ldexp(2.0, GRID_BITS);
  ClipperLib::Clipper clipper;
  Run run;
  for (const Stretch& s : stretches) {
    if (s.wall == 0 || s.x0 == s.x1) continue;
    Stretch grid = scaled(s, exponent);
    bool continues = run.direction == (grid.x1 > grid.x0 ? 1 : -1) && run.end_x == grid.x0;
    if (!continues && run.direction != 0) close_run(run, clipper);
    add_stretch(run, grid, std::min(grid.wall, wall_cap));
  }
  if (run.direction != 0) close_run(run, clipper);
  ClipperLib::Paths solution;
  clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return loops_from(solution, exponent);
}

double revolved_volume(std::span<const OutlineLoop> loops) {
  double sum = 0;  // of the integral of y dA, by Green's theorem edge by edge
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      const OutlinePoint& a = loop[i];
      const OutlinePoint& b = loop[(i + 1) % loop.size()];
      sum -= (b.x - a.x) * (a.y * a.y + a.y * b.y + b.y * b.y) / 6;
    }
  }
  return 2 * std::numbers::pi * sum;
}
