#include "mesh/revolve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <type_traits>
#include <utility>

#include "mesh/cut_faces.h"

namespace {

constexpr double COS_30_DEGREES = 0.86602540378443865;

// The outward normal of the outline edge from a to b: the piece lies to the edge's left.
void edge_normal(const OutlineVertex& a, const OutlineVertex& b, double& nx, double& ny) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  // Brought near 1 by a power of two: a subnormal difference has too few bits to divide.
  int exponent = std::ilogb(std::max(std::fabs(dx), std::fabs(dy)));
  dx = std::ldexp(dx, -exponent);
  dy = std::ldexp(dy, -exponent);
  double length = std::hypot(dx, dy);
  nx = dy / length;
  ny = -dx / length;
}

void set_normals(OutlineVertex& v, const OutlineVertex& before, const OutlineVertex& after) {
  edge_normal(before, v, v.in_nx, v.in_ny);
  edge_normal(v, after, v.out_nx, v.out_ny);
  v.sharp = v.in_nx * v.out_nx + v.in_ny * v.out_ny < COS_30_DEGREES;
  // A pole's fans are parts of their own (each has its own pole vertex): never averaged.
  if (v.sharp || v.y == 0) return;
  double length = std::hypot(v.in_nx + v.out_nx, v.in_ny + v.out_ny);
  v.in_nx = v.out_nx = (v.in_nx + v.out_nx) / length;
  v.in_ny = v.out_ny = (v.in_ny + v.out_ny) / length;
}

// a - b as s + e exactly.
void two_difference(double a, double b, double& s, double& e) {
  s = a - b;
  double bb = a - s;
  e = (a - (s + bb)) + (bb - b);
}

// a b as p + e exactly; false where the product is too large or too small for that (a point is
// then kept: keeping one that runs straight on costs a ring, merging one that bends a wrong mesh).
bool exact_product(double a, double b, double& p, double& e) {
  p = a * b;
  e = std::fma(a, b, -p);
  return a == 0 || b == 0 || (std::isfinite(p) && std::fabs(p) >= 0x1p-960);
}

// The outline runs straight on through b: a to b and b to c point the same way, exactly (no
// rounding anywhere), so that nothing that bends is ever taken for straight.
bool runs_straight_on(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c) {
  double ux, uy, vx, vy, e1, e2, e3, e4;
  two_difference(b.x, a.x, ux, e1);
  two_difference(b.y, a.y, uy, e2);
  two_difference(c.x, b.x, vx, e3);
  two_difference(c.y, b.y, vy, e4);
  if (e1 != 0 || e2 != 0 || e3 != 0 || e4 != 0) return false;
  double p, p_error, q, q_error;
  if (!exact_product(ux, vy, p, p_error) || !exact_product(uy, vx, q, q_error)) return false;
  if (p != q || p_error != q_error) return false;
  return (ux > 0) == (vx > 0) && (ux < 0) == (vx < 0) && (uy > 0) == (vy > 0) &&
         (uy < 0) == (vy < 0) && (ux != 0 || uy != 0);
}

bool point_before(const OutlinePoint& a, const OutlinePoint& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

bool same_point(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }

std::vector<OutlinePoint> points_met_twice(std::span<const OutlineLoop> loops) {
  std::vector<OutlinePoint> all;
  for (const OutlineLoop& loop : loops) all.insert(all.end(), loop.begin(), loop.end());
  std::sort(all.begin(), all.end(), [](const OutlinePoint& a, const OutlinePoint& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::vector<OutlinePoint> twice;
  for (size_t i = 1; i < all.size(); ++i) {
    if (same_point(all[i - 1], all[i]) && (twice.empty() || !same_point(twice.back(), all[i]))) {
      twice.push_back(all[i]);
    }
  }
  return twice;
}

bool is_touching(const MeshPlan& plan, const OutlinePoint& p) {
  return std::binary_search(plan.touching.begin(), plan.touching.end(), p, point_before);
}

// A point on the axis has a pole vertex for each edge that leaves the axis there. Cut open, a
// corner of the section there (the loop turns left) is one vertex: the cut faces join its fans.
void set_poles(const MeshPlan& plan, OutlineVertex& v, const OutlineVertex& before,
               const OutlineVertex& after) {
  v.pole_in = !before.on_axis;
  v.pole_out = !after.on_axis;
  v.pole_shared = plan.cut && v.pole_in && v.pole_out &&
                  turn_sign({before.x, before.y}, {v.x, v.y}, {after.x, after.y}) > 0;
}

void add_loop(MeshPlan& plan, const OutlineLoop& loop) {
  size_t start = plan.points.size();
  size_t size = loop.size();
  for (size_t i = 0; i < size; ++i) {
    const OutlinePoint& p = loop[i];
    if (size > 3 && runs_straight_on(loop[(i + size - 1) % size], p, loop[(i + 1) % size]) &&
        !is_touching(plan, p)) {
      continue;
    }
    OutlineVertex v;
    v.x = p.x;
    v.y = p.y;
    v.on_axis = p.y == 0;
    plan.points.push_back(v);
  }
  size_t kept = plan.points.size() - start;
  for (size_t i = 0; i < kept; ++i) plan.points[start + i].next = start + (i + 1) % kept;
  for (size_t i = 0; i < kept; ++i) {
    OutlineVertex& v = plan.points[start + i];
    const OutlineVertex& before_v = plan.points[start + (i + kept - 1) % kept];
    set_normals(v, before_v, plan.points[v.next]);
    if (v.on_axis) set_poles(plan, v, before_v, plan.points[v.next]);
  }
}

// A pole's vertices: one for each edge that leaves the axis there, unless they share it.
uint64_t pole_vertices(const OutlineVertex& v) {
  return v.pole_shared ? 1 : uint64_t{v.pole_in} + v.pole_out;
}

void count_vertices_and_triangles(MeshPlan& plan) {
  uint64_t n = plan.cut ? plan.steps + 1 : plan.segments;
  uint64_t steps = plan.steps;
  for (OutlineVertex& v : plan.points) {
    v.first_vertex = plan.vertex_count;
    plan.vertex_count += v.on_axis ? pole_vertices(v) : n;
    v.first_normal = plan.normal_count;
    plan.normal_count += v.on_axis ? uint64_t{v.pole_in} + v.pole_out : v.sharp ? 2 * n : n;
    // Cut open: each vertex on the cut faces has one normal on each.
    if (plan.cut) plan.normal_count += v.on_axis ? 2 * pole_vertices(v) : 2;
    const OutlineVertex& w = plan.points[v.next];
    if (!v.on_axis || !w.on_axis) plan.triangle_count += v.on_axis || w.on_axis ? steps : 2 * steps;
  }
  if (!plan.cut) return;
  plan.triangle_count += 2 * (plan.cut_corners.size() / 3);
}

// By the symmetries of the octants: the quarter turns are exact, cos 2 pi j / n is
// cos 2 pi (n - j) / n to the bit, and sin its negative.
void make_table(MeshPlan& plan) {
  uint64_t n = plan.segments;
  plan.cosines.resize(n);
  plan.sines.resize(n);
  for (uint64_t j = 0; j < n; ++j) {
    // 2 pi j / n = quarter turns q, then pi r / (2 n) with 0 <= r < n.
    uint64_t q = 4 * j / n;
    uint64_t r = 4 * j % n;
    uint64_t folded = 2 * r > n ? n - r : r;
    double angle = std::numbers::pi * static_cast<double>(folded) / (2.0 * static_cast<double>(n));
    // Exact where the value is known: 0, 45 and 30 degrees (sin 30 is 0.5, not its neighbour).
    double c = r == 0            ? 1
               : 2 * r == n      ? std::numbers::sqrt2 / 2
               : 3 * folded == n ? std::numbers::sqrt3 / 2
                                 : std::cos(angle);
    double s = r == 0            ? 0
               : 2 * r == n      ? std::numbers::sqrt2 / 2
               : 3 * folded == n ? 0.5
                                 : std::sin(angle);
    if (folded != r) std::swap(c, s);
    double cq[4] = {c, -s, -c, s};
    double sq[4] = {s, c, -s, -c};
    plan.cosines[j] = cq[q];
    plan.sines[j] = sq[q];
  }
  plan.middle_cosines.resize(n);
  plan.middle_sines.resize(n);
  for (uint64_t j = 0; j < n; ++j) {
    double angle = std::numbers::pi * static_cast<double>(2 * j + 1) / static_cast<double>(n);
    plan.middle_cosines[j] = std::cos(angle);
    plan.middle_sines[j] = std::sin(angle);
  }
  plan.last_half_cosine = plan.middle_cosines[0];
}

// Cut open: the last ring at the cut's own angle (the table's where it falls on a segment), and
// the last segment's middle and half angle.
void cut_table(MeshPlan& plan, double angle) {
  uint64_t m = plan.steps;
  double last = std::numbers::pi * 2 * static_cast<double>(m - 1) / plan.segments;
  double end = angle * std::numbers::pi / 180;
  plan.cosines.resize(plan.segments + 1);
  plan.sines.resize(plan.segments + 1);
  if (static_cast<double>(m) * 360 != angle * plan.segments) {
    plan.cosines[m] = std::cos(end);
    plan.sines[m] = std::sin(end);
  }
  plan.middle_cosines[m - 1] = std::cos((last + end) / 2);
  plan.middle_sines[m - 1] = std::sin((last + end) / 2);
  plan.last_half_cosine = std::cos((end - last) / 2);
}

// The profile frame is (axis, y cos, y sin); a cyclic change of coordinates keeps the turn of
// every triangle.
Vec3 permuted(const MeshPlan& plan, double x, double u, double v) {
  switch (plan.axis_index) {
    case 1:
      return Vec3{v, x, u};
    case 2:
      return Vec3{u, v, x};
    default:
      return Vec3{x, u, v};
  }
}

// A direction: turning the piece over negates two coordinates (a half turn, nothing mirrored).
Vec3 oriented(const MeshPlan& plan, double x, double u, double v) {
  return plan.up < 0 ? permuted(plan, -x, u, -v) : permuted(plan, x, u, v);
}

// A position: turned over, about the pivot.
Vec3 placed(const MeshPlan& plan, double x, double u, double v) {
  return plan.up < 0 ? permuted(plan, 2 * plan.pivot - x, u, -v) : permuted(plan, x, u, v);
}

Vec3 ring_position(const MeshPlan& plan, const OutlineVertex& p, uint32_t j) {
  return placed(plan, p.x, p.y * plan.cosines[j], p.y * plan.sines[j]);
}

Vec3 pole_position(const MeshPlan& plan, const OutlineVertex& p) { return placed(plan, p.x, 0, 0); }

// A ring's vertices: a whole turn's, or one more than its segments where it is cut open.
uint32_t ring_size(const MeshPlan& plan) { return plan.cut ? plan.steps + 1 : plan.segments; }

uint64_t ring_normal(const MeshPlan& plan, const OutlineVertex& p, uint32_t j, bool out) {
  return p.first_normal + (out && p.sharp ? ring_size(plan) : 0) + j;
}

// A pole's normal for the fan of the edge that leaves (`out`) or comes in, and its vertex.
uint64_t pole_index(const OutlineVertex& p, bool out) { return out && p.pole_in ? 1 : 0; }
uint64_t pole_vertex(const OutlineVertex& p, bool out) {
  return p.pole_shared ? 0 : pole_index(p, out);
}

uint32_t next_step(const MeshPlan& plan, uint32_t j) {
  return j + 1 == plan.segments && !plan.cut ? 0 : j + 1;
}

// The normal of every facet of the edge from p to q, in the profile frame before it is turned to
// a segment's middle: each facet holds a chord of a ring, across that middle, so the normal is the
// edge's outward normal with its axial part shortened by the chord's cos (pi / segments).
struct FacetFrame {
  double along = 0;       // along the axis
  double out = 0;         // away from it
  double last_along = 0;  // the same for a cut's last, shorter segment
  double last_out = 0;
};

FacetFrame facet_frame(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q) {
  double nx, ny;
  edge_normal(p, q, nx, ny);
  double length = std::hypot(nx * plan.middle_cosines[0], ny);
  double last_length = std::hypot(nx * plan.last_half_cosine, ny);
  return FacetFrame{nx * plan.middle_cosines[0] / length, ny / length,
                    nx * plan.last_half_cosine / last_length, ny / last_length};
}

Vec3 facet_normal(const MeshPlan& plan, const FacetFrame& f, uint32_t j) {
  bool last = plan.cut && j + 1 == plan.steps;
  double along = last ? f.last_along : f.along;
  double out = last ? f.last_out : f.out;
  return oriented(plan, along, out * plan.middle_cosines[j], out * plan.middle_sines[j]);
}

// Triangle `step` of the edge from p to q: two a segment between rings (a planar quad split in
// two), one for a fan. Corners in the order of edge_face.
void edge_facet(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q,
                const FacetFrame& f, uint32_t step, MeshFacet& t) {
  if (p.on_axis) {
    t.normal = facet_normal(plan, f, step);
    t.corner[0] = pole_position(plan, p);
    t.corner[1] = ring_position(plan, q, step);
    t.corner[2] = ring_position(plan, q, next_step(plan, step));
  } else if (q.on_axis) {
    t.normal = facet_normal(plan, f, step);
    t.corner[0] = ring_position(plan, p, step);
    t.corner[1] = pole_position(plan, q);
    t.corner[2] = ring_position(plan, p, next_step(plan, step));
  } else {
    uint32_t j = step / 2;
    uint32_t k = next_step(plan, j);
    t.normal = facet_normal(plan, f, j);
    t.corner[0] = ring_position(plan, p, step % 2 == 0 ? j : k);
    t.corner[1] = ring_position(plan, q, j);
    t.corner[2] = step % 2 == 0 ? ring_position(plan, p, k) : ring_position(plan, q, k);
  }
}

void set_ring_corner(const MeshPlan& plan, MeshFace& t, int c, const OutlineVertex& p, uint32_t j,
                     bool out) {
  t.index[c] = p.first_vertex + j;
  t.normal[c] = ring_normal(plan, p, j, out);
}

void set_pole_corner(MeshFace& t, int c, const OutlineVertex& p, bool out) {
  t.index[c] = p.first_vertex + pole_vertex(p, out);
  t.normal[c] = p.first_normal + pole_index(p, out);
}

// `out` below: the corner belongs to the edge that starts at its point, else to the one that ends
// there (their normals differ where the outline turns sharply).
void edge_face(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q, uint32_t step,
               MeshFace& t) {
  if (p.on_axis) {
    set_pole_corner(t, 0, p, true);
    set_ring_corner(plan, t, 1, q, step, false);
    set_ring_corner(plan, t, 2, q, next_step(plan, step), false);
  } else if (q.on_axis) {
    set_ring_corner(plan, t, 0, p, step, true);
    set_pole_corner(t, 1, q, false);
    set_ring_corner(plan, t, 2, p, next_step(plan, step), true);
  } else {
    uint32_t j = step / 2;
    uint32_t k = next_step(plan, j);
    set_ring_corner(plan, t, 0, p, step % 2 == 0 ? j : k, true);
    set_ring_corner(plan, t, 1, q, j, false);
    if (step % 2 == 0) {
      set_ring_corner(plan, t, 2, p, k, true);
    } else {
      set_ring_corner(plan, t, 2, q, k, false);
    }
  }
}

uint32_t edge_triangles(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q) {
  if (p.on_axis && q.on_axis) return 0;
  return p.on_axis || q.on_axis ? plan.steps : 2 * plan.steps;
}

uint32_t vertex_slots(const MeshPlan& plan, const OutlineVertex& p) {
  return p.on_axis ? static_cast<uint32_t>(pole_vertices(p)) : ring_size(plan);
}

uint32_t surface_normals(const MeshPlan& plan, const OutlineVertex& p) {
  if (p.on_axis) return uint32_t{p.pole_in} + p.pole_out;
  return p.sharp ? 2 * ring_size(plan) : ring_size(plan);
}

uint32_t normal_slots(const MeshPlan& plan, const OutlineVertex& p) {
  uint32_t cut = !plan.cut ? 0 : p.on_axis ? 2 * static_cast<uint32_t>(pole_vertices(p)) : 2;
  return surface_normals(plan, p) + cut;
}

// Cut face `face` (0 at +X, 1 at the cut's angle): p's position and the face's outward normal.
OrientedVertex cut_vertex(const MeshPlan& plan, const OutlineVertex& p, int face) {
  uint32_t j = face == 0 ? 0 : plan.steps;
  Vec3 position = p.on_axis ? pole_position(plan, p) : ring_position(plan, p, j);
  return OrientedVertex{position, face == 0 ? oriented(plan, 0, 0, -1)
                                            : oriented(plan, 0, -plan.sines[j], plan.cosines[j])};
}

// Triangle `step` of the cut faces: the section's triangles on the face at +X (turned to face
// out), then on the face at the cut.
template <typename Item>
void cut_item(const MeshPlan& plan, uint32_t step, Item& t) {
  size_t triangles = plan.cut_corners.size() / 3;
  int face = step < triangles ? 0 : 1;
  const size_t* corner = &plan.cut_corners[3 * (step % triangles)];
  size_t order[3] = {corner[0], face == 0 ? corner[2] : corner[1],
                     face == 0 ? corner[1] : corner[2]};
  for (int c = 0; c < 3; ++c) {
    if constexpr (std::is_same_v<Item, MeshFacet>) {
      OrientedVertex v = cut_vertex(plan, plan.points[order[c] / 2], face);
      t.corner[c] = v.position;
      t.normal = v.normal;
    } else {
      const OutlineVertex& p = plan.points[order[c] / 2];
      uint64_t pole = pole_vertex(p, order[c] % 2 == 1);
      t.index[c] = p.first_vertex + (p.on_axis ? pole : face == 0 ? 0 : plan.steps);
      t.normal[c] = p.first_normal + surface_normals(plan, p) + 2 * (p.on_axis ? pole : 0) + face;
    }
  }
}

// A triangle as written turns about its normal by more than the rounding of its corners could
// undo: its edges' cross product along the normal is more than 2^-40 of their lengths' product.
bool turns_clearly(const MeshFacet& t) {
  long double d1[3], d2[3];
  const Vec3& a = t.corner[0];
  const Vec3& b = t.corner[1];
  const Vec3& c = t.corner[2];
  d1[0] = static_cast<long double>(b.x) - a.x, d1[1] = static_cast<long double>(b.y) - a.y;
  d1[2] = static_cast<long double>(b.z) - a.z;
  d2[0] = static_cast<long double>(c.x) - a.x, d2[1] = static_cast<long double>(c.y) - a.y;
  d2[2] = static_cast<long double>(c.z) - a.z;
  long double along = (d1[1] * d2[2] - d1[2] * d2[1]) * t.normal.x +
                      (d1[2] * d2[0] - d1[0] * d2[2]) * t.normal.y +
                      (d1[0] * d2[1] - d1[1] * d2[0]) * t.normal.z;
  long double lengths = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]) *
                        std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
  return along > 0x1p-40L * lengths;
}

// The cut faces' triangles as written, each clearly facing out: a sliver of the section (points
// in a line to a few units of their last bit) turned to the cut's angle and rounded there could
// face in, or lose its area, in the file's numbers.
bool cut_faces_hold(const MeshPlan& plan) {
  uint32_t count = static_cast<uint32_t>(2 * (plan.cut_corners.size() / 3));
  for (uint32_t step = 0; step < count; ++step) {
    MeshFacet t;
    cut_item(plan, step, t);
    if (!turns_clearly(t)) return false;
  }
  return true;
}

// The facet with its corners rounded to floats still faces along its normal.
bool holds_in_floats(const MeshFacet& t) {
  Vec3 r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = Vec3{static_cast<float>(t.corner[k].x), static_cast<float>(t.corner[k].y),
                static_cast<float>(t.corner[k].z)};
  }
  Vec3 d1{r[1].x - r[0].x, r[1].y - r[0].y, r[1].z - r[0].z};
  Vec3 d2{r[2].x - r[0].x, r[2].y - r[0].y, r[2].z - r[0].z};
  return (d1.y * d2.z - d1.z * d2.y) * t.normal.x + (d1.z * d2.x - d1.x * d2.z) * t.normal.y +
             (d1.x * d2.y - d1.y * d2.x) * t.normal.z >
         0;
}

// Normal `step` of point p: the ring's normals for its incoming edge, then (where it is sharp)
// for its outgoing one; a pole's normals lie along the axis. Cut open, then its vertices' on
// the two cut faces.
OrientedVertex normal_at(const MeshPlan& plan, const OutlineVertex& p, uint32_t step) {
  uint32_t surface = surface_normals(plan, p);
  if (step >= surface) return cut_vertex(plan, p, static_cast<int>((step - surface) % 2));
  bool out = p.on_axis ? !p.pole_in || step == 1 : step >= ring_size(plan);
  double nx = out ? p.out_nx : p.in_nx;
  double ny = out ? p.out_ny : p.in_ny;
  // A pole's normal points back along the axis for the edge that comes down to it and forward
  // for the one that leaves it, whatever the edge's slope (a needle's may underflow to 0).
  if (p.on_axis) return OrientedVertex{pole_position(plan, p), oriented(plan, out ? 1 : -1, 0, 0)};
  uint32_t j = out && p.sharp ? step - ring_size(plan) : step;
  return OrientedVertex{ring_position(plan, p, j),
                        oriented(plan, nx, ny * plan.cosines[j], ny * plan.sines[j])};
}

// Vertex `step` of p with its one normal: the mean of its two sides' where the outline turns
// sharply there.
OrientedVertex oriented_vertex(const MeshPlan& plan, const OutlineVertex& p, uint32_t step) {
  OrientedVertex v = normal_at(plan, p, step);
  if (!p.on_axis && p.sharp) {
    double nx = p.in_nx + p.out_nx;
    double ny = p.in_ny + p.out_ny;
    double length = std::hypot(nx, ny);
    v.normal = oriented(plan, nx / length, ny / length * plan.cosines[step],
                        ny / length * plan.sines[step]);
  }
  return v;
}

// What each stream makes: a triangle per step of each outline edge, or a vertex or normal per
// step of each outline point.
enum class Stream { FACETS, FACES, VERTICES, NORMALS, ORIENTED_VERTICES };

template <Stream S>
uint32_t slots(const MeshPlan& plan, const OutlineVertex& p) {
  if constexpr (S == Stream::FACETS || S == Stream::FACES) {
    return edge_triangles(plan, p, plan.points[p.next]);
  } else if constexpr (S == Stream::NORMALS) {
    return normal_slots(plan, p);
  } else {
    return vertex_slots(plan, p);
  }
}

template <Stream S, typename Item>
void make(const MeshPlan& plan, const OutlineVertex& p, uint32_t step, Item& item) {
  if constexpr (S == Stream::FACES) {
    edge_face(plan, p, plan.points[p.next], step, item);
  } else if constexpr (S == Stream::VERTICES) {
    item = p.on_axis ? pole_position(plan, p) : ring_position(plan, p, step);
  } else if constexpr (S == Stream::NORMALS) {
    item = normal_at(plan, p, step);
  } else {
    item = oriented_vertex(plan, p, step);
  }
}

// The band between rings p and q from triangle `step` on, as many triangles as `out` holds: each
// ring position is computed once, the quad's second triangle and the next quad sharing it.
uint32_t band_facets(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q,
                     const FacetFrame& f, uint32_t step, std::span<MeshFacet> out) {
  uint32_t count = 2 * plan.steps;
  size_t made = 0;
  if (step % 2 == 1) edge_facet(plan, p, q, f, step++, out[made++]);
  if (step < count && made + 2 <= out.size()) {
    uint32_t j = step / 2;
    Vec3 pj = ring_position(plan, p, j);
    Vec3 qj = ring_position(plan, q, j);
    while (step < count && made + 2 <= out.size()) {
      uint32_t k = next_step(plan, j);
      Vec3 pk = ring_position(plan, p, k);
      Vec3 qk = ring_position(plan, q, k);
      Vec3 normal = facet_normal(plan, f, j);
      out[made++] = MeshFacet{normal, {pj, qj, pk}};
      out[made++] = MeshFacet{normal, {pk, qj, qk}};
      pj = pk;
      qj = qk;
      j = k;
      step += 2;
    }
  }
  if (step < count && made < out.size()) edge_facet(plan, p, q, f, step++, out[made++]);
  return step;
}

// The one batch producer: the cursor walks the outline's points, each giving slots<S> items.
template <Stream S, typename Item>
size_t produce(const MeshPlan& plan, MeshCursor& cursor, std::span<Item> out) {
  size_t made = 0;
  while (made < out.size() && cursor.point < plan.points.size()) {
    const OutlineVertex& p = plan.points[cursor.point];
    uint32_t count = slots<S>(plan, p);
    if constexpr (S == Stream::FACETS) {
      const OutlineVertex& q = plan.points[p.next];
      if (count > 0) {
        FacetFrame f = facet_frame(plan, p, q);
        if (!p.on_axis && !q.on_axis) {
          uint32_t step = band_facets(plan, p, q, f, cursor.step, out.subspan(made));
          made += step - cursor.step;
          cursor.step = step;
        }
        while (made < out.size() && cursor.step < count) {
          edge_facet(plan, p, q, f, cursor.step++, out[made++]);
        }
      }
    } else {
      while (made < out.size() && cursor.step < count) make<S>(plan, p, cursor.step++, out[made++]);
    }
    if (cursor.step == count) {
      ++cursor.point;
      cursor.step = 0;
    }
  }
  // Cut open, the cut faces follow.
  if constexpr (S == Stream::FACETS || S == Stream::FACES) {
    uint32_t count = static_cast<uint32_t>(2 * (plan.cut_corners.size() / 3));
    if (plan.cut && cursor.point == plan.points.size()) {
      while (made < out.size() && cursor.step < count) cut_item(plan, cursor.step++, out[made++]);
    }
  }
  return made;
}

PlanStatus check_arguments(uint32_t segments, double up, double angle) {
  if (segments < 3) return PlanStatus::TOO_FEW_SEGMENTS;
  if (up != 1 && up != -1) return PlanStatus::UP_NOT_ONE;
  if (!(angle > 0 && angle <= 360)) return PlanStatus::ANGLE_OUTSIDE;
  return PlanStatus::DONE;
}

MeshPlan plan_of(std::span<const OutlineLoop> loops, uint32_t segments, Axis axis, double up,
                 double pivot, double angle) {
  MeshPlan plan;
  plan.status = check_arguments(segments, up, angle);
  if (plan.status != PlanStatus::DONE) return plan;
  plan.segments = segments;
  plan.cut = angle < 360;
  plan.steps = plan.cut ? static_cast<uint32_t>(std::ceil(segments * angle / 360)) : segments;
  plan.axis_index = static_cast<int>(axis);
  plan.up = up;
  plan.pivot = pivot;
  plan.touching = points_met_twice(loops);
  std::vector<OutlineLoop> paired;
  if (plan.cut) paired = paired_where_loops_meet(loops, plan.touching);
  for (const OutlineLoop& loop : plan.cut ? std::span<const OutlineLoop>(paired) : loops) {
    add_loop(plan, loop);
  }
  // A loop that leaves the axis on both sides of a point: parts meeting at their tips.
  size_t met_twice = plan.touching.size();
  for (const OutlineVertex& v : plan.points) {
    if (v.pole_in && v.pole_out && !v.pole_shared) plan.touching.push_back(OutlinePoint{v.x, 0});
  }
  std::inplace_merge(plan.touching.begin(), plan.touching.begin() + met_twice, plan.touching.end(),
                     point_before);
  plan.touching.erase(std::unique(plan.touching.begin(), plan.touching.end(), same_point),
                      plan.touching.end());
  plan.cut_faces_failed = plan.cut && !triangulate_section(plan);
  count_vertices_and_triangles(plan);
  make_table(plan);
  if (plan.cut) cut_table(plan, angle);
  if (plan.cut && !plan.cut_faces_failed) plan.cut_faces_failed = !cut_faces_hold(plan);
  return plan;
}

}  // namespace

MeshPlan plan_mesh(std::span<const OutlineLoop> loops, uint32_t segments, Axis axis, double up,
                   double pivot, double angle) {
  MeshPlan plan = plan_of(loops, segments, axis, up, pivot, angle);
  if (!plan.cut_faces_failed) return plan;
  // A point on another loop's edge, or a hair off it: the tessellator split the edge there, so
  // the bands are split there too and the faces made again. Only then, as finding such points
  // costs as much as the faces.
  std::vector<OutlineLoop> split = split_where_points_lie_on_edges(loops);
  size_t before = 0, after = 0;
  for (const OutlineLoop& loop : loops) before += loop.size();
  for (const OutlineLoop& loop : split) after += loop.size();
  if (after == before) return plan;
  plan = MeshPlan{};
  return plan_of(split, segments, axis, up, pivot, angle);
}

size_t next_facets(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshFacet> out) {
  return produce<Stream::FACETS>(plan, cursor, out);
}

size_t next_faces(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshFace> out) {
  return produce<Stream::FACES>(plan, cursor, out);
}

size_t next_vertices(const MeshPlan& plan, MeshCursor& cursor, std::span<Vec3> out) {
  return produce<Stream::VERTICES>(plan, cursor, out);
}

size_t next_normals(const MeshPlan& plan, MeshCursor& cursor, std::span<OrientedVertex> out) {
  return produce<Stream::NORMALS>(plan, cursor, out);
}

size_t next_oriented_vertices(const MeshPlan& plan, MeshCursor& cursor,
                              std::span<OrientedVertex> out) {
  return produce<Stream::ORIENTED_VERTICES>(plan, cursor, out);
}

uint32_t segments_for_tolerance(double tolerance, uint32_t max_segments) {
  if (!(tolerance > 0)) return 0;
  // The ring's chord midpoints are the farthest from the circle: 1 - cos(pi / n) of the radius.
  double estimate = tolerance >= 1 ? 3 : std::numbers::pi / std::acos(1 - tolerance);
  if (!(estimate <= max_segments + 1.0)) return 0;
  uint32_t n = estimate < 3 ? 3 : static_cast<uint32_t>(std::floor(estimate));
  if (n > 3) --n;
  while (n <= max_segments && 1 - std::cos(std::numbers::pi / n) > tolerance) ++n;
  return n <= max_segments ? n : 0;
}

size_t cut_triangle_lost_in_floats(const MeshPlan& plan) {
  size_t triangles = plan.cut_corners.size() / 3;
  for (uint32_t step = 0; step < 2 * triangles; ++step) {
    MeshFacet t;
    cut_item(plan, step, t);
    if (!holds_in_floats(t)) return step % triangles;
  }
  return SIZE_MAX;
}

bool straight_through(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c) {
  return runs_straight_on(a, b, c);
}

std::vector<OutlinePoint> points_where_loops_meet(std::span<const OutlineLoop> loops) {
  return points_met_twice(loops);
}
