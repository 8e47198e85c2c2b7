#include "converter/raw.h"

#include <cmath>
#include <cstring>

#include "converter/geometry.h"
#include "converter/number.h"
#include "converter/output.h"

namespace {

// A segment count is 8 bits; the corners of a circle go from angle 0 to angle `segments`.
constexpr int CORNERS = UINT8_MAX + 1;

// The sines and cosines of the angles a(1) to a(n) of n strips: the same running sum and the same
// calls every time, so the same doubles, computed once per strip count instead of once per segment.
// Keyed by the strip count, all they depend on, so they never need a reset.
struct Angles {
  int segments = 0;
  double sine[CORNERS];
  double cosine[CORNERS];
};

Angles angles;

void prepare_angles(int segments) {
  if (angles.segments == segments) return;
  double step = (2 * PI_APPROX) / segments;
  // A running sum, not k * step: the last strip ends where the sum of the steps lands.
  double angle = step;
  for (int k = 1; k <= segments; ++k) {
    angles.sine[k] = std::sin(angle);
    angles.cosine[k] = std::cos(angle);
    angle += step;
  }
  angles.segments = segments;
}

// Room for "%g" text in fixed-size pieces, so that a line is put together with copies of constant
// size: a position and its blank, and the "y z" of a corner.
constexpr size_t POSITION_ROOM = 16;
constexpr size_t ANGLE_ROOM = 32;
static_assert(POSITION_ROOM >= MAX_G_TEXT + 1 && ANGLE_ROOM >= 2 * MAX_G_TEXT + 1);
static_assert(POSITION_ROOM + 8 >= MAX_G_ROOM && ANGLE_ROOM + 8 >= MAX_G_TEXT + 1 + MAX_G_ROOM);

// The "y z" texts of a circle of one radius at every angle: a circle's texts depend on its radius
// alone, so the circle that ends one segment (and both circles of a cylinder) reuse them. Keyed by
// the radius's bits and the strip count, all the texts depend on, so they never need a reset.
struct CircleTexts {
  uint64_t distance_bits = 0;
  int segments = 0;  // 0: the slot is empty
  unsigned last_call = 0;
  char text[CORNERS][ANGLE_ROOM + 8];
  uint8_t size[CORNERS];
};

// Six slots: a call uses at most four, so a slot is never taken from a circle still in use.
constexpr int CIRCLE_SLOTS = 6;
CircleTexts circles[CIRCLE_SLOTS];
unsigned call_number = 0;

// All the circle's numbers are scaled before any is placed as text: in one loop the scaling of
// one number overlaps the next one's (12 against 19 ns a number here).
void fill_circle(CircleTexts& circle, double distance, int segments) {
  double values[2 * CORNERS];
  GDigits scaled[2 * CORNERS];
  // The first corner lies at angle 0 exactly: y is 0, z the distance.
  values[0] = 0;
  values[1] = distance;
  for (int k = 1; k <= segments; ++k) {
    values[2 * k] = distance * angles.sine[k];
    values[2 * k + 1] = distance * angles.cosine[k];
  }
  scale_all(values, scaled, 2 * (segments + 1));
  for (int k = 0; k <= segments; ++k) {
    char* p = place_g(circle.text[k], values[2 * k], scaled[2 * k]);
    *p++ = ' ';
    p = place_g(p, values[2 * k + 1], scaled[2 * k + 1]);
    circle.size[k] = static_cast<uint8_t>(p - circle.text[k]);
  }
}

CircleTexts* oldest_free_slot() {
  CircleTexts* oldest = nullptr;
  for (CircleTexts& circle : circles) {
    if (circle.last_call == call_number) continue;  // in use by this call
    if (!oldest || circle.last_call < oldest->last_call) oldest = &circle;
  }
  return oldest;
}

const CircleTexts& circle_texts(double distance, int segments) {
  uint64_t bits;
  std::memcpy(&bits, &distance, sizeof bits);
  for (CircleTexts& circle : circles) {
    if (circle.segments == segments && circle.distance_bits == bits) {
      circle.last_call = call_number;
      return circle;
    }
  }
  CircleTexts& circle = *oldest_free_slot();
  fill_circle(circle, distance, segments);
  circle.distance_bits = bits;
  circle.segments = segments;
  circle.last_call = call_number;
  return circle;
}

// One circle swept by an end of the segment.
struct Ring {
  char position[POSITION_ROOM + 8];  // "%g" of the axial position and a blank
  size_t position_size;
  double q;  // the radius, whose sign decides the triangles
  const CircleTexts* circle;
};

Ring make_ring(double p, double q, double distance, int segments) {
  Ring ring;
  char* end = format_g(ring.position, p);
  *end++ = ' ';
  ring.position_size = static_cast<size_t>(end - ring.position);
  ring.q = q;
  ring.circle = &circle_texts(distance, segments);
  return ring;
}

void put_corner(LineBuilder& line, const Ring& ring, int k) {
  put_bytes(line, ring.position, POSITION_ROOM, ring.position_size);
  put_bytes(line, ring.circle->text[k], ANGLE_ROOM, ring.circle->size[k]);
}

struct Prefix {
  char text[3 * MAX_G_TEXT + 4 + MAX_G_ROOM] = {};
  size_t size = 0;
};

Prefix prefix_text(const TrianglePrefix& prefix) {
  Prefix text;
  if (!(prefix.first >= 0)) return text;
  char* p = text.text;
  p = format_g(p, prefix.first);
  *p++ = ' ';
  p = format_g(p, prefix.second);
  *p++ = ' ';
  p = format_g(p, prefix.third);
  std::memcpy(p, "  ", 2);
  text.size = static_cast<size_t>(p + 2 - text.text);
  return text;
}

constexpr size_t LINE_ROOM = sizeof(Prefix::text) + 3 * (POSITION_ROOM + ANGLE_ROOM + 2) + 8;

void write_triangle(const Prefix& prefix, const Ring& a, int ka, const Ring& b, int kb,
                    const Ring& c, int kc) {
  LineBuilder line = begin_line(LINE_ROOM);
  if (prefix.size > 0) put_bytes(line, prefix.text, sizeof prefix.text, prefix.size);
  put_corner(line, a, ka);
  put_literal(line, "  ");
  put_corner(line, b, kb);
  put_literal(line, "  ");
  put_corner(line, c, kc);
  put_literal(line, "\n");
  end_line(line);
}

// Triangles A and B of one surface in strip k, which runs from angle k - 1 to angle k.
void write_strip(const Prefix& prefix, const Ring& previous, const Ring& current, int k) {
  if (previous.q > 0) write_triangle(prefix, previous, k, current, k - 1, previous, k - 1);
  if (current.q > 0) write_triangle(prefix, previous, k, current, k, current, k - 1);
}

}  // namespace

void emit_raw_segment(double prev_x, double prev_radius, double x, double radius, double wall,
                      uint8_t segments, const TrianglePrefix& prefix) {
  ++call_number;
  prepare_angles(segments);
  Prefix prefix_words = prefix_text(prefix);
  Ring outer_previous = make_ring(prev_x, prev_radius, prev_radius, segments);
  Ring outer_current = make_ring(x, radius, radius, segments);
  bool inner = wall >= 0;
  Ring inner_previous;
  Ring inner_current;
  if (inner) {
    double a = prev_radius - wall;
    double b = radius - wall;
    // Where the inner radius changes sign along the stretch, the bore ends where it reaches 0: the
    // circle at the negative end would lie across the axis, so it shrinks to the apex on the axis.
    // Its radius stays negative, which keeps its triangle out as before.
    bool opens = a < 0 && b > 0;
    bool closes = a > 0 && b < 0;
    double apex = opens || closes ? cone_apex_x(prev_x, a, x, b) : 0;
    inner_previous = opens ? make_ring(apex, a, 0, segments) : make_ring(prev_x, a, a, segments);
    inner_current = closes ? make_ring(apex, b, 0, segments) : make_ring(x, b, b, segments);
  }
  for (int k = 1; k <= segments; ++k) {
    write_strip(prefix_words, outer_previous, outer_current, k);
    if (inner) write_strip(prefix_words, inner_previous, inner_current, k);
  }
}
