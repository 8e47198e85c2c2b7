#include "mesh/formats.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "common/shortest.h"
#include "mesh/glb.h"
#include "mesh/three_mf.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "STL and PLY are little-endian: their numbers are copied as they are in memory");

constexpr size_t BATCH = 1024;

void put_text(MeshSink& sink, std::string_view text) { sink_put(sink, text.data(), text.size()); }

char* put_doubles(char* at, const Vec3& v) {
  *at++ = ' ';
  at = put_shortest(at, v.x);
  *at++ = ' ';
  at = put_shortest(at, v.y);
  *at++ = ' ';
  at = put_shortest(at, v.z);
  *at++ = '\n';
  return at;
}

char* put_vec3(char* at, const Vec3& v) {
  float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  std::memcpy(at, f, sizeof f);
  return at + sizeof f;
}

char* put_index(char* at, uint64_t index) {
  int32_t value = static_cast<int32_t>(index);
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

// The records of each part of each file; each kind of item comes from its own stream.
enum class Records {
  STL_FACETS,
  OBJ_VERTICES,
  OBJ_NORMALS,
  OBJ_FACES,
  OBJ_SMOOTH_FACES,
  PLY_VERTICES,
  PLY_ORIENTED_VERTICES,
  PLY_FACES
};

// The most bytes one record takes: text numbers of at most 24 characters (doubles) or 20 (indices).
static_assert(SHORTEST_ROOM == 24);
template <Records R>
constexpr size_t RECORD_ROOM = R == Records::STL_FACETS              ? 50
                               : R == Records::OBJ_VERTICES          ? 2 + 3 * 25 + 1
                               : R == Records::OBJ_NORMALS           ? 3 + 3 * 25 + 1
                               : R == Records::OBJ_FACES             ? 1 + 3 * 21 + 1
                               : R == Records::OBJ_SMOOTH_FACES      ? 1 + 3 * 43 + 1
                               : R == Records::PLY_VERTICES          ? 12
                               : R == Records::PLY_ORIENTED_VERTICES ? 24
                                                                     : 13;

template <Records R, typename Item>
size_t next_items(const MeshPlan& plan, MeshCursor& cursor, std::span<Item> out) {
  if constexpr (R == Records::STL_FACETS) {
    return next_facets(plan, cursor, out);
  } else if constexpr (R == Records::OBJ_FACES || R == Records::OBJ_SMOOTH_FACES ||
                       R == Records::PLY_FACES) {
    return next_faces(plan, cursor, out);
  } else if constexpr (R == Records::OBJ_VERTICES || R == Records::PLY_VERTICES) {
    return next_vertices(plan, cursor, out);
  } else if constexpr (R == Records::OBJ_NORMALS) {
    return next_normals(plan, cursor, out);
  } else {
    return next_oriented_vertices(plan, cursor, out);
  }
}

template <Records R, typename Item>
char* put_record(char* at, const Item& item) {
  if constexpr (R == Records::STL_FACETS) {
    at = put_vec3(at, item.normal);
    for (const Vec3& c : item.corner) at = put_vec3(at, c);
    std::memset(at, 0, 2);  // the attribute byte count
    return at + 2;
  } else if constexpr (R == Records::OBJ_VERTICES) {
    *at++ = 'v';
    return put_doubles(at, item);
  } else if constexpr (R == Records::OBJ_NORMALS) {
    *at++ = 'v';
    *at++ = 'n';
    return put_doubles(at, item.normal);
  } else if constexpr (R == Records::OBJ_FACES || R == Records::OBJ_SMOOTH_FACES) {
    *at++ = 'f';
    for (int k = 0; k < 3; ++k) {
      *at++ = ' ';
      at = put_shortest(at, item.index[k] + 1);
      if constexpr (R == Records::OBJ_SMOOTH_FACES) {
        *at++ = '/';
        *at++ = '/';
        at = put_shortest(at, item.normal[k] + 1);
      }
    }
    *at++ = '\n';
    return at;
  } else if constexpr (R == Records::PLY_VERTICES) {
    return put_vec3(at, item);
  } else if constexpr (R == Records::PLY_ORIENTED_VERTICES) {
    return put_vec3(put_vec3(at, item.position), item.normal);
  } else {
    *at++ = 3;
    for (uint64_t index : item.index) at = put_index(at, index);
    return at;
  }
}

// Checked builds compare the records written with the plan's counts: a stream that made more or
// fewer fails the write (EPROTO) with the figures on standard error, so that every golden and
// command-line test checks the counts a header gave.
void check_count([[maybe_unused]] MeshSink& sink, [[maybe_unused]] uint64_t written,
                 [[maybe_unused]] uint64_t expected) {
#ifdef LATHE_CHECKED_OUTPUT
  if (sink.failed || written == expected) return;
  std::fprintf(stderr, "velorin-mesh: %llu records written where the plan counts %llu\n",
               static_cast<unsigned long long>(written), static_cast<unsigned long long>(expected));
  fail_sink(sink, EPROTO);
#endif
}

// The one batch loop: each batch of records is put together in place in the sink's buffer. A
// failed write ends it within one batch.
template <Records R, typename Item>
void write_records(const MeshPlan& plan, MeshSink& sink, uint64_t expected) {
  static_assert(RECORD_ROOM<R> * BATCH <= SINK_BUFFER);
  std::vector<Item> batch(BATCH);
  MeshCursor cursor;
  uint64_t written = 0;
  while (!sink.failed) {
    size_t made = next_items<R>(plan, cursor, std::span<Item>(batch));
    if (made == 0) break;
    char* at = sink_room(sink, RECORD_ROOM<R> * made);
    for (size_t i = 0; i < made; ++i) at = put_record<R>(at, batch[i]);
    sink.used = static_cast<size_t>(at - sink.buffer.get());
    written += made;
  }
  check_count(sink, written, expected);
}

void write_stl(const MeshPlan& plan, MeshSink& sink) {
  char header[80] = "binary STL written by velorin-mesh";
  sink_put(sink, header, sizeof header);
  uint32_t count = static_cast<uint32_t>(plan.triangle_count);
  sink_put(sink, &count, sizeof count);
  write_records<Records::STL_FACETS, MeshFacet>(plan, sink, plan.triangle_count);
}

void write_obj(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  put_text(sink, "# written by velorin-mesh\n");
  write_records<Records::OBJ_VERTICES, Vec3>(plan, sink, plan.vertex_count);
  if (smooth) {
    write_records<Records::OBJ_NORMALS, OrientedVertex>(plan, sink, plan.normal_count);
    write_records<Records::OBJ_SMOOTH_FACES, MeshFace>(plan, sink, plan.triangle_count);
  } else {
    write_records<Records::OBJ_FACES, MeshFace>(plan, sink, plan.triangle_count);
  }
}

void write_ply_header(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  std::string text = "ply\nformat binary_little_endian 1.0\ncomment written by velorin-mesh\n";
  text += "element vertex ";
  append_shortest(text, plan.vertex_count);
  text += "\nproperty float x\nproperty float y\nproperty float z\n";
  if (smooth) text += "property float nx\nproperty float ny\nproperty float nz\n";
  text += "element face ";
  append_shortest(text, plan.triangle_count);
  text += "\nproperty list uchar int vertex_indices\nend_header\n";
  put_text(sink, text);
}

void write_ply(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  write_ply_header(plan, smooth, sink);
  if (smooth) {
    write_records<Records::PLY_ORIENTED_VERTICES, OrientedVertex>(plan, sink, plan.vertex_count);
  } else {
    write_records<Records::PLY_VERTICES, Vec3>(plan, sink, plan.vertex_count);
  }
  write_records<Records::PLY_FACES, MeshFace>(plan, sink, plan.triangle_count);
}

// ---- What floats hold -------------------------------------------------------------------------

constexpr double FEATURE_STEPS = 32;

// The step between floats at |v|; the smallest subnormal's at and near 0.
double float_step(double v) {
  float f = static_cast<float>(std::fabs(v));
  if (!(f < std::numeric_limits<float>::max())) return std::numeric_limits<double>::infinity();
  return static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
         static_cast<double>(f);
}

// The steps a point's coordinates are rounded to: its place on the axis (none when it is a float
// already), and its ring's (the ring's coordinates are at most its radius).
struct PointSteps {
  double axis = 0;
  double ring = 0;
};

PointSteps point_steps(const MeshPlan& plan, const OutlineVertex& p) {
  double along = plan.up < 0 ? 2 * plan.pivot - p.x : p.x;
  PointSteps steps;
  if (static_cast<double>(static_cast<float>(along)) != along) steps.axis = float_step(along);
  if (!p.on_axis) steps.ring = float_step(p.y);
  return steps;
}

// Keeps the feature of the smallest size against its step.
void consider(double size, double x, double step, LostFeature& finest) {
  if (!(size < FEATURE_STEPS * step)) return;
  if (finest.step == 0 || size * finest.step < finest.size * step) finest = {size, x, step};
}

// The same for the distance from p to q, measured only when it may be lost (coordinates within
// the floats' range: their squares neither overflow nor vanish).
void consider_distance(const OutlineVertex& p, const OutlineVertex& q, double step,
                       LostFeature& finest) {
  double dx = q.x - p.x, dy = q.y - p.y, most = FEATURE_STEPS * step;
  if (dx * dx + dy * dy >= 2 * most * most) return;
  consider(std::hypot(dx, dy), p.x, step, finest);
}

// Cut open, a triangle of the section that rounding to floats would flatten or turn over,
// though its corners lie far apart: its height over its longest edge is the feature lost.
void consider_cut_faces(const MeshPlan& plan, const std::vector<PointSteps>& steps,
                        LostFeature& finest) {
  size_t t = cut_triangle_lost_in_floats(plan);
  if (t == SIZE_MAX) return;
  size_t i[3] = {plan.cut_corners[3 * t] / 2, plan.cut_corners[3 * t + 1] / 2,
                 plan.cut_corners[3 * t + 2] / 2};
  const OutlineVertex& a = plan.points[i[0]];
  const OutlineVertex& b = plan.points[i[1]];
  const OutlineVertex& c = plan.points[i[2]];
  double twice_area = std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  double longest = std::max({std::hypot(b.x - a.x, b.y - a.y), std::hypot(c.x - b.x, c.y - b.y),
                             std::hypot(a.x - c.x, a.y - c.y)});
  double step = 0;
  for (size_t k : i) step = std::max({step, steps[k].axis, steps[k].ring});
  finest = LostFeature{twice_area / longest, a.x, step};
}

}  // namespace

bool format_holds_features(MeshFormat format, const MeshPlan& plan, LostFeature& lost) {
  lost = LostFeature{};
  if (format == MeshFormat::OBJ || plan.status != PlanStatus::DONE) return true;
  const std::vector<OutlineVertex>& points = plan.points;
  std::vector<PointSteps> steps(points.size());
  for (size_t i = 0; i < points.size(); ++i) steps[i] = point_steps(plan, points[i]);
  // A ring's neighbouring vertices, and each outline edge (the triangles it makes are at least
  // half as high as it is long, or as their ring's chord).
  double chord = std::hypot(1 - plan.cosines[1], plan.sines[1]);
  for (size_t i = 0; i < points.size(); ++i) {
    const OutlineVertex& p = points[i];
    const OutlineVertex& q = points[p.next];
    if (!p.on_axis) consider(p.y * chord, p.x, steps[i].ring, lost);
    double step = std::max({steps[i].axis, steps[i].ring, steps[p.next].axis, steps[p.next].ring});
    consider_distance(p, q, step, lost);
  }
  // Points of different rings or poles that come near each other (the same point is where parts
  // touch: kept apart by their vertices).
  std::vector<std::pair<double, size_t>> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = {points[i].x, i};
  std::sort(order.begin(), order.end());
  double widest = 0;
  for (const PointSteps& s : steps) widest = std::max({widest, s.axis, s.ring});
  for (size_t a = 0; a < order.size(); ++a) {
    const OutlineVertex& p = points[order[a].second];
    for (size_t b = a + 1; b < order.size() && order[b].first - p.x < FEATURE_STEPS * widest; ++b) {
      size_t i = order[a].second, j = order[b].second;
      const OutlineVertex& q = points[j];
      if (p.next == j || q.next == i || (p.x == q.x && p.y == q.y)) continue;
      double step = std::max({steps[i].axis, steps[i].ring, steps[j].axis, steps[j].ring});
      consider_distance(p, q, step, lost);
    }
  }
  consider_cut_faces(plan, steps, lost);
  return lost.step == 0;
}

bool format_holds(MeshFormat format, const MeshPlan& plan) {
  switch (format) {
    case MeshFormat::STL:
      return plan.triangle_count <= UINT32_MAX;
    case MeshFormat::PLY:
      return plan.vertex_count <= INT32_MAX;
    case MeshFormat::GLB:
      return glb_holds(plan);
    case MeshFormat::HTML:
      return page_holds(plan);
    case MeshFormat::OBJ:
    case MeshFormat::THREE_MF:
      return true;
  }
  return true;
}

bool write_mesh(MeshFormat format, const MeshPlan& plan, bool smooth, MeshSink& sink,
                const MeshColor& color, const PageText& page) {
  if (plan.status != PlanStatus::DONE) fail_sink(sink, EINVAL);
  if (!format_holds(format, plan)) fail_sink(sink, EFBIG);
  if (format == MeshFormat::HTML && page_script().empty()) fail_sink(sink, ENOSYS);
  if (sink.failed) return close_sink(sink);
  switch (format) {
    case MeshFormat::STL:
      write_stl(plan, sink);
      break;
    case MeshFormat::OBJ:
      write_obj(plan, smooth, sink);
      break;
    case MeshFormat::PLY:
      write_ply(plan, smooth, sink);
      break;
    case MeshFormat::GLB:
      write_glb(plan, smooth, sink, color);
      break;
    case MeshFormat::HTML:
      write_page(plan, smooth, sink, color, page, page_script());
      break;
    case MeshFormat::THREE_MF:
      if (close_sink(sink) && !write_3mf(plan, sink.fd, sink.text)) fail_sink(sink, errno);
      return !sink.failed;
  }
  return close_sink(sink);
}

bool format_named(std::string_view name, MeshFormat& format) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "stl")
    format = MeshFormat::STL;
  else if (lower == "obj")
    format = MeshFormat::OBJ;
  else if (lower == "ply")
    format = MeshFormat::PLY;
  else if (lower == "glb")
    format = MeshFormat::GLB;
  else if (lower == "3mf")
    format = MeshFormat::THREE_MF;
  else if (lower == "html")
    format = MeshFormat::HTML;
  else
    return false;
  return true;
}
