#include "converter/povray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "converter/geometry.h"
#include "converter/indent.h"
#include "converter/output.h"

namespace {

enum class Pov { ONE, TWO };

// A solid's line is put together in place: its literal pieces and at most six numbers.
constexpr size_t SOLID_LINE_ROOM = 64 + 6 * (MAX_G_ROOM + 1);

LineBuilder solid_line() { return begin_indented_line(indent_width(), SOLID_LINE_ROOM); }

// "%g" is symmetric in the sign: a negated number is its text with the sign taken off or put on.
void put_negated(LineBuilder& line, const NumberText& number) {
  if (number.bytes[0] == '-') {
    put_bytes(line, number.bytes + 1, MAX_G_ROOM - 1, number.size - 1);
  } else {
    put_literal(line, "-");
    put_g(line, number);
  }
}

// A radius stands twice in a row, for y and z: formatted once.
void put_radius_twice(LineBuilder& line, const NumberText& radius) {
  put_g(line, radius);
  put_literal(line, " ");
  put_g(line, radius);
}

// An inner surface is the inverse of its quadric.
void end_solid(LineBuilder& line, bool inverse) {
  if (inverse) {
    put_literal(line, " inverse }\n");
  } else {
    put_literal(line, " }\n");
  }
  end_line(line);
}

void write_cylinder(Pov pov, double r, bool inverse) {
  NumberText radius = number_text(r);
  LineBuilder line = solid_line();
  // POV-Ray 2.0 has the comma only in the inner cylinder; the outer one never had it.
  if (pov == Pov::TWO && inverse) {
    put_literal(line, "quadric { Cylinder_X  scale <1, ");
  } else {
    put_literal(line, "quadric { Cylinder_X  scale <1 ");
  }
  put_radius_twice(line, radius);
  put_literal(line, ">");
  end_solid(line, inverse);
}

void write_cone(Pov pov, double apex, double length, double r, bool inverse) {
  NumberText scale_x = number_text(length);
  NumberText radius = number_text(r);
  NumberText apex_x = number_text(apex);
  LineBuilder line = solid_line();
  put_literal(line, "quadric { QCone_X  scale <");
  put_g(line, scale_x);
  put_literal(line, " ");
  put_radius_twice(line, radius);
  if (pov == Pov::ONE) {
    put_literal(line, ">  translate <");
    put_g(line, apex_x);
    put_literal(line, " 0 0>");
  } else {
    put_literal(line, ">  translate ");
    put_g(line, apex_x);
    put_literal(line, "*x");
  }
  end_solid(line, inverse);
}

void write_box(double x_low, double r_max, double x_high) {
  NumberText radius = number_text(r_max);
  NumberText low = number_text(x_low);
  NumberText high = number_text(x_high);
  LineBuilder line = solid_line();
  put_literal(line, "box { <");
  put_g(line, low);
  put_literal(line, " ");
  put_negated(line, radius);
  put_literal(line, " ");
  put_negated(line, radius);
  put_literal(line, ">  <");
  put_g(line, high);
  put_literal(line, " ");
  put_radius_twice(line, radius);
  put_literal(line, "> }\n");
  end_line(line);
}

bool near_zero(double value) { return std::fabs(value) < NEAR_ZERO; }

// Radii within a hundred-thousandth of the stretch's size make a cylinder: the cone through them
// would have its apex so far away that POV-Ray loses the quadric, and the radius it gives up is
// less than a pixel of any picture of the piece.
bool radii_count_as_equal(double prev_x, double prev_radius, double x, double radius) {
  double difference = std::fabs(prev_radius - radius);
  if (difference < NEAR_ZERO) return true;
  double size = std::max({std::fabs(prev_radius), std::fabs(radius), std::fabs(x - prev_x)});
  return difference <= 1e-5 * size;
}

// A cone's apex lies on an end whose radius is 0; otherwise on the line through both ends.
double outer_apex_x(double prev_x, double prev_radius, double x, double radius) {
  if (near_zero(prev_radius)) return near_zero(prev_x) ? 0 : prev_x;
  if (near_zero(radius)) return near_zero(x) ? 0 : x;
  return cone_apex_x(prev_x, prev_radius, x, radius);
}

// Returns the apex of the outer cone, which the inner cone is measured from.
double write_outer_surface(Pov pov, double prev_x, double prev_radius, double x, double radius) {
  if (radii_count_as_equal(prev_x, prev_radius, x, radius)) {
    if (std::fabs(prev_radius) > NEAR_ZERO) write_cylinder(pov, prev_radius, false);
    return 0;
  }
  double apex = outer_apex_x(prev_x, prev_radius, x, radius);
  // A cone that starts on the axis is scaled at its other end: a scale of 0 draws nothing.
  if (near_zero(prev_radius)) {
    write_cone(pov, apex, std::fabs(apex - x), radius, false);
  } else {
    write_cone(pov, apex, std::fabs(apex - prev_x), prev_radius, false);
  }
  return apex;
}

// The apex of the cone through the two inner radii a and b. An end whose inner radius is 0 is
// the apex itself; an outer radius of 0 at the previous end leaves no ratio to scale by.
double inner_apex_x(double prev_x, double prev_radius, double x, double a, double b,
                    double outer_apex) {
  if (near_zero(a)) return prev_x;
  if (near_zero(b)) return x;
  if (!near_zero(prev_radius)) return (a / prev_radius) * (outer_apex - prev_x) + prev_x;
  return cone_apex_x(prev_x, a, x, b);
}

void write_plane(double normal_x, double distance) {
  write_indent();
  write_text(normal_x > 0 ? "plane { <1 0 0> " : "plane { <-1 0 0> ");
  write_g(distance);
  write_text(" }\n");
}

// A double cone would also carve beyond its apex, where the inner radius is negative: the plane
// through the apex keeps only the nappe on the side of the end whose inner radius is positive.
void write_clipped_cone(Pov pov, double apex, double length, double r, double bore_end_x) {
  write_indented("intersection\n");
  write_indented("{\n");
  indent_in();
  write_cone(pov, apex, length, r, false);
  if (bore_end_x < apex) {
    write_plane(1, apex);
  } else {
    write_plane(-1, -apex);
  }
  write_indented("inverse\n");
  indent_out();
  write_indented("}\n");
}

bool opposite_signs(double a, double b) {
  return (a >= NEAR_ZERO && b <= -NEAR_ZERO) || (a <= -NEAR_ZERO && b >= NEAR_ZERO);
}

void write_inner_cone(Pov pov, double prev_x, double prev_radius, double x, double radius,
                      double wall, double outer_apex) {
  double a = prev_radius - wall;
  double b = radius - wall;
  if (a < NEAR_ZERO && b < NEAR_ZERO) return;
  double apex = inner_apex_x(prev_x, prev_radius, x, a, b, outer_apex);
  // Scaled at an end whose inner radius is positive, so the radius factors are never 0.
  bool at_previous = a >= NEAR_ZERO;
  double length = std::fabs(apex - (at_previous ? prev_x : x));
  double r = at_previous ? a : b;
  if (opposite_signs(a, b)) {
    write_clipped_cone(pov, apex, length, r, at_previous ? prev_x : x);
  } else {
    write_cone(pov, apex, length, r, true);
  }
}

void write_inner_surface(Pov pov, double prev_x, double prev_radius, double x, double radius,
                         double wall, double outer_apex) {
  if (radii_count_as_equal(prev_x, prev_radius, x, radius)) {
    if (prev_radius - wall > 0) write_cylinder(pov, prev_radius - wall, true);
    return;
  }
  write_inner_cone(pov, prev_x, prev_radius, x, radius, wall, outer_apex);
}

// The fixed lines around a solid's numbers, by dialect: before the quadrics, between the cutting
// box and the bounding box, and after the bounding box.
constexpr FixedLine OPEN_POV1[] = {
    {0, "object\n"}, {0, "{\n"}, {1, "intersection\n"}, {0, "{\n"}, {1, ""}};
constexpr FixedLine OPEN_POV2[] = {{0, "intersection\n"}, {0, "{\n"}, {1, ""}};
constexpr FixedLine MIDDLE_POV1[] = {
    {-1, "} // intersection\n"}, {0, "bounded_by\n"}, {0, "{\n"}, {1, ""}};
constexpr FixedLine MIDDLE_POV2[] = {{0, "bounded_by\n"}, {0, "{\n"}, {1, ""}};
constexpr FixedLine CLOSE_POV1[] = {{-1, "}\n"},           {0, "texture\n"}, {0, "{\n"},
                                    {1, "LatheWorkTex\n"}, {-1, "}\n"},      {-1, "} // object\n"}};
constexpr FixedLine CLOSE_POV2[] = {{-1, "}\n"}, {0, "texture\n"},
                                    {0, "{\n"},  {1, "LatheWorkTex\n"},
                                    {-1, "}\n"}, {-1, "} // intersection\n"}};

FixedLines open_lines[] = {fixed_lines(OPEN_POV1), fixed_lines(OPEN_POV2)};
FixedLines middle_lines[] = {fixed_lines(MIDDLE_POV1), fixed_lines(MIDDLE_POV2)};
FixedLines close_lines[] = {fixed_lines(CLOSE_POV1), fixed_lines(CLOSE_POV2)};

int dialect_index(Pov pov) { return pov == Pov::ONE ? 0 : 1; }

void emit_pov_segment(Pov pov, double prev_x, double prev_radius, double x, double radius,
                      double wall) {
  if (near_zero(prev_x - x)) {
    if (std::fabs(wall) <= NEAR_ZERO) return;
    // A face across the axis gets a sliver of thickness; at x = 0 it stays flat.
    prev_x *= BOUND_GROWTH;
  }
  double x_low = prev_x < x ? prev_x : x;
  double x_high = prev_x > x ? prev_x : x;
  double r_max = prev_radius > radius ? prev_radius : radius;
  write_fixed_lines(open_lines[dialect_index(pov)]);
  double outer_apex = write_outer_surface(pov, prev_x, prev_radius, x, radius);
  if (wall > 0 && (prev_radius - wall > 0 || radius - wall > 0)) {
    write_inner_surface(pov, prev_x, prev_radius, x, radius, wall, outer_apex);
  }
  write_box(x_low, r_max, x_high);
  write_fixed_lines(middle_lines[dialect_index(pov)]);
  write_box(grown_low(x_low), r_max * BOUND_GROWTH, grown_high(x_high));
  write_fixed_lines(close_lines[dialect_index(pov)]);
}

}  // namespace

void write_bounded_by(double x_low, double r_max, double x_high) {
  write_indented("bounded_by\n");
  write_indented("{\n");
  indent_in();
  write_box(x_low, r_max, x_high);
  indent_out();
  write_indented("}\n");
}

void emit_pov1_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  emit_pov_segment(Pov::ONE, prev_x, prev_radius, x, radius, wall);
}

void emit_pov2_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  emit_pov_segment(Pov::TWO, prev_x, prev_radius, x, radius, wall);
}
