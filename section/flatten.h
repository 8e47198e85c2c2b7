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
// The curve's extremes in x and y on the page, where `to_page` takes it, are among the points.
void flatten_segment(const Segment& segment, double tolerance, std::vector<PagePoint>& out,
                     size_t limit = SIZE_MAX, const Matrix& to_page = {1, 0, 0, 1, 0, 0});

// The largest factor by which the matrix stretches a length.
double largest_stretch(const Matrix& m);
