#pragma once

#include <cstdint>
#include <span>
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

// The union of the stretches' regions. Each region lies below |r(x)| and, for a positive wall,
// above max(0, r(x) - wall), r linear between the stretch's ends; a stretch of zero length or
// area adds nothing. Coordinates are rounded to a grid of a power of two that fits the largest.
std::vector<OutlineLoop> union_outline(std::span<const Stretch> stretches);

// 2 pi times the integral of y over the area the loops enclose (Pappus).
double revolved_volume(std::span<const OutlineLoop> loops);
