#include "mesh/formats.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/io.h"
#include "mesh/glb.h"
#include "mesh/three_mf.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "STL and PLY are little-endian: their numbers are copied as they are in memory");

constexpr size_t SINK_BUFFER = 256 * 1024;
constexpr size_t BATCH = 1024;

// Room for `size` more bytes at the end of the buffer, which take them with sink.used += size.
char* room(MeshSink& sink, size_t size) {
  if (size > SINK_BUFFER - sink.used) flush_sink(sink);
  return sink.buffer.get() + sink.used;
}

void put(MeshSink& sink, const void* data, size_t size) {
  if (size > SINK_BUFFER) {
    flush_sink(sink);
    if (sink.text) {
      sink.text->append(static_cast<const char*>(data), size);
    } else if (!sink.failed && !write_all(sink.fd, static_cast<const char*>(data), size)) {
      sink.failed = true;
    }
    return;
  }
  std::memcpy(room(sink, size), data, size);
  sink.used += size;
}

void put_text(MeshSink& sink, std::string_view text) { put(sink, text.data(), text.size()); }

void put_number(std::string& line, uint64_t value) {
  char digits[24];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The shortest text that reads back as the same float: the binary formats hold floats too.
void put_float(std::string& line, double value) {
  char digits[32];
  float f = static_cast<float>(value);
  if (f == 0) f = 0;  // no "-0"
  line.append(digits, std::to_chars(digits, digits + sizeof digits, f).ptr);
}

void put_floats(std::string& line, const Vec3& v) {
  line += ' ';
  put_float(line, v.x);
  line += ' ';
  put_float(line, v.y);
  line += ' ';
  put_float(line, v.z);
  line += '\n';
}

Vec3 facet_normal(const MeshTriangle& t) {
  Vec3 a{t.corner[1].x - t.corner[0].x, t.corner[1].y - t.corner[0].y,
         t.corner[1].z - t.corner[0].z};
  Vec3 b{t.corner[2].x - t.corner[0].x, t.corner[2].y - t.corner[0].y,
         t.corner[2].z - t.corner[0].z};
  Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length == 0) return n;
  double inverse = 1 / length;
  return Vec3{n.x * inverse, n.y * inverse, n.z * inverse};
}

char* put_vec3(char* at, const Vec3& v) {
  float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  std::memcpy(at, f, sizeof f);
  return at + sizeof f;
}

// Each batch of records is put together in place in the sink's buffer.
void write_stl(const MeshPlan& plan, MeshSink& sink) {
  char header[80] = "binary STL written by velorin-mesh";
  put(sink, header, sizeof header);
  uint32_t count = static_cast<uint32_t>(plan.triangle_count);
  put(sink, &count, sizeof count);
  std::vector<MeshTriangle> batch(BATCH);
  MeshCursor cursor;
  while (size_t made = next_triangles(plan, cursor, batch)) {
    char* at = room(sink, 50 * made);
    Vec3 normal;
    for (size_t i = 0; i < made; ++i) {
      // The second triangle of a quad shares the first one's normal.
      if (i == 0 || !batch[i].second_of_quad) normal = facet_normal(batch[i]);
      at = put_vec3(at, normal);
      for (const Vec3& c : batch[i].corner) at = put_vec3(at, c);
      std::memset(at, 0, 2);  // the attribute byte count
      at += 2;
    }
    sink.used += 50 * made;
  }
}

void write_obj_vertices(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  std::vector<Vec3> batch(BATCH);
  MeshCursor cursor;
  std::string text;
  while (size_t made = next_vertices(plan, cursor, batch)) {
    text.clear();
    for (size_t i = 0; i < made; ++i) {
      text += 'v';
      put_floats(text, batch[i]);
    }
    put_text(sink, text);
  }
  if (!smooth) return;
  std::vector<OrientedVertex> normals(BATCH);
  cursor = MeshCursor{};
  while (size_t made = next_normals(plan, cursor, normals)) {
    text.clear();
    for (size_t i = 0; i < made; ++i) {
      text += "vn";
      put_floats(text, normals[i].normal);
    }
    put_text(sink, text);
  }
}

void write_obj(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  put_text(sink, "# written by velorin-mesh\n");
  write_obj_vertices(plan, smooth, sink);
  std::vector<MeshTriangle> batch(BATCH);
  MeshCursor cursor;
  std::string text;
  while (size_t made = next_triangles(plan, cursor, batch)) {
    text.clear();
    for (size_t i = 0; i < made; ++i) {
      text += 'f';
      for (int k = 0; k < 3; ++k) {
        text += ' ';
        put_number(text, batch[i].index[k] + 1);
        if (!smooth) continue;
        text += "//";
        put_number(text, batch[i].normal[k] + 1);
      }
      text += '\n';
    }
    put_text(sink, text);
  }
}

void write_ply_header(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  std::string text = "ply\nformat binary_little_endian 1.0\ncomment written by velorin-mesh\n";
  text += "element vertex ";
  put_number(text, plan.vertex_count);
  text += "\nproperty float x\nproperty float y\nproperty float z\n";
  if (smooth) text += "property float nx\nproperty float ny\nproperty float nz\n";
  text += "element face ";
  put_number(text, plan.triangle_count);
  text += "\nproperty list uchar int vertex_indices\nend_header\n";
  put_text(sink, text);
}

void write_ply_vertices(const MeshPlan& plan, MeshSink& sink) {
  std::vector<Vec3> batch(BATCH);
  std::string record(12 * BATCH, '\0');
  MeshCursor cursor;
  while (size_t made = next_vertices(plan, cursor, batch)) {
    char* at = record.data();
    for (size_t i = 0; i < made; ++i) at = put_vec3(at, batch[i]);
    put(sink, record.data(), static_cast<size_t>(at - record.data()));
  }
}

void write_ply_oriented_vertices(const MeshPlan& plan, MeshSink& sink) {
  std::vector<OrientedVertex> batch(BATCH);
  std::string record(24 * BATCH, '\0');
  MeshCursor cursor;
  while (size_t made = next_oriented_vertices(plan, cursor, batch)) {
    char* at = record.data();
    for (size_t i = 0; i < made; ++i) {
      at = put_vec3(put_vec3(at, batch[i].position), batch[i].normal);
    }
    put(sink, record.data(), static_cast<size_t>(at - record.data()));
  }
}

void write_ply(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  write_ply_header(plan, smooth, sink);
  if (smooth) {
    write_ply_oriented_vertices(plan, sink);
  } else {
    write_ply_vertices(plan, sink);
  }
  std::vector<MeshTriangle> batch(BATCH);
  std::string record(13 * BATCH, '\0');
  MeshCursor cursor;
  while (size_t made = next_triangles(plan, cursor, batch)) {
    char* at = record.data();
    for (size_t i = 0; i < made; ++i) {
      *at++ = 3;
      for (int k = 0; k < 3; ++k) {
        int32_t index = static_cast<int32_t>(batch[i].index[k]);
        std::memcpy(at, &index, sizeof index);
        at += sizeof index;
      }
    }
    put(sink, record.data(), static_cast<size_t>(at - record.data()));
  }
}

}  // namespace

MeshSink sink_to_descriptor(int fd) {
  MeshSink sink;
  sink.fd = fd;
  sink.buffer = std::make_unique_for_overwrite<char[]>(SINK_BUFFER);
  return sink;
}

MeshSink sink_to_string(std::string* text) {
  MeshSink sink;
  sink.text = text;
  sink.buffer = std::make_unique_for_overwrite<char[]>(SINK_BUFFER);
  return sink;
}

bool flush_sink(MeshSink& sink) {
  if (sink.text) {
    sink.text->append(sink.buffer.get(), sink.used);
  } else if (!sink.failed && !write_all(sink.fd, sink.buffer.get(), sink.used)) {
    sink.failed = true;
  }
  sink.used = 0;
  return !sink.failed;
}

void sink_put(MeshSink& sink, const void* data, size_t size) { put(sink, data, size); }

bool format_holds(MeshFormat format, const MeshPlan& plan) {
  switch (format) {
    case MeshFormat::STL:
      return plan.triangle_count <= UINT32_MAX;
    case MeshFormat::PLY:
      return plan.vertex_count <= INT32_MAX;
    case MeshFormat::GLB:
      return glb_holds(plan);
    case MeshFormat::OBJ:
    case MeshFormat::THREE_MF:
      return true;
  }
  return true;
}

bool write_mesh(MeshFormat format, const MeshPlan& plan, bool smooth, MeshSink& sink) {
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
      write_glb(plan, sink);
      break;
    case MeshFormat::THREE_MF:
      flush_sink(sink);
      return write_3mf(plan, sink.fd, sink.text);
  }
  return flush_sink(sink);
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
  else
    return false;
  return true;
}
