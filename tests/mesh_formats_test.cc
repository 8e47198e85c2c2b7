#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "mesh/formats.h"
#include "mesh/outline.h"

namespace {

// A cylinder of radius 2 from x 0 to 3 with three segments, its axis along Z.
MeshPlan small_cylinder(Axis axis = Axis::Z) {
  std::vector<ProfilePoint> points = {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}};
  return plan_mesh(union_outline(stretches_of(points)), 3, axis, 1);
}

std::string written(MeshFormat format, const MeshPlan& plan, bool smooth = false) {
  std::string text;
  MeshSink sink = sink_to_string(&text);
  EXPECT_TRUE(write_mesh(format, plan, smooth, sink));
  return text;
}

// The whole file: the rim (0, 2), the poles (0, 0) and (3, 0), the rim (3, 2); the fan to the
// bottom pole, the fan from the top pole, the band between the rims; the seams closed by index
// (f 3 4 1, f 5 8 6, f 6 3 1); 1-based indices and the shortest float text. Y up.
TEST(MeshFormats, ObjOfASmallCylinder) {
  EXPECT_EQ(written(MeshFormat::OBJ, small_cylinder(Axis::Y)),
            "# written by velorin-mesh\n"
            "v 0 0 2\n"
            "v 1.7320508075688772 0 -1\n"
            "v -1.7320508075688772 0 -1\n"
            "v 0 0 0\n"
            "v 0 3 0\n"
            "v 0 3 2\n"
            "v 1.7320508075688772 3 -1\n"
            "v -1.7320508075688772 3 -1\n"
            "f 1 4 2\n"
            "f 2 4 3\n"
            "f 3 4 1\n"
            "f 5 6 7\n"
            "f 5 7 8\n"
            "f 5 8 6\n"
            "f 6 1 7\n"
            "f 7 1 2\n"
            "f 7 2 8\n"
            "f 8 2 3\n"
            "f 8 3 6\n"
            "f 6 3 1\n");
}

TEST(MeshFormats, ObjWithNormalsNamesOneForEachCorner) {
  std::string text = written(MeshFormat::OBJ, small_cylinder(Axis::Y), true);
  EXPECT_NE(text.find("\nvn 0 -1 0\n"), std::string::npos);  // the bottom pole
  // The fan from the rim to the bottom pole takes the rim's second normals (those of the edge that
  // starts there), split from the band's first ones.
  EXPECT_NE(text.find("\nf 1//4 4//7 2//5\n"), std::string::npos);
}

TEST(MeshFormats, StlCountsAndRecords) {
  MeshPlan plan = small_cylinder();
  std::string stl = written(MeshFormat::STL, plan);
  ASSERT_EQ(stl.size(), 84 + 50 * plan.triangle_count);
  EXPECT_NE(stl.compare(0, 5, "solid"), 0);  // never taken for ASCII STL
  uint32_t count;
  std::memcpy(&count, stl.data() + 80, 4);
  EXPECT_EQ(count, plan.triangle_count);
  // Every facet's normal is of unit length and on the side its corners turn to.
  for (size_t i = 0; i < plan.triangle_count; ++i) {
    float r[12];
    std::memcpy(r, stl.data() + 84 + 50 * i, sizeof r);
    float a[3] = {r[6] - r[3], r[7] - r[4], r[8] - r[5]};
    float b[3] = {r[9] - r[3], r[10] - r[4], r[11] - r[5]};
    float turn = r[0] * (a[1] * b[2] - a[2] * b[1]) + r[1] * (a[2] * b[0] - a[0] * b[2]) +
                 r[2] * (a[0] * b[1] - a[1] * b[0]);
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1, 1e-6) << i;
    EXPECT_GT(turn, 0) << i;
  }
}

TEST(MeshFormats, PlyHeaderThenLittleEndianBody) {
  MeshPlan plan = small_cylinder();
  std::string ply = written(MeshFormat::PLY, plan);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by velorin-mesh\n"
      "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 12\nproperty list uchar int vertex_indices\nend_header\n";
  ASSERT_EQ(ply.compare(0, header.size(), header), 0);
  EXPECT_EQ(ply.size(), header.size() + 8 * 12 + 12 * 13);
  std::string smooth = written(MeshFormat::PLY, plan, true);
  EXPECT_NE(smooth.find("element vertex 8\n"), std::string::npos);  // shared: still closed
  EXPECT_NE(smooth.find("property float nz\n"), std::string::npos);
}

TEST(MeshFormats, CountsEachFormatCanHold) {
  MeshPlan plan;
  plan.triangle_count = UINT32_MAX;
  plan.vertex_count = INT32_MAX;
  EXPECT_TRUE(format_holds(MeshFormat::STL, plan));
  EXPECT_TRUE(format_holds(MeshFormat::PLY, plan));
  plan.triangle_count += 1;
  plan.vertex_count += 1;
  EXPECT_FALSE(format_holds(MeshFormat::STL, plan));
  EXPECT_FALSE(format_holds(MeshFormat::PLY, plan));
  EXPECT_TRUE(format_holds(MeshFormat::OBJ, plan));
}

TEST(MeshFormats, Names) {
  MeshFormat format = MeshFormat::OBJ;
  EXPECT_TRUE(format_named("stl", format));
  EXPECT_EQ(format, MeshFormat::STL);
  EXPECT_TRUE(format_named("PLY", format));
  EXPECT_EQ(format, MeshFormat::PLY);
  EXPECT_TRUE(format_named("Obj", format));
  EXPECT_EQ(format, MeshFormat::OBJ);
  for (const char* bad : {"", "st", "stlx", "3mf", "gltf"}) EXPECT_FALSE(format_named(bad, format));
}

TEST(MeshFormats, AFullDiskFailsTheWrite) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  MeshSink sink = sink_to_descriptor(fd);
  EXPECT_FALSE(write_mesh(MeshFormat::OBJ, small_cylinder(), false, sink));
  close(fd);
}

}  // namespace
