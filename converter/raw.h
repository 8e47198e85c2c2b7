#pragma once

#include <cstdint>

#include "common/profile.h"

// The 13-digit pi the triangle lists have always been computed with.
inline constexpr double PI_APPROX = 3.141592653589;

// Writes the surface that the stretch from the previous point to the current one sweeps about the
// x axis as flat triangles, one line of nine numbers each, in `segments` strips of equal angle:
// outer triangles always, inner ones when wall >= 0. segments must not be 0. A prefix whose first
// number is not negative is written ahead of every triangle.
void emit_raw_segment(double prev_x, double prev_radius, double x, double radius, double wall,
                      uint8_t segments, const TrianglePrefix& prefix);
