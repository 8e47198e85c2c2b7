#pragma once

// Holds a mesh plan to what velorin-mesh promises, for the unit tests and the fuzz target: a
// closed 2-manifold (each edge in two triangles running it in opposite directions, one fan of
// triangles around each vertex), no triangle of zero area, no outline point past the axis, every
// triangle facing out (positive volume), the volume of N-sided rings, and corners, vertices and
// normals that agree. Returns what is wrong, or an empty string.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/revolve.h"
#include "section/outline.h"

namespace mesh_checker {

// A triangle from both streams: its indices and its corners.
struct Triangle {
  uint64_t index[3];
  uint64_t normal[3];
  Vec3 corner[3];
};

struct Collected {
  std::vector<Vec3> vertices;
  std::vector<Triangle> triangles;
  std::vector<OrientedVertex> normals;
  std::vector<OrientedVertex> oriented_vertices;
};

inline Collected collect(const MeshPlan& plan) {
  Collected c;
  std::vector<Vec3> vertex_batch(1000);
  MeshCursor cursor;
  while (size_t n = next_vertices(plan, cursor, vertex_batch)) {
    c.vertices.insert(c.vertices.end(), vertex_batch.begin(), vertex_batch.begin() + n);
  }
  std::vector<MeshFace> faces;
  std::vector<MeshFace> face_batch(1000);
  cursor = MeshCursor{};
  while (size_t n = next_faces(plan, cursor, face_batch)) {
    faces.insert(faces.end(), face_batch.begin(), face_batch.begin() + n);
  }
  // Batches of another size: the streams must not depend on where a batch ends.
  std::vector<MeshFacet> facets;
  std::vector<MeshFacet> facet_batch(999);
  cursor = MeshCursor{};
  while (size_t n = next_facets(plan, cursor, facet_batch)) {
    facets.insert(facets.end(), facet_batch.begin(), facet_batch.begin() + n);
  }
  for (size_t i = 0; i < faces.size() && i < facets.size(); ++i) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      t.index[k] = faces[i].index[k];
      t.normal[k] = faces[i].normal[k];
      t.corner[k] = facets[i].corner[k];
    }
    c.triangles.push_back(t);
  }
  if (faces.size() != facets.size()) c.triangles.clear();
  std::vector<OrientedVertex> normal_batch(1000);
  cursor = MeshCursor{};
  while (size_t n = next_normals(plan, cursor, normal_batch)) {
    c.normals.insert(c.normals.end(), normal_batch.begin(), normal_batch.begin() + n);
  }
  cursor = MeshCursor{};
  while (size_t n = next_oriented_vertices(plan, cursor, normal_batch)) {
    c.oriented_vertices.insert(c.oriented_vertices.end(), normal_batch.begin(),
                               normal_batch.begin() + n);
  }
  return c;
}

inline Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline std::string check_counts(const MeshPlan& plan, const Collected& c) {
  if (c.vertices.size() != plan.vertex_count) return "vertex count differs from the plan's";
  if (c.triangles.size() != plan.triangle_count) return "triangle count differs from the plan's";
  if (c.normals.size() != plan.normal_count) return "normal count differs from the plan's";
  for (const Triangle& t : c.triangles) {
    for (int k = 0; k < 3; ++k) {
      if (t.index[k] >= c.vertices.size() || t.normal[k] >= c.normals.size()) {
        return "an index past the vertices or normals";
      }
      if (!same(t.corner[k], c.vertices[t.index[k]]) ||
          !same(t.corner[k], c.normals[t.normal[k]].position)) {
        return "a corner that is not where its vertex or normal is";
      }
    }
  }
  return "";
}

// Each directed edge once and its reverse once; around each vertex, one cycle of triangles.
inline std::string check_manifold(const Collected& c) {
  std::unordered_map<uint64_t, std::unordered_map<uint64_t, uint64_t>> fans;
  for (const Triangle& t : c.triangles) {
    for (int k = 0; k < 3; ++k) {
      uint64_t v = t.index[k], a = t.index[(k + 1) % 3], b = t.index[(k + 2) % 3];
      if (v == a || a == b || v == b) return "a triangle with a repeated vertex";
      if (!fans[v].emplace(a, b).second) return "a directed edge in two triangles";
    }
  }
  if (fans.size() != c.vertices.size()) return "a vertex in no triangle";
  for (auto& [v, fan] : fans) {
    for (auto& [a, b] : fan) {
      auto reverse = fans.find(a);
      if (reverse == fans.end() || !reverse->second.contains(v)) {
        return "an edge that no triangle runs the other way";
      }
    }
    uint64_t first = fan.begin()->first;
    uint64_t at = fan.at(first);
    size_t steps = 1;
    while (at != first) {
      auto next = fan.find(at);
      if (next == fan.end()) return "an open fan around a vertex";
      at = next->second;
      ++steps;
    }
    if (steps != fan.size()) return "two fans share a vertex: parts touching there must not";
  }
  return "";
}

inline double largest_coordinate(const Collected& c) {
  double largest = 0;
  for (const Vec3& v : c.vertices) {
    largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  }
  return largest;
}

// Coordinates in long double, whose exponents reach far past a double's: a piece whose radius is
// 1e-400 of its length (the union's grid scales each axis by itself) keeps its triangles' areas.
struct Wide {
  long double x, y, z;
};
inline Wide wide(Vec3 a, int exponent) {
  return {std::ldexp(static_cast<long double>(a.x), exponent),
          std::ldexp(static_cast<long double>(a.y), exponent),
          std::ldexp(static_cast<long double>(a.z), exponent)};
}
inline Wide minus(Wide a, Wide b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Wide cross(Wide a, Wide b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline long double dot(Wide a, Wide b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline long double dot(Wide a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Areas and volume of the mesh scaled to a largest coordinate near 1.
// expected_volume: of the outline scaled as the mesh is here.
inline std::string check_faces(const Collected& c, double expected_volume) {
  int unit = -std::ilogb(largest_coordinate(c));
  // Tetrahedra from a vertex of the piece rather than the origin: a sliver far from the origin
  // would drown in the rounding of large terms.
  Wide o = wide(c.vertices.at(0), unit);
  long double volume = 0;
  for (const Triangle& t : c.triangles) {
    Wide a = minus(wide(t.corner[0], unit), o), b = minus(wide(t.corner[1], unit), o),
         d = minus(wide(t.corner[2], unit), o);
    Wide n = cross(minus(b, a), minus(d, a));
    if (dot(n, n) == 0) return "a triangle of zero area";
    volume += dot(a, cross(b, d)) / 6;
  }
  // Each triangle's term carries rounding of about 1e-16 of the unit cube: a sliver's volume is
  // known only to that, its sign included (a thin piece far from a large one, whose vertex is the
  // tetrahedra's apex, once summed to -1e-22).
  double noise = 1e-14 * static_cast<double>(c.triangles.size());
  if (!(volume > 0) && !(std::fabs(static_cast<double>(volume)) <= noise))
    return "the volume is not positive: triangles face inward";
  double expected = expected_volume;
  double allowed = 1e-9 * expected + noise;
  if (std::isfinite(expected) && expected > 0 &&
      std::fabs(static_cast<double>(volume) - expected) > allowed) {
    return "volume " + std::to_string(static_cast<double>(volume)) + " where N-sided rings give " +
           std::to_string(expected);
  }
  return "";
}

// Vertex normals of unit length, on the outer side of every triangle that uses them; the same
// for the one normal of each vertex.
inline std::string check_normals(const Collected& c) {
  for (const OrientedVertex& n : c.normals) {
    if (std::fabs(dot(n.normal, n.normal) - 1) > 1e-9) return "a normal not of unit length";
  }
  if (c.oriented_vertices.size() != c.vertices.size()) return "oriented vertices: wrong count";
  for (size_t i = 0; i < c.vertices.size(); ++i) {
    const OrientedVertex& v = c.oriented_vertices[i];
    if (!same(v.position, c.vertices[i])) return "an oriented vertex not where its vertex is";
    if (std::fabs(dot(v.normal, v.normal) - 1) > 1e-9) return "a normal not of unit length";
  }
  int unit = -std::ilogb(largest_coordinate(c));
  for (const Triangle& t : c.triangles) {
    Wide face = cross(minus(wide(t.corner[1], unit), wide(t.corner[0], unit)),
                      minus(wide(t.corner[2], unit), wide(t.corner[0], unit)));
    for (int k = 0; k < 3; ++k) {
      if (!(dot(face, c.normals[t.normal[k]].normal) > 0)) return "a vertex normal facing in";
      // A vertex's one normal is the mean of two split ones at a sharp turn, where a knife edge
      // may leave it across a face; elsewhere it is the split normal and must face out.
      const Vec3& one = c.oriented_vertices[t.index[k]].normal;
      if (same(one, c.normals[t.normal[k]].normal) && !(dot(face, one) > 0)) {
        return "a vertex's one normal facing in";
      }
    }
  }
  return "";
}

inline std::string check_outline(std::span<const OutlineLoop> loops) {
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      if (!(p.y >= 0)) return "an outline point past the axis";
    }
  }
  return "";
}

// The volume of the plan's rings of the loops scaled by 2^exponent (a tiny piece's own volume may
// underflow to a few bits): each segment's wedge holds sin of its angle over 2 pi of the solid.
inline double ring_volume(std::span<const OutlineLoop> loops, const MeshPlan& plan, int exponent) {
  std::vector<OutlineLoop> scaled_loops(loops.begin(), loops.end());
  for (OutlineLoop& loop : scaled_loops) {
    for (OutlinePoint& p : loop) p = {std::ldexp(p.x, exponent), std::ldexp(p.y, exponent)};
  }
  double sines = 0;
  if (!plan.cut) {
    double n = plan.segments;
    sines = n * std::sin(2 * std::numbers::pi / n);
  }
  for (uint32_t j = 0; plan.cut && j < plan.steps; ++j) {
    sines += plan.cosines[j] * plan.sines[j + 1] - plan.sines[j] * plan.cosines[j + 1];
  }
  return revolved_volume(scaled_loops) * sines / (2 * std::numbers::pi);
}

inline std::string check_mesh(std::span<const OutlineLoop> loops, const MeshPlan& plan) {
  Collected c = collect(plan);
  for (std::string error :
       {check_outline(loops), check_counts(plan, c), check_manifold(c),
        check_faces(c, ring_volume(loops, plan, -std::ilogb(largest_coordinate(c)))),
        check_normals(c)}) {
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace mesh_checker
