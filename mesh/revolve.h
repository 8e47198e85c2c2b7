#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/outline.h"

// The outline's loops revolved about the axis into an indexed triangle mesh that is produced in
// batches, so that only the outline is ever held, never the triangles.

enum class Axis { X, Y, Z };

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct OutlineVertex {
  double x = 0;
  double y = 0;
  uint64_t first_vertex = 0;  // the ring's vertex 0, or the pole's first vertex
  size_t next = 0;            // the next point of its loop
  bool on_axis = false;
  bool pole_in = false;   // a pole with a fan for the edge that ends here
  bool pole_out = false;  // a pole with a fan for the edge that starts here
  // Smooth normals: the outline's outward normals of the edges that end and start here; a turn
  // of more than 30 degrees splits the normals (sharp), otherwise both sides share their mean.
  double in_nx = 0, in_ny = 0, out_nx = 0, out_ny = 0;
  uint64_t first_normal = 0;
  bool sharp = false;
};

struct MeshPlan {
  std::vector<OutlineVertex> points;  // every loop's points, loop after loop
  uint32_t segments = 0;
  std::vector<double> cosines;  // of 2 pi j / segments, j < segments
  std::vector<double> sines;
  int axis_index = 0;  // the output coordinate that carries the turning axis
  double up = 1;       // -1 turns the piece over (a half turn, so nothing is mirrored)
  uint64_t vertex_count = 0;
  uint64_t triangle_count = 0;
  uint64_t normal_count = 0;  // vertex normals: the vertices again, twice where the outline turns
};

// The plan for revolving `loops` with `segments` (3 or more) vertices a ring. The turning axis
// becomes output coordinate `axis`, pointing `up` (1 or -1). A point on the axis is one pole
// vertex for each edge that leaves the axis there; every other point is a ring.
MeshPlan plan_mesh(std::span<const OutlineLoop> loops, uint32_t segments, Axis axis, double up);

struct MeshTriangle {
  uint64_t index[3];
  uint64_t normal[3];  // index of each corner's vertex normal
  Vec3 corner[3];
  bool second_of_quad;  // lies in one plane with the triangle before it
};

struct OrientedVertex {
  Vec3 position;
  Vec3 normal;  // of unit length
};

// Where the production of triangles or vertices stands; starts at the beginning.
struct MeshCursor {
  size_t point = 0;
  uint32_t step = 0;
};

// Up to out.size() further triangles, in a fixed order, each facing out of the piece; 0 at the
// end. Ring seams are closed by index: ring vertex `segments` is vertex 0.
size_t next_triangles(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshTriangle> out);

// Up to out.size() further vertex positions, in index order; 0 at the end.
size_t next_vertices(const MeshPlan& plan, MeshCursor& cursor, std::span<Vec3> out);

// Up to out.size() further vertex normals with their positions, in normal index order; 0 at the
// end.
size_t next_normals(const MeshPlan& plan, MeshCursor& cursor, std::span<OrientedVertex> out);

// Up to out.size() further vertices in index order, each with one normal: the mean of its two
// sides' where the outline turns sharply there (PLY holds one normal a vertex, and splitting
// the vertex would open the mesh); 0 at the end.
size_t next_oriented_vertices(const MeshPlan& plan, MeshCursor& cursor,
                              std::span<OrientedVertex> out);

// The smallest number of segments whose ring lies within `tolerance` times its radius of the
// true circle, or 0 when more than max_segments would be needed.
uint32_t segments_for_tolerance(double tolerance, uint32_t max_segments);
