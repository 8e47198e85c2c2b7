#include "converter/raw.h"

#include <cmath>

#include "converter/output.h"

namespace {

// One circle swept by an end of the segment, with its corner at the strip's previous angle.
struct Ring {
  double p;  // position on the axis
  double q;  // distance from the axis
  double y;
  double z;
};

Ring start_ring(double p, double q) { return Ring{p, q, 0, q}; }

void write_corner(double p, double y, double z) {
  write_g(p);
  write_text(" ");
  write_g(y);
  write_text(" ");
  write_g(z);
}

void write_triangle(const TrianglePrefix& prefix, const Ring& a, double a_y, double a_z,
                    const Ring& b, double b_y, double b_z, const Ring& c) {
  if (prefix.first >= 0) {
    write_corner(prefix.first, prefix.second, prefix.third);
    write_text("  ");
  }
  write_corner(a.p, a_y, a_z);
  write_text("  ");
  write_corner(b.p, b_y, b_z);
  write_text("  ");
  write_corner(c.p, c.y, c.z);
  write_text("\n");
}

// Triangles A and B of one surface in one strip, then both rings move on to the new angle.
void write_strip(const TrianglePrefix& prefix, Ring& previous, Ring& current, double sine,
                 double cosine) {
  double prev_y = previous.q * sine;
  double prev_z = previous.q * cosine;
  double cur_y = current.q * sine;
  double cur_z = current.q * cosine;
  if (previous.q > 0) write_triangle(prefix, previous, prev_y, prev_z, current, current.y, current.z, previous);
  if (current.q > 0) write_triangle(prefix, previous, prev_y, prev_z, current, cur_y, cur_z, current);
  previous.y = prev_y;
  previous.z = prev_z;
  current.y = cur_y;
  current.z = cur_z;
}

}  // namespace

void emit_raw_segment(double prev_x, double prev_radius, double x, double radius, double wall,
                      uint8_t segments, const TrianglePrefix& prefix) {
  Ring outer_previous = start_ring(prev_x, prev_radius);
  Ring outer_current = start_ring(x, radius);
  Ring inner_previous = start_ring(prev_x, prev_radius - wall);
  Ring inner_current = start_ring(x, radius - wall);
  double step = (2 * PI_APPROX) / segments;
  // A running sum, not k * step: the last strip ends where the sum of the steps lands.
  double angle = step;
  for (int k = 1; k <= segments; ++k) {
    double sine = std::sin(angle);
    double cosine = std::cos(angle);
    write_strip(prefix, outer_previous, outer_current, sine, cosine);
    if (wall >= 0) write_strip(prefix, inner_previous, inner_current, sine, cosine);
    angle += step;
  }
}
