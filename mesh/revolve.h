#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "section/outline.h"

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
  bool pole_in = false;      // a pole with a fan for the edge that ends here
  bool pole_out = false;     // a pole with a fan for the edge that starts here
  bool pole_shared = false;  // cut open, both fans' one vertex: the section's corner is here
  // Smooth normals: the outline's outward normals of the edges that end and start here; a turn
  // of more than 30 degrees splits the normals (sharp), otherwise both sides share their mean.
  double in_nx = 0, in_ny = 0, out_nx = 0, out_ny = 0;
  uint64_t first_normal = 0;
  bool sharp = false;
};

// plan_mesh's verdict on its arguments: anything but DONE is an empty plan, which no writer takes.
enum class PlanStatus { DONE, TOO_FEW_SEGMENTS, UP_NOT_ONE, ANGLE_OUTSIDE };

struct MeshPlan {
  PlanStatus status = PlanStatus::DONE;
  std::vector<OutlineVertex> points;  // every loop's points, loop after loop
  uint32_t segments = 0;              // of a whole turn
  uint32_t steps = 0;  // segments this piece turns through: all of them unless cut open
  bool cut = false;    // less than a whole turn: the section closes both ends
  // The section's triangles, three corners each, counterclockwise; only when cut. A corner is a
  // point's index times 2, plus 1 for a pole's outgoing vertex.
  std::vector<size_t> cut_corners;
  // The section could not be made into triangles of its own points, or one of them would face in
  // once turned to the cut's angle and rounded: nothing to write.
  bool cut_faces_failed = false;
  // Of 2 pi j / segments, j < segments: quarter turns exact, the table symmetric; cut open, entry
  // `steps` is the cut's own angle.
  std::vector<double> cosines;
  std::vector<double> sines;
  // Of the middle of each segment, pi (2 j + 1) / segments: the facets' normals point there (the
  // cut's last, shorter segment has its own middle and its own chord's half angle).
  std::vector<double> middle_cosines;
  std::vector<double> middle_sines;
  double last_half_cosine = 0;
  int axis_index = 0;  // the output coordinate that carries the turning axis
  double up = 1;       // -1 turns the piece over (a half turn, so nothing is mirrored)
  double pivot = 0;    // the axis position a piece turned over is turned about
  uint64_t vertex_count = 0;
  uint64_t triangle_count = 0;
  uint64_t normal_count = 0;  // vertex normals: the vertices again, twice where the outline turns
  // Points where loops meet (parts touching along a circle, or at a point of the axis), each
  // once, sorted.
  std::vector<OutlinePoint> touching;
};

// The plan for revolving `loops` with `segments` (3 or more) vertices a ring. The turning axis
// becomes output coordinate `axis`, pointing `up` (1 or -1); a piece turned over (-1) is turned
// about the axis position `pivot`, so that it stands where it did. A point on the axis is one
// pole vertex for each edge that leaves the axis there; a point where its loop runs straight on
// is no vertex at all, unless another loop touches it there; every other point is a ring. An
// `angle` (degrees) below 360 turns only that far, from +X toward +Y, in ceil(segments angle /
// 360) segments, and closes both cut faces with the section. Arguments outside these give an
// empty plan whose status says which.
MeshPlan plan_mesh(std::span<const OutlineLoop> loops, uint32_t segments, Axis axis, double up,
                   double pivot = 0, double angle = 360);

// A triangle as STL takes it: its unit normal, facing out, and its corners.
struct MeshFacet {
  Vec3 normal;
  Vec3 corner[3];
};

// A triangle as OBJ and PLY take it: indices of its corners' vertices and vertex normals.
struct MeshFace {
  uint64_t index[3];
  uint64_t normal[3];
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
size_t next_facets(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshFacet> out);
size_t next_faces(const MeshPlan& plan, MeshCursor& cursor, std::span<MeshFace> out);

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

// Cut open: the first triangle of the section (its index in cut_corners / 3) that rounding its
// corners to floats, on either cut face, would flatten or turn over; SIZE_MAX where none.
size_t cut_triangle_lost_in_floats(const MeshPlan& plan);

// The smallest number of segments whose ring lies within `tolerance` times its radius of the
// true circle, or 0 when more than max_segments would be needed.
uint32_t segments_for_tolerance(double tolerance, uint32_t max_segments);

// The outline runs straight on through b, exactly: a to b and b to c point the same way with no
// rounding anywhere.
bool straight_through(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c);

// The points that two loops share, or one loop twice, in order of x then y, each once.
std::vector<OutlinePoint> points_where_loops_meet(std::span<const OutlineLoop> loops);
