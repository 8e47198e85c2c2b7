#include "section/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <string>
#include <unordered_map>
#include <utility>

#include "section/clipper_paths.h"

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

constexpr cInt GRID_LIMIT = (cInt{1} << GRID_BITS) - 1;
// Any k below 2^53 times 2^-1074 is a double exactly, subnormal or not: a finer grid would come
// back rounded.
constexpr int FINEST_EXPONENT = 1074;
// Up to this many polygons are united by one Clipper call; more are split into halves, each
// united first: Clipper's sweep grows with the square of the polygons that overlap it.
constexpr size_t LEAF_POLYGONS = 8;

// The power of two that scales `largest` into the grid.
int grid_exponent(double largest) {
  int binary_exponent = 0;
  std::frexp(largest, &binary_exponent);
  return std::min(GRID_BITS - binary_exponent, FINEST_EXPONENT);
}

// Rounding may carry the largest value to 2^50, which at the top of the doubles' range would
// scale back to infinity: the grid ends one step below.
cInt on_grid(double value, int exponent) {
  return std::clamp<cInt>(std::llround(std::ldexp(value, exponent)), -GRID_LIMIT, GRID_LIMIT);
}

bool has_volume(const Stretch& s) {
  return s.wall != 0 && s.x0 != s.x1 && (s.r0 != 0 || s.r1 != 0);
}

// The profile's own values along each axis, sorted: a grid value that one of them rounds to is
// given back as that value, so that a coordinate the user typed (2.45) comes out as typed, not as
// the grid's step nearest to it (2.450000000000003). Distinct grid values stay distinct and in
// order, since rounding to the grid never reverses two values.
struct TypedValues {
  std::vector<double> x;
  std::vector<double> r;
};

void sort_and_keep(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.shrink_to_fit();
}

TypedValues typed_values_of(std::span<const Stretch> stretches) {
  TypedValues typed;
  for (const Stretch& s : stretches) {
    if (!has_volume(s)) continue;
    double r0 = std::fabs(s.r0);
    double r1 = std::fabs(s.r1);
    typed.x.insert(typed.x.end(), {s.x0, s.x1});
    typed.r.insert(typed.r.end(), {r0, r1});
    if (s.wall > 0 && r0 > s.wall) typed.r.push_back(r0 - s.wall);
    if (s.wall > 0 && r1 > s.wall) typed.r.push_back(r1 - s.wall);
  }
  sort_and_keep(typed.x);
  sort_and_keep(typed.r);
  return typed;
}

struct Grid {
  int x_exponent = 0;
  int r_exponent = 0;
  bool full = true;  // 2^50 steps on each axis: a sliver of a step or two is lost in the rounding
};

// A union is unchanged by scaling one axis: x and the radius each get their own power of two, so
// that a thin piece keeps its radius wherever it lies along the axis.
Grid grid_of(StretchExtent extent) {
  return Grid{grid_exponent(extent.x), grid_exponent(extent.r),
              std::min(extent.x, extent.r) >= SMALLEST_FULL_GRID};
}

// A stretch's region across the axis at one x: from its floor (the bore, or the axis) to its
// outer radius, in grid steps.
struct Sample {
  cInt x;
  cInt floor;
  cInt outer;
};

// Where along a stretch (t from 0 to 1) its radius has a level.
struct Level {
  double t;
  cInt r;
};

void add_crossing(cInt r0, cInt r1, cInt level, Level* levels, int& count) {
  if ((r0 < level && r1 > level) || (r0 > level && r1 < level)) {
    double t = static_cast<double>(level - r0) / static_cast<double>(r1 - r0);
    levels[count++] = Level{t, level};
  }
}

// Clipper rounds each intersection to the grid, moving it up to half a step along either axis. A
// region narrower than that, across its own length, can come out of a union turned the wrong way
// round, and then cancels whatever it overlaps in the next: a shell so steep that across its
// slope it is thinner than a step once lost a fifth of the piece beside it. Such a sliver holds
// no more than a couple of steps times its length, below the grid's own rounding of the piece:
// it goes, as a thinner one rounds away (where the grid has all its steps). Between two samples
// the region is a trapezoid with upright sides; its width is its area over its longest side.
constexpr double NARROWEST_STEPS = 2;

bool wider_than_rounding(const Sample& a, const Sample& b) {
  auto d = [](cInt from, cInt to) { return static_cast<double>(to) - static_cast<double>(from); };
  double dx = std::fabs(d(a.x, b.x));
  double gap_a = d(a.floor, a.outer);
  double gap_b = d(b.floor, b.outer);
  double area = dx * (gap_a + gap_b) / 2;
  double longest = std::max(
      {gap_a, gap_b, std::hypot(dx, d(a.outer, b.outer)), std::hypot(dx, d(a.floor, b.floor))});
  return area > NARROWEST_STEPS * longest;
}

// The samples of a stretch on the grid: its ends and where its radius crosses 0 or its wall, at
// most four; samples that round to one x are one sample, so that x runs strictly one way. 0 when
// the stretch adds nothing on the grid, or only slivers.
int samples_of(const Stretch& s, const Grid& grid, Sample (&out)[4]) {
  cInt x0 = on_grid(s.x0, grid.x_exponent);
  cInt x1 = on_grid(s.x1, grid.x_exponent);
  if (x0 == x1) return 0;
  cInt r0 = on_grid(s.r0, grid.r_exponent);
  cInt r1 = on_grid(s.r1, grid.r_exponent);
  // A wall as thick as the largest radius bores nothing; any thinner one is within the grid.
  bool hollow = s.wall > 0 && s.wall < std::max(std::fabs(s.r0), std::fabs(s.r1));
  cInt wall = hollow ? on_grid(s.wall, grid.r_exponent) : 0;
  Level levels[4] = {{0, r0}};
  int count = 1;
  add_crossing(r0, r1, 0, levels, count);
  if (wall > 0) add_crossing(r0, r1, wall, levels, count);
  levels[count++] = Level{1, r1};
  if (count == 4 && levels[2].t < levels[1].t) std::swap(levels[1], levels[2]);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    double x = static_cast<double>(x0) + levels[i].t * static_cast<double>(x1 - x0);
    cInt r = levels[i].r;
    cInt floor = hollow ? std::max<cInt>(0, r - wall) : 0;
    // A bore at a stretch's end is the profile's radius less its wall, rounded once, so that it
    // comes back as that value (2.6 less 0.15 as 2.45).
    if (hollow && (i == 0 || i == count - 1)) {
      double bore = (i == 0 ? s.r0 : s.r1) - s.wall;
      floor = bore > 0 ? on_grid(bore, grid.r_exponent) : 0;
    }
    Sample sample{i == count - 1 ? x1 : std::llround(x), floor, r < 0 ? -r : r};
    // Of the samples that round to one x the last stays, and at the stretch's end the first, so
    // that the polygon never runs back over itself along one x.
    if (kept > 0 && out[kept - 1].x == sample.x) {
      if (i == count - 1) continue;
      --kept;
    }
    out[kept++] = sample;
  }
  bool wide = false;
  for (int i = 0; i + 1 < kept; ++i) {
    wide = wide || (grid.full ? wider_than_rounding(out[i], out[i + 1])
                              : out[i].outer > out[i].floor || out[i + 1].outer > out[i + 1].floor);
  }
  return wide ? kept : 0;
}

// Clipper sweeps along its Y: given the turning axis as its Y, a stretch is in the sweep only
// over its own length. With x as its X, every stretch standing on the axis was in every sweep
// line below its top, which took 0.28 s for 2,000 points and grew with their square.
IntPoint grid_point(cInt x, cInt r) { return IntPoint(r, x); }

// Stretches that continue one another make one polygon: along their floors from the run's start
// to its end, then back along their outer radii. Clipper then unites a few long polygons rather
// than one for each stretch.
struct Run {
  Path floor;
  Path outer;  // forward; reversed when the run is closed
  Sample last{};
  int direction = 0;
  bool floor_point_on_axis_between = false;  // the last floor point may go: the outer is above it
};

// The next stretch continues the run where it starts at the run's end x, the same way, and the
// two ends' spans across the axis leave no slit between the floor's step and the outer's: a
// polygon joined on x alone could overlap itself there and turn part of the piece into a hole.
// Where both spans end on the axis the polygon pinches to a point, as within a stretch.
bool continues(const Run& run, const Sample& first, int direction) {
  if (run.direction != direction || run.last.x != first.x) return false;
  cInt top_of_floors = std::max(run.last.floor, first.floor);
  cInt bottom_of_outers = std::min(run.last.outer, first.outer);
  return top_of_floors < bottom_of_outers || (top_of_floors == 0 && bottom_of_outers == 0);
}

void add_samples(Run& run, std::span<const Sample> samples, int direction) {
  for (const Sample& s : samples) {
    IntPoint floor = grid_point(s.x, s.floor);
    // On the axis a floor runs straight: its points between two others there are left out.
    if (s.floor == 0 && run.floor_point_on_axis_between && run.floor.size() >= 2 &&
        run.floor[run.floor.size() - 2].X == 0) {
      run.floor.back() = floor;
    } else {
      push_distinct(run.floor, floor);
    }
    run.floor_point_on_axis_between = s.floor == 0 && s.outer > 0;
    push_distinct(run.outer, grid_point(s.x, s.outer));
  }
  run.last = samples.back();
  run.direction = direction;
}

// Each polygon turns counterclockwise in Clipper's frame, so that their windings add up and never
// cancel.
void close_run(Run& run, std::vector<Path>& polygons) {
  Path& path = run.floor;
  for (auto p = run.outer.rbegin(); p != run.outer.rend(); ++p) push_distinct(path, *p);
  while (path.size() > 1 && path.front() == path.back()) path.pop_back();
  if (run.direction > 0) ClipperLib::ReversePath(path);
  if (path.size() >= 3) polygons.push_back(std::move(path));
  run = Run{};
}

std::vector<Path> polygons_of(std::span<const Stretch> stretches, const Grid& grid) {
  std::vector<Path> polygons;
  Run run;
  for (const Stretch& s : stretches) {
    if (!has_volume(s)) continue;
    Sample samples[4];
    int count = samples_of(s, grid, samples);
    if (count == 0) continue;
    int direction = s.x1 > s.x0 ? 1 : -1;
    if (run.direction != 0 && !continues(run, samples[0], direction)) close_run(run, polygons);
    add_samples(run, std::span<const Sample>(samples, static_cast<size_t>(count)), direction);
  }
  if (run.direction != 0) close_run(run, polygons);
  return polygons;
}

// A cascade: halves united first, then the two results. Neighbours along the profile lie near
// one another, so each result is small wherever the stretches overlap, and the work stays near
// linear in the points. Each polygon is freed once Clipper holds it. Where the windings are
// positive, not merely other than zero: a sliver that rounding turned the wrong way round counts
// as empty rather than filled.
bool unite(std::span<Path> polygons, Paths& result) {
  ClipperLib::Clipper clipper;
  if (polygons.size() <= LEAF_POLYGONS) {
    for (Path& path : polygons) {
      clipper.AddPath(path, ClipperLib::ptSubject, true);
      Path().swap(path);
    }
  } else {
    size_t half = polygons.size() / 2;
    for (std::span<Path> part : {polygons.first(half), polygons.subspan(half)}) {
      Paths united;
      if (!unite(part, united)) return false;
      clipper.AddPaths(united, ClipperLib::ptSubject, true);
    }
  }
  return clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftPositive,
                         ClipperLib::pftPositive);
}

struct PointHash {
  size_t operator()(const IntPoint& p) const {
    return std::hash<long long>()(p.X) * 31 + std::hash<long long>()(p.Y);
  }
};

bool repeats_a_point(const Path& path) {
  Path sorted = path;
  std::sort(sorted.begin(), sorted.end(), [](const IntPoint& a, const IntPoint& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
  });
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

}  // namespace

// Clipper's strictly simple output takes time that grows steeply with the points (four minutes
// for 800 adjoining stretches), so its output may touch itself at a point. Each loop that a
// path closes at a point it passed before is taken out as a loop of its own: parts that touch
// there then share no vertex, and a hole touching its outer loop becomes a hole.
void split_at_touches(Path path, Paths& loops) {
  if (!repeats_a_point(path)) {
    loops.push_back(std::move(path));
    return;
  }
  Path stack;
  std::unordered_map<IntPoint, size_t, PointHash> where;
  for (const IntPoint& p : path) {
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
Path kept_in_half_plane(const Path& path) {
  Path kept;
  kept.reserve(path.size());
  for (IntPoint p : path) {
    p.X = std::max<cInt>(p.X, 0);
    push_distinct(kept, p);
  }
  while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
  return kept;
}

namespace {

// std::upper_bound from `from`, by steps that double: the value sought is mostly a step or two on.
std::vector<double>::const_iterator first_above(std::vector<double>::const_iterator from,
                                                std::vector<double>::const_iterator end,
                                                double bound) {
  auto below = from;
  auto at = from;
  for (ptrdiff_t step = 1; at != end && *at <= bound; step *= 2) {
    below = at;
    at = end - at > step ? at + step : end;
  }
  return std::upper_bound(below, at, bound);
}

// The typed value that rounds to `g`, else the grid's own value; 0 stays 0, so that a point on
// the axis stays exactly on it.
double off_grid(cInt g, int exponent, const std::vector<double>& typed) {
  double exact = std::ldexp(static_cast<double>(g), -exponent);
  if (g == 0) return exact;
  // Values more than a step away from g cannot round to it: the search by rounding is left
  // with the few between, since rounding every value it looks at was most of a large union.
  auto low = std::lower_bound(typed.begin(), typed.end(),
                              std::ldexp(static_cast<double>(g) - 2, -exponent));
  auto high = first_above(low, typed.end(), std::ldexp(static_cast<double>(g) + 2, -exponent));
  auto found = std::partition_point(low, high, [&](double v) { return on_grid(v, exponent) < g; });
  return found != typed.end() && on_grid(*found, exponent) == g ? *found : exact;
}

// The area in units of each axis's largest power of two, where nothing underflows, taken about
// the loop's first point, so that a sliver far from the origin keeps its few bits.
double scaled_area(const OutlineLoop& loop) {
  double largest_x = 0;
  double largest_y = 0;
  for (const OutlinePoint& p : loop) {
    largest_x = std::max(largest_x, std::fabs(p.x));
    largest_y = std::max(largest_y, p.y);
  }
  int ex = largest_x > 0 ? -std::ilogb(largest_x) : 0;
  int ey = largest_y > 0 ? -std::ilogb(largest_y) : 0;
  double ox = std::ldexp(loop[0].x, ex);
  double oy = std::ldexp(loop[0].y, ey);
  double sum = 0;
  for (size_t i = 1; i + 1 < loop.size(); ++i) {
    double ax = std::ldexp(loop[i].x, ex) - ox, ay = std::ldexp(loop[i].y, ey) - oy;
    double bx = std::ldexp(loop[i + 1].x, ex) - ox, by = std::ldexp(loop[i + 1].y, ey) - oy;
    sum += ax * by - bx * ay;
  }
  return sum / 2;
}

std::vector<OutlineLoop> loops_from(Paths& paths, const Grid& grid, const TypedValues& typed) {
  Paths simple;
  for (Path& path : paths) {
    split_at_touches(kept_in_half_plane(path), simple);
    Path().swap(path);
  }
  std::vector<OutlineLoop> loops;
  for (Path& path : simple) {
    if (path.size() >= 3 && ClipperLib::Area(path) != 0) {
      OutlineLoop loop;
      loop.reserve(path.size());
      // Back from Clipper's swapped axes, which also turns each loop the other way round.
      for (auto p = path.rbegin(); p != path.rend(); ++p) {
        loop.push_back(OutlinePoint{off_grid(p->Y, grid.x_exponent, typed.x),
                                    off_grid(p->X, grid.r_exponent, typed.r)});
      }
      // A sliver of a grid step or so has an area on the grid that the doubles' products about
      // the loop's own points no longer resolve: it is left out, as thinner ones round away.
      if (scaled_area(loop) != 0) loops.push_back(std::move(loop));
    }
    Path().swap(path);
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

StretchExtent extent_of(std::span<const Stretch> stretches) {
  StretchExtent extent;
  for (const Stretch& s : stretches) {
    if (!has_volume(s)) continue;
    extent.x = std::max({extent.x, std::fabs(s.x0), std::fabs(s.x1)});
    extent.r = std::max({extent.r, std::fabs(s.r0), std::fabs(s.r1)});
  }
  return extent;
}

UnionStatus union_outline(std::vector<Stretch> stretches, std::vector<OutlineLoop>& loops) {
#ifdef LATHE_CHECKED_OUTPUT
  for (const Stretch& s : stretches) {
    if (!std::isfinite(s.x0) || !std::isfinite(s.r0) || !std::isfinite(s.x1) ||
        !std::isfinite(s.r1) || !std::isfinite(s.wall)) {
      std::fprintf(stderr, "union_outline: a stretch that is not finite\n");
      std::abort();
    }
  }
#endif
  StretchExtent extent = extent_of(stretches);
  if (extent.r == 0) return UnionStatus::NO_VOLUME;
  Grid grid = grid_of(extent);
  UnionStatus lost = std::min(extent.x, extent.r) < SMALLEST_FULL_GRID ? UnionStatus::TOO_SMALL
                                                                       : UnionStatus::TOO_THIN;
  std::vector<Path> polygons = polygons_of(stretches, grid);
  TypedValues typed = typed_values_of(stretches);
  std::vector<Stretch>().swap(stretches);
  if (polygons.empty()) return lost;
  Paths united;
  // Clipper throws where a coordinate passes its range; ours stay below 2^50, so this would be a
  // fault of ours, told as the union's failure rather than ending the run.
  try {
    if (!unite(polygons, united)) return UnionStatus::FAILED;
  } catch (const ClipperLib::clipperException&) {
    return UnionStatus::FAILED;
  }
  std::vector<Path>().swap(polygons);
  loops = loops_from(united, grid, typed);
  if (loops.empty()) return lost;
#ifdef LATHE_CHECKED_OUTPUT
  if (std::string fault = loops_fault(loops); !fault.empty()) {
    std::fprintf(stderr, "union_outline: %s\n", fault.c_str());
    std::abort();
  }
#endif
  return UnionStatus::DONE;
}

std::vector<OutlineLoop> union_outline(std::span<const Stretch> stretches) {
  std::vector<OutlineLoop> loops;
  if (union_outline(std::vector<Stretch>(stretches.begin(), stretches.end()), loops) !=
      UnionStatus::DONE)
    loops.clear();
  return loops;
}

namespace {

// Appends p; a point between two others on one row or column of the grid goes. A path that runs
// back and forth along one line encloses nothing there, so only its ends matter, and Clipper
// is left without the hundreds of overlapping edges that points merged onto one column of a
// coarse grid would give it (a union that took minutes).
void push_straightened(Path& path, IntPoint p) {
  size_t n = path.size();
  if (n >= 2 && ((path[n - 2].X == path[n - 1].X && path[n - 1].X == p.X) ||
                 (path[n - 2].Y == path[n - 1].Y && path[n - 1].Y == p.Y))) {
    path.back() = p;
  } else {
    push_distinct(path, p);
  }
}

// Clipper's frame as the union's: the distance from the axis as its X, the axis as its Y.
Paths scaled_paths(std::span<const OutlineLoop> loops, int exponent) {
  Paths paths;
  for (const OutlineLoop& loop : loops) {
    Path path;
    path.reserve(loop.size());
    for (const OutlinePoint& p : loop)
      push_straightened(path, grid_point(std::llround(std::ldexp(p.x, exponent)),
                                         std::llround(std::ldexp(p.y, exponent))));
    while (path.size() > 1 && path.front() == path.back()) path.pop_back();
    if (path.size() >= 3) paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<OutlineLoop> unscaled_loops(const Paths& paths, int exponent) {
  Paths simple;
  for (const Path& path : paths) split_at_touches(kept_in_half_plane(path), simple);
  std::vector<OutlineLoop> loops;
  for (const Path& path : simple) {
    if (path.size() < 3 || ClipperLib::Area(path) == 0) continue;
    OutlineLoop loop;
    loop.reserve(path.size());
    for (auto p = path.rbegin(); p != path.rend(); ++p)
      loop.push_back(OutlinePoint{std::ldexp(static_cast<double>(p->Y), -exponent),
                                  std::ldexp(static_cast<double>(p->X), -exponent)});
    loops.push_back(std::move(loop));
  }
  return loops;
}

double largest_of(std::span<const OutlineLoop> loops) {
  double largest = 0;
  for (const OutlineLoop& loop : loops)
    for (const OutlinePoint& p : loop) largest = std::max({largest, std::fabs(p.x), p.y});
  return largest;
}

// Every point of `inner` lies within `distance` (grid steps) of `outer`'s area.
bool covered(const Paths& inner, const Paths& outer, double distance) {
  ClipperLib::ClipperOffset offset(2, distance / 16);
  offset.AddPaths(outer, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  Paths grown;
  offset.Execute(grown, distance);
  ClipperLib::Clipper clipper;
  clipper.AddPaths(inner, ClipperLib::ptSubject, true);
  clipper.AddPaths(grown, ClipperLib::ptClip, true);
  Paths left;
  return clipper.Execute(ClipperLib::ctDifference, left, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero) &&
         left.empty();
}

// 40 bits are finer than any merge or tolerance, and keep Clipper's offsets in its faster range.
constexpr int COMPARISON_BITS = 40;

}  // namespace

UnionStatus merge_near_points(std::vector<OutlineLoop>& loops, double step) {
  int exponent = -std::ilogb(step);
  try {
    ClipperLib::Clipper clipper;
    // Clipper leaves out a path whose points all lie on one line, and fails a union of nothing.
    if (!clipper.AddPaths(scaled_paths(loops, exponent), ClipperLib::ptSubject, true)) {
      loops.clear();
      return UnionStatus::NO_VOLUME;
    }
    Paths united;
    if (!clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero))
      return UnionStatus::FAILED;
    loops = unscaled_loops(united, exponent);
  } catch (const ClipperLib::clipperException&) {
    return UnionStatus::FAILED;
  }
  return loops.empty() ? UnionStatus::NO_VOLUME : UnionStatus::DONE;
}

bool within_distance(std::span<const OutlineLoop> a, std::span<const OutlineLoop> b,
                     double distance) {
  double largest = std::max(largest_of(a), largest_of(b)) + distance;
  if (!(largest > 0) || !std::isfinite(largest)) return false;
  int exponent = COMPARISON_BITS - std::ilogb(largest) - 1;
  Paths pa = scaled_paths(a, exponent);
  Paths pb = scaled_paths(b, exponent);
  double steps = std::ldexp(distance, exponent);
  try {
    return covered(pa, pb, steps) && covered(pb, pa, steps);
  } catch (const ClipperLib::clipperException&) {
    return false;
  }
}

std::string loops_fault(std::span<const OutlineLoop> loops) {
  for (size_t i = 0; i < loops.size(); ++i) {
    const OutlineLoop& loop = loops[i];
    std::string which = "loop " + std::to_string(i) + ": ";
    if (loop.size() < 3) return which + "fewer than three points";
    if (scaled_area(loop) == 0) return which + "no area";
    std::vector<std::pair<double, double>> points;
    points.reserve(loop.size());
    for (const OutlinePoint& p : loop) {
      if (!(p.y >= 0) || !std::isfinite(p.x) || !std::isfinite(p.y))
        return which + "a point past the axis or not finite";
      points.emplace_back(p.x, p.y);
    }
    std::sort(points.begin(), points.end());
    if (std::adjacent_find(points.begin(), points.end()) != points.end())
      return which + "a point repeated";
  }
  return "";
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
