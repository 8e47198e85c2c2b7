#include "converter/raw.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "converter/number.h"
#include "converter/output.h"
#include "converter/povray.h"

namespace {

// Up to three "%g" numbers with a blank between them. Every corner is printed in two to four
// triangles, so its text is made once: the same double always gives the same text.
struct Text {
  char bytes[3 * MAX_G_TEXT + 2 + MAX_G_ROOM];
  size_t size = 0;

  std::string_view view() const { return {bytes, size}; }
  void add(double value) { size = static_cast<size_t>(format_g(bytes + size, value) - bytes); }
  void add_blank() { bytes[size++] = ' '; }
};

Text position_text(double p) {
  Text text;
  text.add(p);
  return text;
}

Text corner_text(const Text& position, double y, double z) {
  Text text = position;
  text.add_blank();
  text.add(y);
  text.add_blank();
  text.add(z);
  return text;
}

// One circle swept by an end of the segment, with the text of its corner at the strip's
// previous angle.
struct Ring {
  Text position;
  double q;         // the radius, whose sign decides the triangles
  double distance;  // how far the corners lie from the axis: q, or 0 for an apex
  Text corner;
};

Ring start_ring(double p, double q) {
  Ring ring{position_text(p), q, q, {}};
  ring.corner = corner_text(ring.position, 0, q);
  return ring;
}

void write_triangle(std::string_view prefix, const Text& a, const Text& b, const Text& c) {
  write_text(prefix);
  write_text(a.view());
  write_text("  ");
  write_text(b.view());
  write_text("  ");
  write_text(c.view());
  write_text("\n");
}

// Triangles A and B of one surface in one strip; then both rings move on to the new angle.
void write_strip(std::string_view prefix, Ring& previous, Ring& current, double sine,
                 double cosine) {
  Text previous_now =
      corner_text(previous.position, previous.distance * sine, previous.distance * cosine);
  Text current_now =
      corner_text(current.position, current.distance * sine, current.distance * cosine);
  if (previous.q > 0) write_triangle(prefix, previous_now, current.corner, previous.corner);
  if (current.q > 0) write_triangle(prefix, previous_now, current_now, current.corner);
  previous.corner = previous_now;
  current.corner = current_now;
}

// Where the inner radius changes sign along the stretch, the bore ends where it reaches 0: the
// circle at the negative end would lie across the axis, so it shrinks to the apex on the axis.
// Its radius stays negative, which keeps its triangle out as before.
void close_bore_at_apex(Ring& negative, double apex) {
  negative.position = position_text(apex);
  negative.distance = 0;
  negative.corner = corner_text(negative.position, 0, 0);
}

Text prefix_text(const TrianglePrefix& prefix) {
  Text text;
  if (!(prefix.first >= 0)) return text;
  text.add(prefix.first);
  text.add_blank();
  text.add(prefix.second);
  text.add_blank();
  text.add(prefix.third);
  text.add_blank();
  text.add_blank();
  return text;
}

}  // namespace

void emit_raw_segment(double prev_x, double prev_radius, double x, double radius, double wall,
                      uint8_t segments, const TrianglePrefix& prefix) {
  Text prefix_words = prefix_text(prefix);
  Ring outer_previous = start_ring(prev_x, prev_radius);
  Ring outer_current = start_ring(x, radius);
  Ring inner_previous = start_ring(prev_x, prev_radius - wall);
  Ring inner_current = start_ring(x, radius - wall);
  double a = prev_radius - wall;
  double b = radius - wall;
  if (a > 0 && b < 0) close_bore_at_apex(inner_current, cone_apex_x(prev_x, a, x, b));
  if (a < 0 && b > 0) close_bore_at_apex(inner_previous, cone_apex_x(prev_x, a, x, b));
  double step = (2 * PI_APPROX) / segments;
  // A running sum, not k * step: the last strip ends where the sum of the steps lands.
  double angle = step;
  for (int k = 1; k <= segments; ++k) {
    double sine = std::sin(angle);
    double cosine = std::cos(angle);
    write_strip(prefix_words.view(), outer_previous, outer_current, sine, cosine);
    if (wall >= 0) write_strip(prefix_words.view(), inner_previous, inner_current, sine, cosine);
    angle += step;
  }
}
