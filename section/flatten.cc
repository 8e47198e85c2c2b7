#include "section/flatten.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Deep enough for a curve 2^40 times its tolerance; rounding stops refining long before.
constexpr int MAX_DEPTH = 40;

PagePoint mid(PagePoint a, PagePoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Distance from p to the segment a-b.
double distance_to_chord(PagePoint p, PagePoint a, PagePoint b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A Bézier curve lies in the hull of its control points, so it is within `tolerance` of its chord
// when every inner control point is.
void flatten_bezier(const PagePoint* c, int order, double tolerance, int depth,
                    std::vector<PagePoint>& out, size_t limit) {
  bool flat = depth >= MAX_DEPTH || out.size() >= limit;
  if (!flat) {
    flat = true;
    for (int i = 1; i < order; ++i)
      flat = flat && distance_to_chord(c[i], c[0], c[order]) <= tolerance;
  }
  if (flat) {
    out.push_back(c[order]);
    return;
  }
  // de Casteljau at one half: both halves' ends are points of the curve.
  PagePoint work[4][4];
  for (int i = 0; i <= order; ++i) work[0][i] = c[i];
  for (int level = 1; level <= order; ++level) {
    for (int i = 0; i <= order - level; ++i)
      work[level][i] = mid(work[level - 1][i], work[level - 1][i + 1]);
  }
  PagePoint left[4], right[4];
  for (int i = 0; i <= order; ++i) {
    left[i] = work[i][0];
    right[i] = work[order - i][i];
  }
  left[order] = right[0];
  flatten_bezier(left, order, tolerance, depth + 1, out, limit);
  flatten_bezier(right, order, tolerance, depth + 1, out, limit);
}

// An elliptical arc of angle step h is within r (1 - cos(h / 2)) of its chord, r the larger
// radius: the number of steps is fixed by that bound, the points placed at exact angles.
void flatten_arc(const Segment& s, double tolerance, std::vector<PagePoint>& out, size_t limit) {
  double r = std::max(std::fabs(s.rx), std::fabs(s.ry));
  double steps = 1;
  if (r > tolerance) {
    double step = 2 * std::acos(1 - tolerance / r);
    steps = std::ceil(std::fabs(s.sweep) / step);
  }
  double room = out.size() < limit ? static_cast<double>(limit - out.size()) : 1;
  steps = std::clamp(steps, 1.0, std::min(1e7, room));
  auto n = static_cast<long>(steps);
  for (long i = 1; i < n; ++i)
    out.push_back(arc_point(s, s.start + s.sweep * static_cast<double>(i) / steps));
  out.push_back(s.p[1]);
}

}  // namespace

void flatten_segment(const Segment& s, double tolerance, std::vector<PagePoint>& out,
                     size_t limit) {
  switch (s.kind) {
    case SegmentKind::LINE:
      out.push_back(s.p[1]);
      return;
    case SegmentKind::QUADRATIC:
      flatten_bezier(s.p, 2, tolerance, 0, out, limit);
      return;
    case SegmentKind::CUBIC:
      flatten_bezier(s.p, 3, tolerance, 0, out, limit);
      return;
    case SegmentKind::ARC:
      flatten_arc(s, tolerance, out, limit);
      return;
  }
}

double largest_stretch(const Matrix& m) {
  // The largest singular value of [a c; b d].
  double a = m[0], b = m[1], c = m[2], d = m[3];
  double s1 = a * a + b * b + c * c + d * d;
  double det = a * d - b * c;
  double root = std::sqrt(std::max(0.0, s1 * s1 / 4 - det * det));
  return std::sqrt(s1 / 2 + root);
}

PagePoint transformed(const Matrix& m, PagePoint p) {
  return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

PagePoint arc_point(const Segment& s, double t) {
  double c = std::cos(s.rotation), sn = std::sin(s.rotation);
  double ex = s.rx * std::cos(t), ey = s.ry * std::sin(t);
  return {s.center.x + c * ex - sn * ey, s.center.y + sn * ex + c * ey};
}
