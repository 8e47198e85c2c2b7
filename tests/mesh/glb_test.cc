#include "mesh/glb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/formats.h"
#include "section/outline.h"

namespace {

MeshPlan cylinder(uint32_t segments) {
  std::vector<ProfilePoint> points = {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}};
  return plan_mesh(union_outline(stretches_of(points)), segments, Axis::Y, 1);
}

std::string glb_of(const MeshPlan& plan, const MeshColor& color = {}) {
  std::string bytes;
  MeshSink sink = sink_to_string(&bytes);
  EXPECT_TRUE(write_mesh(MeshFormat::GLB, plan, false, sink, color));
  return bytes;
}

uint32_t word(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The header's length is the file's; the chunks are 4-byte aligned, the JSON padded with spaces,
// the binary chunk a vertex of 24 bytes for each normal and the indices after them.
TEST(Glb, Layout) {
  for (uint32_t segments : {3u, 40000u}) {
    MeshPlan plan = cylinder(segments);
    std::string bytes = glb_of(plan);
    uint64_t index_size = plan.normal_count <= 0xFFFF ? 2 : 4;
    ASSERT_EQ(bytes.compare(0, 4, "glTF"), 0);
    EXPECT_EQ(word(bytes, 4), 2u);
    EXPECT_EQ(word(bytes, 8), bytes.size());
    uint32_t json = word(bytes, 12);
    EXPECT_EQ(json % 4, 0u);
    EXPECT_EQ(bytes.compare(16, 4, "JSON"), 0);
    EXPECT_EQ(bytes[20], '{');
    std::string text = bytes.substr(20, json);
    EXPECT_NE(text.find(index_size == 2 ? "\"componentType\":5123" : "\"componentType\":5125"),
              std::string::npos);
    uint64_t binary = plan.normal_count * 24 + 9 * plan.triangle_count * index_size / 3;
    EXPECT_EQ(word(bytes, 20 + json), (binary + 3) / 4 * 4);
    EXPECT_EQ(bytes.compare(24 + json, 4, std::string("BIN\0", 4)), 0);
    EXPECT_EQ(bytes.size(), 28 + json + (binary + 3) / 4 * 4);
  }
}

// The bounds are those of the floats written: the piece along Y from 0 to 3, radius 2.
TEST(Glb, PositionBounds) {
  std::string bytes = glb_of(cylinder(4));
  EXPECT_NE(bytes.find("\"min\":[-2,0,-2],\"max\":[2,3,2]"), std::string::npos);
}

// Viewers show a primitive without a material as white metal: the piece gets a rough dielectric
// of its color, each component in the fewest digits that read back as the same double.
TEST(Glb, MaterialOfThePiecesColor) {
  struct Row {
    MeshColor color;
    const char* factor;
  };
  const Row rows[] = {{MeshColor{}, "[0.8,0.62,0.42,1]"},
                      {{0, 0.5, 1}, "[0,0.5,1,1]"},
                      {{0.1, 0.2, 0.3}, "[0.1,0.2,0.3,1]"},
                      {{1.0 / 3, 0.000001, 0.999999}, "[0.3333333333333333,1e-06,0.999999,1]"}};
  for (const Row& row : rows) {
    std::string bytes = glb_of(cylinder(4), row.color);
    EXPECT_NE(bytes.find("\"indices\":2,\"material\":0,"), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\"materials\":[{\"name\":\"piece\",\"pbrMetallicRoughness\":"
                                     "{\"baseColorFactor\":") +
                         row.factor + ",\"metallicFactor\":0,\"roughnessFactor\":0.6}}]"),
              std::string::npos)
        << row.factor;
  }
}

TEST(Glb, HoldsUpTo4GiB) {
  MeshPlan plan = cylinder(3);
  EXPECT_TRUE(glb_holds(plan));
  plan.normal_count = UINT32_MAX / 24;
  EXPECT_FALSE(glb_holds(plan));
}

}  // namespace
