#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "section/shapes.h"

// Curves to polygons: each segment's end is its exact end point, the points in between lie on the
// curve, and no point of the curve is farther than `tolerance` from the polygon. Splitting goes
// where the curve bends, so straight stretches take few points.

// Appends the points after the segment's start, up to and including its end, in the segment's own
// coordinates. Once `out` holds `limit` points, no curve is split further: the caller refuses.
void flatten_segment(const Segment& segment, double tolerance, std::vector<PagePoint>& out,
                     size_t limit = SIZE_MAX);

// The largest factor by which the matrix stretches a length.
double largest_stretch(const Matrix& m);
