#pragma once

// Every closeness test of the POV-Ray solids: zero length, tiny wall, equal radii, zero radius.
inline constexpr double NEAR_ZERO = 1e-10;

// Bounding boxes move outward by a thousandth of each bound's magnitude.
inline constexpr double BOUND_GROWTH = 1.001;

// A bound moved outward by a thousandth of its magnitude: the low end of a box down, the high
// end up, whatever their signs, so that no box cuts into its own solid.
double grown_low(double low);
double grown_high(double high);

// The indented block "bounded_by { box { <x_low -r -r>  <x_high r r> } }".
void write_bounded_by(double x_low, double r_max, double x_high);

// Where the straight line through (x1, r1) and (x2, r2) reaches radius 0. The radii must differ.
double cone_apex_x(double x1, double r1, double x2, double r2);

// Write the stretch from the previous point to the current one as one POV-Ray 1.0 (object around
// an intersection) or 2.0 (intersection) solid: Cylinder_X or QCone_X quadrics cut by a box, with
// a bounding box and the texture LatheWorkTex. Leave the indentation depth as they found it.
void emit_pov1_segment(double prev_x, double prev_radius, double x, double radius, double wall);
void emit_pov2_segment(double prev_x, double prev_radius, double x, double radius, double wall);
