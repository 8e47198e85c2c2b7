#include "mesh/stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr size_t BATCH = 1024;

Vec3 difference(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void measure_bounds(const MeshPlan& plan, MeshStats& stats) {
  double inf = std::numeric_limits<double>::infinity();
  stats.low = Vec3{inf, inf, inf};
  stats.high = Vec3{-inf, -inf, -inf};
  std::vector<Vec3> batch(BATCH);
  MeshCursor cursor;
  while (size_t made = next_vertices(plan, cursor, batch)) {
    for (size_t i = 0; i < made; ++i) {
      const Vec3& v = batch[i];
      stats.low =
          Vec3{std::min(stats.low.x, v.x), std::min(stats.low.y, v.y), std::min(stats.low.z, v.z)};
      stats.high = Vec3{std::max(stats.high.x, v.x), std::max(stats.high.y, v.y),
                        std::max(stats.high.z, v.z)};
    }
  }
}

// Each triangle's corners taken from its first, so that a piece far from the origin keeps its
// digits; the volume about the lowest corner of the box for the same reason.
void measure_surface(const MeshPlan& plan, MeshStats& stats) {
  std::vector<MeshFacet> batch(BATCH);
  MeshCursor cursor;
  while (size_t made = next_facets(plan, cursor, batch)) {
    for (size_t i = 0; i < made; ++i) {
      const Vec3* c = batch[i].corner;
      Vec3 a = difference(c[0], stats.low);
      Vec3 n = cross(difference(c[1], c[0]), difference(c[2], c[0]));
      stats.area += std::sqrt(dot(n, n)) / 2;
      stats.volume += dot(a, n) / 6;
    }
  }
}

void put_line(std::string& text, std::string_view name, double value) {
  char digits[32];
  text += name;
  text += " = ";
  text.append(
      digits,
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9).ptr);
  text += '\n';
}

void put_line(std::string& text, std::string_view name, uint64_t value) {
  char digits[24];
  text += name;
  text += " = ";
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  text += '\n';
}

// Cut open, the cut faces join a loop to its holes and split a loop where it touches the axis
// from both sides: the parts are the sets of vertices the loops' edges and the section's
// triangles join (each point's vertices as cut_corners names them).
uint64_t cut_parts(const MeshPlan& plan) {
  const std::vector<OutlineVertex>& points = plan.points;
  std::vector<size_t> parent(2 * points.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto root = [&](size_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  auto vertex = [&](size_t code) {
    const OutlineVertex& p = points[code / 2];
    return code / 2 * 2 + (p.on_axis && code % 2 == 1 && p.pole_in && !p.pole_shared ? 1 : 0);
  };
  auto join = [&](size_t a, size_t b) { parent[root(vertex(a))] = root(vertex(b)); };
  for (size_t t = 0; t + 2 < plan.cut_corners.size(); t += 3) {
    join(plan.cut_corners[t], plan.cut_corners[t + 1]);
    join(plan.cut_corners[t], plan.cut_corners[t + 2]);
  }
  for (size_t i = 0; i < points.size(); ++i) {
    size_t q = points[i].next;
    if (!points[i].on_axis || !points[q].on_axis) join(2 * i + 1, 2 * q);
  }
  uint64_t parts = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const OutlineVertex& p = points[i];
    bool second = p.on_axis && p.pole_in && p.pole_out && !p.pole_shared;
    bool any = !p.on_axis || p.pole_in || p.pole_out;
    parts += (any && root(2 * i) == 2 * i) + (second && root(2 * i + 1) == 2 * i + 1);
  }
  return parts;
}

}  // namespace

MeshStats measure_mesh(const MeshPlan& plan) {
  MeshStats stats;
  measure_bounds(plan, stats);
  measure_surface(plan, stats);
  stats.triangles = plan.triangle_count;
  stats.vertices = plan.vertex_count;
  // A loop is one surface, or one for each edge that leaves the axis: each pole has its own
  // vertex for each edge, so nothing joins the surfaces on either side of it.
  bool axis_in_loop = false;
  for (size_t i = 0; i < plan.points.size(); ++i) {
    const OutlineVertex& p = plan.points[i];
    axis_in_loop = axis_in_loop || p.on_axis;
    stats.parts += p.on_axis && p.pole_out;
    if (p.next > i) continue;  // not a loop's last point
    stats.parts += !axis_in_loop;
    axis_in_loop = false;
  }
  if (plan.cut) stats.parts = cut_parts(plan);
  return stats;
}

std::string stats_text(const MeshStats& stats) {
  std::string text;
  put_line(text, "size_x", stats.high.x - stats.low.x);
  put_line(text, "size_y", stats.high.y - stats.low.y);
  put_line(text, "size_z", stats.high.z - stats.low.z);
  put_line(text, "volume", stats.volume);
  put_line(text, "area", stats.area);
  put_line(text, "triangles", stats.triangles);
  put_line(text, "vertices", stats.vertices);
  put_line(text, "parts", stats.parts);
  return text;
}

std::string figures_text(const PieceFigures& figures, double unit, bool weighed) {
  std::string text;
  put_line(text, "capacity", figures.capacity_mm3 * unit * unit * unit);
  if (weighed) put_line(text, "weight_g", figures.weight_g);
  put_line(text, "height_mm", figures.height_mm);
  put_line(text, "diameter_mm", figures.diameter_mm);
  return text;
}
