#include "section/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "section/shapes.h"

namespace {

// The exact point of a segment at parameter t in [0, 1].
PagePoint exact(const Segment& s, double t) {
  auto lerp = [](PagePoint a, PagePoint b, double u) {
    return PagePoint{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
  };
  switch (s.kind) {
    case SegmentKind::LINE:
      return lerp(s.p[0], s.p[1], t);
    case SegmentKind::QUADRATIC:
      // Repeated interpolation: (0,0), (50,80), (100,0) at t = 0.5 give (25,40) and (75,40), then
      // (50,40).
      return lerp(lerp(s.p[0], s.p[1], t), lerp(s.p[1], s.p[2], t), t);
    case SegmentKind::CUBIC: {
      PagePoint a = lerp(s.p[0], s.p[1], t), b = lerp(s.p[1], s.p[2], t),
                c = lerp(s.p[2], s.p[3], t);
      return lerp(lerp(a, b, t), lerp(b, c, t), t);
    }
    case SegmentKind::ARC:
      return arc_point(s, s.start + s.sweep * t);
  }
  return {};
}

// Takes the nearest edge; with fewer than two points there is none, and the INFINITY returned
// exceeds every tolerance.
double distance_to_polyline(PagePoint p, const std::vector<PagePoint>& line) {
  double best = INFINITY;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    PagePoint a = line[i], b = line[i + 1];
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Clamping keeps the foot on the edge: for (0,0) to (10,0) and p = (13,4), t drops from 1.3 to
    // 1 and the distance is 5, not 4. A zero-length edge takes t = 0 instead of dividing by zero.
    double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

Segment cubic(PagePoint a, PagePoint b, PagePoint c, PagePoint d) {
  Segment s;
  s.kind = SegmentKind::CUBIC;
  s.p[0] = a, s.p[1] = b, s.p[2] = c, s.p[3] = d;
  return s;
}

Segment quadratic(PagePoint a, PagePoint b, PagePoint c) {
  Segment s;
  s.kind = SegmentKind::QUADRATIC;
  s.p[0] = a, s.p[1] = b, s.p[2] = c;
  return s;
}

Segment arc(PagePoint center, double rx, double ry, double rotation, double start, double sweep) {
  Segment s;
  s.kind = SegmentKind::ARC;
  s.center = center, s.rx = rx, s.ry = ry, s.rotation = rotation, s.start = start, s.sweep = sweep;
  // arc_point reads the segment, so the centre, radii and rotation have to be set before the ends
  // are derived.
  s.p[0] = arc_point(s, start);
  s.p[1] = arc_point(s, start + sweep);
  return s;
}

// Every curve's exact points lie within the tolerance of its polygon, the polygon's points lie on
// the curve, and the polygon ends exactly at the segment's end.
TEST(Flatten, WithinToleranceOfExactPoints) {
  const Segment segments[] = {
      cubic({0, 0}, {10, 30}, {40, -20}, {50, 10}),
      cubic({0, 0}, {0, 0}, {100, 0}, {100, 0}),       // straight: two points
      cubic({0, 0}, {100, 100}, {-100, 100}, {0, 0}),  // a loop back to its start
      quadratic({0, 0}, {50, 80}, {100, 0}),
      arc({5, 5}, 30, 10, 0.4, 0.2, 5.5),
      arc({0, 0}, 1, 1, 0, std::numbers::pi, -std::numbers::pi),
  };
  for (double tolerance : {1.0, 0.01, 1e-4}) {
    for (const Segment& s : segments) {
      // flatten_segment appends only the points after the start, so the caller supplies the first
      // one.
      std::vector<PagePoint> line{s.p[0]};
      flatten_segment(s, tolerance, line);
      PagePoint end = s.kind == SegmentKind::ARC         ? s.p[1]
                      : s.kind == SegmentKind::CUBIC     ? s.p[3]
                      : s.kind == SegmentKind::QUADRATIC ? s.p[2]
                                                         : s.p[1];
      EXPECT_EQ(line.back().x, end.x);
      EXPECT_EQ(line.back().y, end.y);
      double worst = 0;
      for (int i = 0; i <= 5000; ++i)
        worst = std::max(worst, distance_to_polyline(exact(s, i / 5000.0), line));
      EXPECT_LE(worst, tolerance * (1 + 1e-9)) << "kind " << static_cast<int>(s.kind);
    }
  }
}

struct Extent {
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  void add(PagePoint p) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
};

// A curve's extremes in x and y are vertices of its polygon, so that a piece stands its drawn
// height and reaches its drawn radius (a circle of radius 20 drawn as two half arcs stood 39.9):
// at a coarse tolerance the polygon spans what a million points of the curve span.
TEST(Flatten, ExtremesAreVertices) {
  const double pi = std::numbers::pi;
  const Segment segments[] = {
      arc({30, 50}, 20, 20, 0, 0, pi),            // a circle's lower half: its bottom, y = 70
      arc({30, 50}, 20, 20, 0, pi, pi),           // and its upper half
      arc({30, 50}, 20, 20, 0, 2 * pi, -2 * pi),  // a whole turn, backwards
      arc({0, 0}, 20, 10, pi / 6, 0.3, 2 * pi),   // turned: extremes between the axes' angles
      arc({0, 0}, 20, 10, -pi / 3, -0.5, -4.0),
      quadratic({0, 30}, {40, 20}, {0, 70}),  // x from 0 to 20, y from 85/3 to 70
      cubic({0, 30}, {30, 20}, {30, 80}, {0, 70}),
      cubic({0, 0}, {100, 100}, {-100, 100}, {0, 0}),
      cubic({0, 0}, {60, -40}, {-20, 90}, {50, 10}),
  };
  for (const Segment& s : segments) {
    std::vector<PagePoint> line{s.p[0]};
    flatten_segment(s, 0.5, line);
    Extent polygon, curve;
    for (PagePoint p : line) polygon.add(p);
    for (int i = 0; i <= 1000000; ++i) curve.add(exact(s, i / 1e6));
    EXPECT_NEAR(polygon.left, curve.left, 1e-9) << "kind " << static_cast<int>(s.kind);
    EXPECT_NEAR(polygon.right, curve.right, 1e-9) << "kind " << static_cast<int>(s.kind);
    EXPECT_NEAR(polygon.top, curve.top, 1e-9) << "kind " << static_cast<int>(s.kind);
    EXPECT_NEAR(polygon.bottom, curve.bottom, 1e-9) << "kind " << static_cast<int>(s.kind);
  }
}

// Drawn inside a turned or skewed group, the extremes that count are those on the page: a circle
// in a layer turned by 30 degrees stood 0.007 short of its diameter.
TEST(Flatten, ExtremesOnThePageAreVertices) {
  const double pi = std::numbers::pi;
  const Matrix turned{std::cos(0.5), std::sin(0.5), -std::sin(0.5), std::cos(0.5), 7, -3};
  const Matrix skewed{2, 0.3, 0.8, 0.5, 0, 0};
  const Segment segments[] = {
      arc({30, 50}, 20, 20, 0, 0, 2 * pi),
      arc({0, 0}, 20, 10, pi / 6, 0.3, -4.0),
      quadratic({0, 30}, {40, 20}, {0, 70}),
      cubic({0, 0}, {60, -40}, {-20, 90}, {50, 10}),
  };
  for (const Matrix& m : {turned, skewed}) {
    for (const Segment& s : segments) {
      std::vector<PagePoint> line{s.p[0]};
      flatten_segment(s, 0.5, line, SIZE_MAX, m);
      Extent polygon, curve;
      for (PagePoint p : line) polygon.add(transformed(m, p));
      for (int i = 0; i <= 1000000; ++i) curve.add(transformed(m, exact(s, i / 1e6)));
      EXPECT_NEAR(polygon.left, curve.left, 1e-9) << "kind " << static_cast<int>(s.kind);
      EXPECT_NEAR(polygon.right, curve.right, 1e-9) << "kind " << static_cast<int>(s.kind);
      EXPECT_NEAR(polygon.top, curve.top, 1e-9) << "kind " << static_cast<int>(s.kind);
      EXPECT_NEAR(polygon.bottom, curve.bottom, 1e-9) << "kind " << static_cast<int>(s.kind);
    }
  }
}

TEST(Flatten, StraightCurvesTakeOnePoint) {
  std::vector<PagePoint> line;
  flatten_segment(cubic({0, 0}, {1, 0}, {2, 0}, {3, 0}), 1e-9, line);
  EXPECT_EQ(line.size(), 1u);
}

// An arc whose sweep or radius is not a number (the reader refuses what makes one) still ends at
// its end point in one step, never a count of steps converted from NaN.
TEST(Flatten, ArcsOfNoNumberTakeOneStep) {
  for (double bad : {NAN, INFINITY}) {
    Segment s = arc({0, 0}, 1, 1, 0, 0, 1);
    Segment by_sweep = s, by_radius = s;
    by_sweep.sweep = bad;
    by_radius.rx = bad;
    for (const Segment& t : {by_sweep, by_radius}) {
      std::vector<PagePoint> line;
      flatten_segment(t, 0.01, line);
      ASSERT_EQ(line.size(), 1u);
      EXPECT_EQ(line.back().x, s.p[1].x);
    }
  }
}

TEST(Flatten, LargestStretch) {
  EXPECT_DOUBLE_EQ(largest_stretch(Matrix{2, 0, 0, 3, 7, 7}), 3);
  EXPECT_DOUBLE_EQ(largest_stretch(Matrix{0, 1, -1, 0, 0, 0}), 1);
  // A shear stretches most along a diagonal, by about 1.618, more than either axis shows.
  EXPECT_NEAR(largest_stretch(Matrix{1, 0, 1, 1, 0, 0}), (1 + std::sqrt(5.0)) / 2, 1e-12);
}

}  // namespace
