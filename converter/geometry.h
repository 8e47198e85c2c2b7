#pragma once

// The few formulas that several dialects share.

// Every closeness test of the POV-Ray solids: zero length, tiny wall, equal radii, zero radius.
inline constexpr double NEAR_ZERO = 1e-10;

// Bounding boxes move outward by a thousandth of each bound's magnitude.
inline constexpr double BOUND_GROWTH = 1.001;

// A bound moved outward by a thousandth of its magnitude: the low end of a box down, the high
// end up, whatever their signs, so that no box cuts into its own solid.
double grown_low(double low);
double grown_high(double high);

// Where the straight line through (x1, r1) and (x2, r2) reaches radius 0. The radii must differ.
double cone_apex_x(double x1, double r1, double x2, double r2);
