#pragma once

#include <span>

#include "section/outline.h"

// What potters and turners ask of a piece: its size, its weight, and what it holds. Of the
// section turned a whole turn, exact: no facets, and no cut of --angle.
struct PieceFigures {
  double height_mm = 0;     // from the lowest point to the highest along the axis
  double diameter_mm = 0;   // twice the largest radius
  double volume_mm3 = 0;    // the solid's
  double capacity_mm3 = 0;  // the water it holds standing upright, filled until it would spill
  double weight_g = 0;      // the volume at the density given; 0 without one
};

// The figures of a union's loops in millimetres, standing upright (x up the axis), at
// `density` grams a cubic centimetre (0: no weight).
PieceFigures piece_figures(std::span<const OutlineLoop> loops, double density = 0);

// Water poured down the axis from above lands on the highest point of the piece there (nothing
// there, and it runs through: 0), runs down the surface it lands on, dripping from overhangs
// onto what lies below, to where the surface rises on: there it pools. The pool's level rises
// through the heights of the loops' points, its water the air below that level connected to the
// pool, until that air would reach the outside: the capacity is the air's volume at the highest
// level that does not. Running off the piece, the water holds nothing. Clipper's failure (for
// want of memory) throws std::bad_alloc.
double capacity_of(std::span<const OutlineLoop> loops);
