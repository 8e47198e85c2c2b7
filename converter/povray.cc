#include "converter/povray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "converter/indent.h"
#include "converter/output.h"

namespace {

enum class Pov { ONE, TWO };

// A solid's line is put together in place: its literal pieces and at most six numbers.
constexpr size_t SOLID_LINE_ROOM = 64 + 6 * (MAX_G_ROOM + 1);

char* solid_line() { return indented_room(indent_width(), SOLID_LINE_ROOM); }

// "%g" is symmetric in the sign: a negated number is its text with the sign taken off or put on.
char* put_negated(char* at, const NumberText& number) {
  if (number.bytes[0] == '-') {
    std::memcpy(at, number.bytes + 1, MAX_G_ROOM - 1);
    return at + number.size - 1;
  }
  *at = '-';
  return put_g(at + 1, number);
}

// A radius stands twice in a row, for y and z: formatted once.
char* put_radius_twice(char* at, const NumberText& radius) {
  return put_g(put_literal(put_g(at, radius), " "), radius);
}

void write_cylinder(Pov pov, double r, bool inverse) {
  NumberText radius = g_text(r);
  char* p = solid_line();
  // POV-Ray 2.0 has the comma only in the inner cylinder; the outer one never had it.
  p = pov == Pov::TWO && inverse ? put_literal(p, "quadric { Cylinder_X  scale <1, ")
                                 : put_literal(p, "quadric { Cylinder_X  scale <1 ");
  p = put_radius_twice(p, radius);
  output_advance(inverse ? put_literal(p, "> inverse }\n") : put_literal(p, "> }\n"));
}

void write_cone(Pov pov, double apex, double length, double r, bool inverse) {
  NumberText scale_x = g_text(length);
  NumberText radius = g_text(r);
  NumberText apex_x = g_text(apex);
  char* p = put_literal(solid_line(), "quadric { QCone_X  scale <");
  p = put_radius_twice(put_literal(put_g(p, scale_x), " "), radius);
  p = pov == Pov::ONE ? put_literal(p, ">  translate <") : put_literal(p, ">  translate ");
  p = put_g(p, apex_x);
  p = pov == Pov::ONE ? put_literal(p, " 0 0>") : put_literal(p, "*x");
  output_advance(inverse ? put_literal(p, " inverse }\n") : put_literal(p, " }\n"));
}

void write_box(double x_low, double r_max, double x_high) {
  NumberText radius = g_text(r_max);
  NumberText low = g_text(x_low);
  NumberText high = g_text(x_high);
  char* p = put_g(put_literal(solid_line(), "box { <"), low);
  p = put_negated(put_literal(p, " "), radius);
  p = put_negated(put_literal(p, " "), radius);
  p = put_g(put_literal(p, ">  <"), high);
  p = put_radius_twice(put_literal(p, " "), radius);
  output_advance(put_literal(p, "> }\n"));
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
constexpr RunLine OPEN_POV1[] = {
    {0, "object\n"}, {0, "{\n"}, {1, "intersection\n"}, {0, "{\n"}, {1, ""}};
constexpr RunLine OPEN_POV2[] = {{0, "intersection\n"}, {0, "{\n"}, {1, ""}};
constexpr RunLine MIDDLE_POV1[] = {
    {-1, "} // intersection\n"}, {0, "bounded_by\n"}, {0, "{\n"}, {1, ""}};
constexpr RunLine MIDDLE_POV2[] = {{0, "bounded_by\n"}, {0, "{\n"}, {1, ""}};
constexpr RunLine CLOSE_POV1[] = {{-1, "}\n"},           {0, "texture\n"}, {0, "{\n"},
                                  {1, "LatheWorkTex\n"}, {-1, "}\n"},      {-1, "} // object\n"}};
constexpr RunLine CLOSE_POV2[] = {{-1, "}\n"}, {0, "texture\n"},
                                  {0, "{\n"},  {1, "LatheWorkTex\n"},
                                  {-1, "}\n"}, {-1, "} // intersection\n"}};

IndentedRun open_runs[] = {indented_run(OPEN_POV1), indented_run(OPEN_POV2)};
IndentedRun middle_runs[] = {indented_run(MIDDLE_POV1), indented_run(MIDDLE_POV2)};
IndentedRun close_runs[] = {indented_run(CLOSE_POV1), indented_run(CLOSE_POV2)};

int run_index(Pov pov) { return pov == Pov::ONE ? 0 : 1; }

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
  write_run(open_runs[run_index(pov)]);
  double outer_apex = write_outer_surface(pov, prev_x, prev_radius, x, radius);
  if (wall > 0 && (prev_radius - wall > 0 || radius - wall > 0)) {
    write_inner_surface(pov, prev_x, prev_radius, x, radius, wall, outer_apex);
  }
  write_box(x_low, r_max, x_high);
  write_run(middle_runs[run_index(pov)]);
  write_box(grown_low(x_low), r_max * BOUND_GROWTH, grown_high(x_high));
  write_run(close_runs[run_index(pov)]);
}

}  // namespace

double grown_low(double low) { return low > 0 ? low / BOUND_GROWTH : low * BOUND_GROWTH; }

double grown_high(double high) { return high >= 0 ? high * BOUND_GROWTH : high / BOUND_GROWTH; }

void write_bounded_by(double x_low, double r_max, double x_high) {
  write_indented("bounded_by\n");
  write_indented("{\n");
  indent_in();
  write_box(x_low, r_max, x_high);
  indent_out();
  write_indented("}\n");
}

double cone_apex_x(double x1, double r1, double x2, double r2) {
  return x2 - ((x2 - x1) / (r2 - r1)) * r2;
}

void emit_pov1_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  emit_pov_segment(Pov::ONE, prev_x, prev_radius, x, radius, wall);
}

void emit_pov2_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  emit_pov_segment(Pov::TWO, prev_x, prev_radius, x, radius, wall);
}
