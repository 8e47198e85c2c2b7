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

// Where a curve turns back in x or in y, its polygon needs a vertex, or the piece comes out short
// of its drawn height or radius by up to the tolerance (a circle's top between two vertices).
// The parameters in (0, 1) where one coordinate of a Bézier curve has its extremes: the roots of
// its derivative, a t^2 + b t + c, given by the control points' coordinates.
void add_extremes(double c0, double c1, double c2, double c3, int order, std::vector<double>& ts) {
  double d0 = c1 - c0, d1 = c2 - c1, d2 = c3 - c2;
  double a = order == 3 ? d0 - 2 * d1 + d2 : 0;
  double b = order == 3 ? 2 * (d1 - d0) : d1 - d0;
  double c = d0;
  double roots[2] = {-c / b, NAN};
  if (a != 0) {
    double q = b * b - 4 * a * c;
    double root = q >= 0 ? std::sqrt(q) : NAN;
    roots[0] = (-b - root) / (2 * a);
    roots[1] = (-b + root) / (2 * a);
  }
  for (double t : roots) {
    if (t > 0 && t < 1) ts.push_back(t);
  }
}

// de Casteljau at t: `left` is the curve from 0 to t, `right` from t to 1.
void split_bezier(const PagePoint* c, int order, double t, PagePoint* left, PagePoint* right) {
  PagePoint work[4];
  for (int i = 0; i <= order; ++i) work[i] = c[i];
  for (int level = 0; level <= order; ++level) {
    left[level] = work[0];
    right[order - level] = work[order - level];
    for (int i = 0; i < order - level; ++i)
      work[i] = {work[i].x + (work[i + 1].x - work[i].x) * t,
                 work[i].y + (work[i + 1].y - work[i].y) * t};
  }
}

// One coordinate of the page (row 0 for x, 1 for y) of a point, without the translation, which
// moves no extreme.
double page_coordinate(const Matrix& m, size_t row, PagePoint p) {
  return m[row] * p.x + m[2 + row] * p.y;
}

// The curve in pieces between its extremes on the page, each flattened on its own, so that each
// extreme is a vertex.
void flatten_bezier_extremes(const PagePoint* c, int order, double tolerance, const Matrix& m,
                             std::vector<PagePoint>& out, size_t limit) {
  std::vector<double> ts;
  const PagePoint& last = c[order];
  for (size_t row = 0; row < 2; ++row) {
    add_extremes(page_coordinate(m, row, c[0]), page_coordinate(m, row, c[1]),
                 page_coordinate(m, row, c[2]), order == 3 ? page_coordinate(m, row, last) : 0,
                 order, ts);
  }
  std::sort(ts.begin(), ts.end());
  PagePoint piece[4], left[4], right[4];
  std::copy(c, c + order + 1, piece);
  double done = 0;
  for (double t : ts) {
    if (t <= done) continue;
    split_bezier(piece, order, (t - done) / (1 - done), left, right);
    flatten_bezier(left, order, tolerance, 0, out, limit);
    std::copy(right, right + order + 1, piece);
    done = t;
  }
  piece[order] = last;  // the segment's own end, exactly
  flatten_bezier(piece, order, tolerance, 0, out, limit);
}

// The angles strictly inside the arc where x or y of the page has an extreme: a point of the arc
// is the centre plus L (cos t, sin t), L the matrix times the turn by `rotation` times the radii,
// so a row (p, q) of L has its extremes at atan2(q, p), each every pi.
std::vector<double> arc_extremes(const Segment& s, const Matrix& m) {
  double c = std::cos(s.rotation), sn = std::sin(s.rotation);
  double low = std::min(s.start, s.start + s.sweep), high = std::max(s.start, s.start + s.sweep);
  std::vector<double> angles;
  for (size_t row = 0; row < 2; ++row) {
    double p = (m[row] * c + m[2 + row] * sn) * s.rx;
    double q = (m[2 + row] * c - m[row] * sn) * s.ry;
    double base = std::atan2(q, p);
    double k = std::ceil((low - base) / std::numbers::pi);
    for (int i = 0; i < 8 && std::isfinite(k); ++i, ++k) {
      double angle = base + k * std::numbers::pi;
      if (angle >= high) break;
      if (angle > low) angles.push_back(angle);
    }
  }
  std::sort(angles.begin(), angles.end());
  if (s.sweep < 0) std::reverse(angles.begin(), angles.end());
  return angles;
}

// An elliptical arc of angle step h is within r (1 - cos(h / 2)) of its chord, r the larger
// radius: the number of steps is fixed by that bound, the points placed at exact angles, and the
// arc's extremes among them.
void flatten_arc(const Segment& s, double tolerance, const Matrix& m, std::vector<PagePoint>& out,
                 size_t limit) {
  // An arc of no finite sweep or radius (the reader refuses what makes one) has no steps to count.
  if (!std::isfinite(s.sweep) || !std::isfinite(s.rx) || !std::isfinite(s.ry)) {
    out.push_back(s.p[1]);
    return;
  }
  double r = std::max(std::fabs(s.rx), std::fabs(s.ry));
  double step = r > tolerance ? 2 * std::acos(1 - tolerance / r) : INFINITY;
  std::vector<double> ends = arc_extremes(s, m);
  ends.push_back(s.start + s.sweep);
  double from = s.start;
  for (size_t k = 0; k < ends.size(); ++k) {
    double sweep = ends[k] - from;
    double room = out.size() < limit ? static_cast<double>(limit - out.size()) : 1;
    double steps = std::ceil(std::fabs(sweep) / step);
    steps = steps >= 1 ? std::min(steps, std::min(1e7, std::max(room, 1.0))) : 1;  // NaN: 1
    auto n = static_cast<long>(steps);
    for (long i = 1; i < n; ++i)
      out.push_back(arc_point(s, from + sweep * static_cast<double>(i) / steps));
    out.push_back(k + 1 < ends.size() ? arc_point(s, ends[k]) : s.p[1]);
    from = ends[k];
  }
}

}  // namespace

void flatten_segment(const Segment& s, double tolerance, std::vector<PagePoint>& out, size_t limit,
                     const Matrix& to_page) {
  switch (s.kind) {
    case SegmentKind::LINE:
      out.push_back(s.p[1]);
      return;
    case SegmentKind::QUADRATIC:
      flatten_bezier_extremes(s.p, 2, tolerance, to_page, out, limit);
      return;
    case SegmentKind::CUBIC:
      flatten_bezier_extremes(s.p, 3, tolerance, to_page, out, limit);
      return;
    case SegmentKind::ARC:
      flatten_arc(s, tolerance, to_page, out, limit);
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
