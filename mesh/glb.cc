/*
 * Turns a mesh plan into one glTF binary file: a header, a JSON chunk that describes the data,
 * then a binary chunk with the vertices followed by the triangle indices. The lengths and counts
 * are worked out from the plan and written before the data they describe, so they must agree with
 * what the later streams produce. The choice of smooth or split vertices runs through the counts,
 * the index width, the vertex stream and the indices, and has to be the same in each. The mesh is
 * streamed in batches, once for the bounds and then again for the data, and is not held whole
 * here.
 */
#include "mesh/glb.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/shortest.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "glTF is little-endian: its numbers are copied as they are in memory");

constexpr size_t BATCH = 1024;
constexpr uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
constexpr uint32_t JSON_CHUNK = 0x4E4F534A;
constexpr uint32_t BIN_CHUNK = 0x004E4942;
constexpr uint64_t JSON_ROOM = 2048;  // the JSON chunk never takes more
// Position then normal, three 4-byte floats each. The JSON text repeats this layout as a stride of
// 24 and a normal offset of 12, so the three change together.
constexpr uint64_t VERTEX_BYTES = 24;

// glTF gives a vertex one normal: a vertex is split where its normals are (a sharp turn of the
// outline), and so are the edges there. Smooth, a vertex is one position with its mean normal,
// and every edge is in two triangles by index.
uint64_t vertex_count(const MeshPlan& plan, bool smooth) {
  return smooth ? plan.vertex_count : plan.normal_count;
}

// An index of 65535 (or 2^32 - 1) would be read as a primitive restart.
uint64_t index_bytes(const MeshPlan& plan, bool smooth) {
  // With 65535 vertices the highest index is 65534, which fits two bytes below the restart value;
  // one vertex more moves to four bytes.
  return vertex_count(plan, smooth) <= 0xFFFF ? 2 : 4;
}

// Rounds up to a multiple of four by integer division: 13 gives 16 / 4 * 4 = 16, and 12 stays 12.
// Both chunks need this alignment.
uint64_t padded(uint64_t size) { return (size + 3) / 4 * 4; }

uint64_t index_count(const MeshPlan& plan) { return 3 * plan.triangle_count; }

// The length before padding. For 100 vertices and 196 triangles it is 100 * 24 + 588 * 2 = 3576
// bytes.
uint64_t binary_length(const MeshPlan& plan, bool smooth) {
  return vertex_count(plan, smooth) * VERTEX_BYTES + index_count(plan) * index_bytes(plan, smooth);
}

void put_number(std::string& text, uint64_t value) { append_shortest(text, value); }

// The float's own value, so that a reader comparing it with the data finds it equal.
void put_float(std::string& text, float value) {
  append_shortest(text, double{value}, Zero::SIGNED);
}

void put_floats(std::string& text, const float (&v)[3]) {
  text += '[';
  for (int k = 0; k < 3; ++k) {
    if (k > 0) text += ',';
    put_float(text, v[k]);
  }
  text += ']';
}

// The accessors' bounds are the floats written.
void position_bounds(const MeshPlan& plan, float (&low)[3], float (&high)[3]) {
  // Starting from the opposite infinities lets the first vertex set both bounds. This costs a full
  // pass over the vertices, because the bounds go in the JSON, ahead of the data.
  std::fill(std::begin(low), std::end(low), std::numeric_limits<float>::infinity());
  std::fill(std::begin(high), std::end(high), -std::numeric_limits<float>::infinity());
  std::vector<Vec3> batch(BATCH);
  MeshCursor cursor;
  while (size_t made = next_vertices(plan, cursor, batch)) {
    for (size_t i = 0; i < made; ++i) {
      // Narrowed the same way as in put_vec3, so that the bounds match the stored values exactly.
      float v[3] = {static_cast<float>(batch[i].x), static_cast<float>(batch[i].y),
                    static_cast<float>(batch[i].z)};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], v[k]);
        high[k] = std::max(high[k], v[k]);
      }
    }
  }
}

// glTF's baseColorFactor, in the fewest digits that read back as each double given.
void put_color(std::string& text, const MeshColor& color) {
  text += "\"materials\":[{\"name\":\"piece\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
  for (double value : {color.red, color.green, color.blue}) {
    append_shortest(text, value, Zero::SIGNED);
    text += ',';
  }
  // The closing comma belongs here, since json_of goes straight on with the next key.
  text += "1],\"metallicFactor\":0,\"roughnessFactor\":0.6}}],";
}

std::string json_of(const MeshPlan& plan, bool smooth, const MeshColor& color) {
  float low[3], high[3];
  position_bounds(plan, low, high);
  // Serves twice below: as the length of the vertex view and as the offset where the index view
  // starts.
  uint64_t vertex_length = vertex_count(plan, smooth) * VERTEX_BYTES;
  std::string text =
      "{\"asset\":{\"version\":\"2.0\",\"generator\":\"velorin-mesh\"},\"scene\":0,"
      "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"piece\"}],"
      "\"meshes\":[{\"name\":\"piece\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
      "\"NORMAL\":1},\"indices\":2,\"material\":0,\"mode\":4}]}],";
  put_color(text, color);
  text += "\"buffers\":[{\"byteLength\":";
  // The buffer's length leaves out the padding, while the chunk's length in write_glb includes it;
  // glTF allows the chunk to be up to three bytes longer.
  put_number(text, binary_length(plan, smooth));
  text += "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":";
  put_number(text, vertex_length);
  text += ",\"byteStride\":24,\"target\":34962},{\"buffer\":0,\"byteOffset\":";
  put_number(text, vertex_length);
  text += ",\"byteLength\":";
  put_number(text, index_count(plan) * index_bytes(plan, smooth));
  text += ",\"target\":34963}],\"accessors\":[{\"bufferView\":0,\"byteOffset\":0,";
  text += "\"componentType\":5126,\"count\":";
  put_number(text, vertex_count(plan, smooth));
  text += ",\"type\":\"VEC3\",\"min\":";
  put_floats(text, low);
  text += ",\"max\":";
  put_floats(text, high);
  text += "},{\"bufferView\":0,\"byteOffset\":12,\"componentType\":5126,\"count\":";
  put_number(text, vertex_count(plan, smooth));
  text += ",\"type\":\"VEC3\"},{\"bufferView\":1,\"byteOffset\":0,\"componentType\":";
  // The component type must follow the same width test that picks the template argument in
  // write_glb.
  text += index_bytes(plan, smooth) == 2 ? "5123" : "5125";
  text += ",\"count\":";
  put_number(text, index_count(plan));
  text += ",\"type\":\"SCALAR\"}]}";
  // Spaces are whitespace in JSON, so the padded chunk still parses.
  text.resize(padded(text.size()), ' ');
  return text;
}

void put_words(MeshSink& sink, uint32_t a, uint32_t b) {
  uint32_t words[2] = {a, b};
  sink_put(sink, words, sizeof words);
}

void put_vec3(char*& at, const Vec3& v) {
  float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  std::memcpy(at, f, sizeof f);
  at += sizeof f;
}

void write_vertices(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  std::vector<OrientedVertex> batch(BATCH);
  std::string record(VERTEX_BYTES * BATCH, '\0');
  MeshCursor cursor;
  // A failed write ends the run within a batch.
  while (!sink.failed) {
    // Split vertices come in the order of the plan's normals, smooth ones in the order of its
    // positions; write_indices picks the matching index.
    size_t made =
        smooth ? next_oriented_vertices(plan, cursor, batch) : next_normals(plan, cursor, batch);
    if (made == 0) break;
    char* at = record.data();
    for (size_t i = 0; i < made; ++i) {
      put_vec3(at, batch[i].position);
      put_vec3(at, batch[i].normal);
    }
    // Sends only the bytes filled, as the last batch may be short.
    sink_put(sink, record.data(), static_cast<size_t>(at - record.data()));
  }
}

template <typename Index>
void write_indices(const MeshPlan& plan, bool smooth, MeshSink& sink) {
  std::vector<MeshFace> batch(BATCH);
  std::vector<Index> record(3 * BATCH);
  MeshCursor cursor;
  // A failed write ends the run within a batch.
  while (!sink.failed) {
    size_t made = next_faces(plan, cursor, batch);
    if (made == 0) break;
    for (size_t i = 0; i < made; ++i) {
      for (int k = 0; k < 3; ++k) {
        uint64_t index = smooth ? batch[i].index[k] : batch[i].normal[k];
        // Loses nothing, because Index was chosen from the count of the vertices these indices
        // refer to.
        record[3 * i + k] = static_cast<Index>(index);
      }
    }
    sink_put(sink, record.data(), 3 * made * sizeof(Index));
  }
}

}  // namespace

uint64_t glb_size_bound(const MeshPlan& plan) {
  // Takes the split form, where vertices are divided at sharp turns, and the full JSON allowance,
  // so the limit can be tested without building the JSON or knowing the smooth setting.
  return 12 + 8 + JSON_ROOM + 8 + padded(binary_length(plan, false));
}

bool glb_holds(const MeshPlan& plan) { return glb_size_bound(plan) <= UINT32_MAX; }

// The plan should have passed glb_holds first: the lengths are cut to 32 bits here without a
// check.
void write_glb(const MeshPlan& plan, bool smooth, MeshSink& sink, const MeshColor& color) {
  std::string json = json_of(plan, smooth, color);
  uint64_t binary = padded(binary_length(plan, smooth));
  // The 12-byte file header, then an 8-byte length and type before each chunk.
  uint64_t total = 12 + 8 + json.size() + 8 + binary;
  uint32_t header[3] = {GLB_MAGIC, 2, static_cast<uint32_t>(total)};
  sink_put(sink, header, sizeof header);
  put_words(sink, static_cast<uint32_t>(json.size()), JSON_CHUNK);
  sink_put(sink, json.data(), json.size());
  put_words(sink, static_cast<uint32_t>(binary), BIN_CHUNK);
  write_vertices(plan, smooth, sink);
  if (index_bytes(plan, smooth) == 2) {
    write_indices<uint16_t>(plan, smooth, sink);
  } else {
    write_indices<uint32_t>(plan, smooth, sink);
  }
  char zeros[4] = {};
  // Vertices and four-byte indices already end on a multiple of four. Two-byte indices of an odd
  // number of triangles leave two bytes to fill: one triangle has 6 bytes of indices, padded to 8.
  sink_put(sink, zeros, binary - binary_length(plan, smooth));
}
