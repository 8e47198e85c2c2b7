#include "mesh/revolve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

void add_loop(MeshPlan& plan, const OutlineLoop& loop) {
  size_t start = plan.points.size();
  for (size_t i = 0; i < loop.size(); ++i) {
    OutlineVertex v;
    v.x = loop[i].x;
    v.y = loop[i].y;
    v.on_axis = loop[i].y == 0;
    v.next = start + (i + 1) % loop.size();
    plan.points.push_back(v);
  }
  for (size_t i = 0; i < loop.size(); ++i) {
    OutlineVertex& v = plan.points[start + i];
    const OutlineVertex& before = plan.points[start + (i + loop.size() - 1) % loop.size()];
    set_normals(v, before, plan.points[v.next]);
    if (!v.on_axis) continue;
    v.pole_in = !before.on_axis;
    v.pole_out = !plan.points[v.next].on_axis;
  }
}

void count_vertices_and_triangles(MeshPlan& plan) {
  uint64_t n = plan.segments;
  for (OutlineVertex& v : plan.points) {
    v.first_vertex = plan.vertex_count;
    plan.vertex_count += v.on_axis ? uint64_t{v.pole_in} + v.pole_out : n;
    v.first_normal = plan.normal_count;
    plan.normal_count += v.on_axis ? uint64_t{v.pole_in} + v.pole_out : v.sharp ? 2 * n : n;
    const OutlineVertex& w = plan.points[v.next];
    if (!v.on_axis || !w.on_axis) plan.triangle_count += v.on_axis || w.on_axis ? n : 2 * n;
  }
}

void make_table(MeshPlan& plan) {
  plan.cosines.resize(plan.segments);
  plan.sines.resize(plan.segments);
  for (uint32_t j = 0; j < plan.segments; ++j) {
    double angle = 2 * std::numbers::pi * j / plan.segments;
    plan.cosines[j] = std::cos(angle);
    plan.sines[j] = std::sin(angle);
  }
}

// The profile frame is (axis, y cos, y sin); a cyclic change of coordinates keeps the turn of
// every triangle, and turning the piece over negates two coordinates.
Vec3 placed(const MeshPlan& plan, double x, double u, double v) {
  x *= plan.up;
  v *= plan.up;
  switch (plan.axis_index) {
    case 1:
      return Vec3{v, x, u};
    case 2:
      return Vec3{u, v, x};
    default:
      return Vec3{x, u, v};
  }
}

Vec3 ring_position(const MeshPlan& plan, const OutlineVertex& p, uint32_t j) {
  return placed(plan, p.x, p.y * plan.cosines[j], p.y * plan.sines[j]);
}

// `out`: the corner belongs to the edge that starts at p, else to the edge that ends there.
void set_corner(const MeshPlan& plan, MeshTriangle& t, int k, const OutlineVertex& p, uint32_t j,
                bool out) {
  t.index[k] = p.first_vertex + j;
  t.normal[k] = p.first_normal + (out && p.sharp ? plan.segments : 0) + j;
  t.corner[k] = ring_position(plan, p, j);
}

void set_pole(const MeshPlan& plan, MeshTriangle& t, int k, const OutlineVertex& p, bool out) {
  t.index[k] = p.first_vertex + (out && p.pole_in ? 1 : 0);
  t.normal[k] = p.first_normal + (out && p.pole_in ? 1 : 0);
  t.corner[k] = placed(plan, p.x, 0, 0);
}

// Triangle `step` of the edge from p to q: two a segment between rings, one for a fan.
void edge_triangle(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q,
                   uint32_t step, MeshTriangle& t) {
  uint32_t n = plan.segments;
  t.second_of_quad = false;
  if (p.on_axis) {
    uint32_t j = step;
    set_pole(plan, t, 0, p, true);
    set_corner(plan, t, 1, q, j, false);
    set_corner(plan, t, 2, q, j + 1 == n ? 0 : j + 1, false);
  } else if (q.on_axis) {
    uint32_t j = step;
    set_corner(plan, t, 0, p, j, true);
    set_pole(plan, t, 1, q, false);
    set_corner(plan, t, 2, p, j + 1 == n ? 0 : j + 1, true);
  } else {
    uint32_t j = step / 2;
    uint32_t k = j + 1 == n ? 0 : j + 1;
    // The band between two rings is made of planar quads, each split in two.
    t.second_of_quad = step % 2 == 1;
    if (step % 2 == 0) {
      set_corner(plan, t, 0, p, j, true);
      set_corner(plan, t, 1, q, j, false);
      set_corner(plan, t, 2, p, k, true);
    } else {
      set_corner(plan, t, 0, p, k, true);
      set_corner(plan, t, 1, q, j, false);
      set_corner(plan, t, 2, q, k, false);
    }
  }
}

uint32_t edge_triangles(const MeshPlan& plan, const OutlineVertex& p, const OutlineVertex& q) {
  if (p.on_axis && q.on_axis) return 0;
  return p.on_axis || q.on_axis ? plan.segments : 2 * plan.segments;
}

}  // namespace

MeshPlan plan_mesh(std::span<const OutlineLoop> loops, uint32_t segments, Axis axis, double up) {
  MeshPlan plan;
  plan.segments = segments;
  plan.axis_index = static_cast<int>(axis);
  plan.up = up;
  for (const OutlineLoop& loop : loops) add_loop(plan, loop);
  count_vertices_and_triangles(plan);
  make_table(plan);
  return plan;
}

size_t next_triangles(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshTriangle> out) {
  size_t made = 0;
  while (made < out.size() && cursor.point < plan.points.size()) {
    const OutlineVertex& p = plan.points[cursor.point];
    const OutlineVertex& q = plan.points[p.next];
    uint32_t count = edge_triangles(plan, p, q);
    while (made < out.size() && cursor.step < count) {
      edge_triangle(plan, p, q, cursor.step++, out[made++]);
    }
    if (cursor.step == count) {
      ++cursor.point;
      cursor.step = 0;
    }
  }
  return made;
}

size_t next_vertices(const MeshPlan& plan, MeshCursor& cursor, std::span<Vec3> out) {
  size_t made = 0;
  while (made < out.size() && cursor.point < plan.points.size()) {
    const OutlineVertex& p = plan.points[cursor.point];
    uint32_t count = p.on_axis ? uint32_t{p.pole_in} + p.pole_out : plan.segments;
    while (made < out.size() && cursor.step < count) {
      out[made++] = p.on_axis ? placed(plan, p.x, 0, 0) : ring_position(plan, p, cursor.step);
      ++cursor.step;
    }
    if (cursor.step == count) {
      ++cursor.point;
      cursor.step = 0;
    }
  }
  return made;
}

namespace {

// Normal `step` of point p: the ring's normals for its incoming edge, then (where it is sharp)
// for its outgoing one; a pole's normals lie along the axis.
OrientedVertex normal_at(const MeshPlan& plan, const OutlineVertex& p, uint32_t step) {
  bool out = p.on_axis ? !p.pole_in || step == 1 : step >= plan.segments;
  double nx = out ? p.out_nx : p.in_nx;
  double ny = out ? p.out_ny : p.in_ny;
  if (p.on_axis) {
    return OrientedVertex{placed(plan, p.x, 0, 0), placed(plan, nx < 0 ? -1 : 1, 0, 0)};
  }
  uint32_t j = out && p.sharp ? step - plan.segments : step;
  return OrientedVertex{ring_position(plan, p, j),
                        placed(plan, nx, ny * plan.cosines[j], ny * plan.sines[j])};
}

uint32_t normal_slots(const MeshPlan& plan, const OutlineVertex& p) {
  if (p.on_axis) return uint32_t{p.pole_in} + p.pole_out;
  return p.sharp ? 2 * plan.segments : plan.segments;
}

}  // namespace

size_t next_normals(const MeshPlan& plan, MeshCursor& cursor, std::span<OrientedVertex> out) {
  size_t made = 0;
  while (made < out.size() && cursor.point < plan.points.size()) {
    const OutlineVertex& p = plan.points[cursor.point];
    uint32_t count = normal_slots(plan, p);
    while (made < out.size() && cursor.step < count) {
      out[made++] = normal_at(plan, p, cursor.step++);
    }
    if (cursor.step == count) {
      ++cursor.point;
      cursor.step = 0;
    }
  }
  return made;
}

size_t next_oriented_vertices(const MeshPlan& plan, MeshCursor& cursor,
                              std::span<OrientedVertex> out) {
  size_t made = 0;
  while (made < out.size() && cursor.point < plan.points.size()) {
    const OutlineVertex& p = plan.points[cursor.point];
    uint32_t count = p.on_axis ? uint32_t{p.pole_in} + p.pole_out : plan.segments;
    while (made < out.size() && cursor.step < count) {
      OrientedVertex v = normal_at(plan, p, cursor.step);
      if (!p.on_axis && p.sharp) {
        double nx = p.in_nx + p.out_nx;
        double ny = p.in_ny + p.out_ny;
        double length = std::hypot(nx, ny);
        uint32_t j = cursor.step;
        v.normal =
            placed(plan, nx / length, ny / length * plan.cosines[j], ny / length * plan.sines[j]);
      }
      out[made++] = v;
      ++cursor.step;
    }
    if (cursor.step == count) {
      ++cursor.point;
      cursor.step = 0;
    }
  }
  return made;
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
