#pragma once

// Writes the stretch from the previous point to the current one as Vivid 2.0 cones about the
// x axis, one line each: the outer cone, and for a hollow segment (wall > 0) the inner cone and
// the rings that close both ends. Leaves the indentation depth as it found it.
void emit_vivid_segment(double prev_x, double prev_radius, double x, double radius, double wall);
