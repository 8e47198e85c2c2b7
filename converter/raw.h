#pragma once

#include <cstdint>

// Three numbers written ahead of every triangle when the first of them is not negative.
struct TrianglePrefix {
  double first = -1;
  double second = -1;
  double third = -1;
};

// The 13-digit pi the triangle lists have always been computed with.
inline constexpr double PI_APPROX = 3.141592653589;

// Writes the surface that the stretch from the previous point to the current one sweeps about the
// x axis as flat triangles, one line of nine numbers each, in `segments` strips of equal angle:
// outer triangles always, inner ones when wall >= 0. segments must not be 0.
void emit_raw_segment(double prev_x, double prev_radius, double x, double radius, double wall,
                      uint8_t segments, const TrianglePrefix& prefix);
