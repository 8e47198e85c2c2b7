#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/profile.h"

// The outline of a turned piece in the half-plane of (x, distance from the axis): the union of
// the regions its stretches sweep, as closed boundary loops.

// One stretch of a profile: from the previous point to this one, with this point's wall.
struct Stretch {
  double x0 = 0;
  double r0 = 0;
  double x1 = 0;
  double r1 = 0;
  double wall = 0;  // negative solid, positive the thickness of a hollow shell
};

struct OutlinePoint {
  double x = 0;
  double y = 0;  // distance from the axis, never negative; 0 exactly on the axis
};

// A boundary loop: outer loops run counterclockwise (x right, y up), holes clockwise, so that the
// piece always lies to the left. No loop touches itself or another loop along an edge.
using OutlineLoop = std::vector<OutlinePoint>;

// The stretches of a profile's points: one for each point whose wall is not 0, from the point
// before it (IMPLIED_START before the first).
std::vector<Stretch> stretches_of(std::span<const ProfilePoint> points);

enum class UnionStatus {
  DONE,
  NO_VOLUME,  // no stretch with a wall other than 0 has both length and radius
  TOO_SMALL,  // the piece lies below the grid's finest step
  TOO_THIN,   // every stretch with volume is thinner than the grid where it lies
  FAILED,     // Clipper gave up
};

// The largest |x| and |radius| of the stretches that have volume.
struct StretchExtent {
  double x = 0;
  double r = 0;
};
StretchExtent extent_of(std::span<const Stretch> stretches);

// Below this a piece's grid has fewer than 2^50 steps: the finest step is 2^-1074.
inline constexpr double SMALLEST_FULL_GRID = 0x1p-1024;

// The union of the stretches' regions. Each region lies below |r(x)| and, for a positive wall,
// above max(0, r(x) - wall), r linear between the stretch's ends; a stretch of zero length or
// area adds nothing. Coordinates are rounded to a grid: x and the radius each scaled by the power
// of two that fits its largest value into the grid; a stretch whose region is nowhere wider than
// two of the grid's steps across its length adds nothing where the grid has all its steps. `loops`
// is set only when DONE. The stretches are freed as soon as Clipper's polygons hold them.
UnionStatus union_outline(std::vector<Stretch> stretches, std::vector<OutlineLoop>& loops);

// The same union's loops, empty unless DONE.
std::vector<OutlineLoop> union_outline(std::span<const Stretch> stretches);

// The loops with every point moved to the nearest multiple of `step` (a power of two, so that the
// multiples are exact) and united again: points closer than the step become one, a point within
// half a step of the axis lies on it, and a sliver thinner than the step goes. DONE, NO_VOLUME
// when nothing is left, or FAILED.
UnionStatus merge_near_points(std::vector<OutlineLoop>& loops, double step);

// True when every point of either loops' area lies within `distance` of the other's (up to a
// sixteenth of it, where the distance around a corner is measured on a polygon).
bool within_distance(std::span<const OutlineLoop> a, std::span<const OutlineLoop> b,
                     double distance);

// What is wrong with the loops as a union's result, empty when nothing is: a loop of fewer than
// three points or zero area, a point repeated within a loop, a point past the axis.
std::string loops_fault(std::span<const OutlineLoop> loops);

// 2 pi times the integral of y over the area the loops enclose (Pappus).
double revolved_volume(std::span<const OutlineLoop> loops);
