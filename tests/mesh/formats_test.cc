#include "mesh/formats.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "common/block_writer.h"
#include "section/outline.h"
#include "tests/memory_file.h"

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

TEST(MeshFormats, Names) {
  MeshFormat format = MeshFormat::OBJ;
  EXPECT_TRUE(format_named("stl", format));
  EXPECT_EQ(format, MeshFormat::STL);
  EXPECT_TRUE(format_named("PLY", format));
  EXPECT_EQ(format, MeshFormat::PLY);
  EXPECT_TRUE(format_named("Obj", format));
  EXPECT_EQ(format, MeshFormat::OBJ);
  EXPECT_TRUE(format_named("GLB", format));
  EXPECT_EQ(format, MeshFormat::GLB);
  EXPECT_TRUE(format_named("3mf", format));
  EXPECT_EQ(format, MeshFormat::THREE_MF);
  EXPECT_TRUE(format_named("Html", format));
  EXPECT_EQ(format, MeshFormat::HTML);
  for (const char* bad : {"", "st", "stlx", "3m", "gltf", "htm"})
    EXPECT_FALSE(format_named(bad, format));
}

// A wavy piece of `rings` rings at 65536 segments: at 20,000, 2.6 billion triangles, hours of
// writing.
MeshPlan huge_plan(Axis axis, int rings = 20000) {
  OutlineLoop loop = {{0, 0}, {rings / 1000.0, 0}};
  for (int i = rings; i >= 0; --i) loop.push_back({i / 1000.0, 1 + (i % 2) / 2.0});
  return plan_mesh(std::vector<OutlineLoop>{loop}, 65536, axis, 1);
}

// The reader has gone: the first failed write ends the run, with its reason, in every format
// (were anything more made, this would run for hours).
TEST(MeshFormats, AFailedWriteEndsTheRun) {
  std::signal(SIGPIPE, SIG_IGN);
  for (MeshFormat format : {MeshFormat::STL, MeshFormat::OBJ, MeshFormat::PLY}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    MeshSink sink = sink_to_descriptor(ends[1]);
    MeshPlan plan = huge_plan(format == MeshFormat::STL ? Axis::Z : Axis::Y);
    EXPECT_FALSE(write_mesh(format, plan, format != MeshFormat::STL, sink));
    EXPECT_EQ(sink.error, EPIPE);
    close(ends[1]);
  }
}

// Arguments outside plan_mesh's contract give a status and an empty plan, and a plan that a
// format cannot hold is refused by its writer: no format writes a byte of either.
TEST(MeshFormats, RefusedPlansWriteNothing) {
  std::vector<OutlineLoop> loops = union_outline(
      stretches_of(std::vector<ProfilePoint>{{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}));
  struct Row {
    const char* name;
    uint32_t segments;
    double up, angle;
    PlanStatus status;
  } rows[] = {
      {"2 segments", 2, 1, 360, PlanStatus::TOO_FEW_SEGMENTS},
      {"up 0", 8, 0, 360, PlanStatus::UP_NOT_ONE},
      {"up 2", 8, 2, 360, PlanStatus::UP_NOT_ONE},
      {"angle 0", 8, 1, 0, PlanStatus::ANGLE_OUTSIDE},
      {"angle 361", 8, -1, 361, PlanStatus::ANGLE_OUTSIDE},
      {"angle NaN", 8, 1, NAN, PlanStatus::ANGLE_OUTSIDE},
  };
  for (const Row& row : rows) {
    MeshPlan plan = plan_mesh(loops, row.segments, Axis::Z, row.up, 0, row.angle);
    EXPECT_EQ(plan.status, row.status) << row.name;
    EXPECT_EQ(plan.triangle_count, 0u) << row.name;
    for (MeshFormat format : {MeshFormat::STL, MeshFormat::OBJ, MeshFormat::PLY, MeshFormat::GLB,
                              MeshFormat::THREE_MF, MeshFormat::HTML}) {
      std::string text;
      MeshSink sink = sink_to_string(&text);
      errno = 0;
      EXPECT_FALSE(write_mesh(format, plan, false, sink)) << row.name;
      EXPECT_EQ(errno, EINVAL) << row.name;
      EXPECT_EQ(text, "") << row.name;
    }
  }
  // 40,000 rings: 2.6 billion vertices, 5.2 billion triangles.
  MeshPlan plan = huge_plan(Axis::Z, 40000);
  for (MeshFormat format : {MeshFormat::STL, MeshFormat::PLY}) {
    std::string text;
    MeshSink sink = sink_to_string(&text);
    errno = 0;
    EXPECT_FALSE(write_mesh(format, plan, false, sink));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(text, "");
  }
}

struct FeatureRow {
  const char* name;
  std::vector<ProfilePoint> profile;
  uint32_t segments;
  double up;
  double lost_size;  // 0: every feature held
  double lost_x;
};

// Profiles whose floats would lose a feature, and some that hold every one; STL and PLY alike,
// OBJ always.
TEST(MeshFormats, FeaturesFinerThanFloatsAreFound) {
  const FeatureRow rows[] = {
      {"cylinder", {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}, 71, 1, 0, 0},
      {"most segments", {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}}, 65536, 1, 0, 0},
      {"far from the origin, large",
       {{1e6, 0, 0}, {1e6, 1, -1}, {1e6 + 8, 1, -1}, {1e6 + 8, 0, -1}},
       71,
       1,
       0,
       0},
      {"wall of 1e-8", {{0, 1, 0}, {3, 1, 1e-8}}, 24, 1, 1e-8, 0},
      {"wall of 1e-6", {{0, 1, 0}, {3, 1, 1e-6}}, 24, 1, 1e-6, 0},
      {"wall of 1e-4", {{0, 1, 0}, {3, 1, 1e-4}}, 24, 1, 0, 0},
      {"1e-3 long at 1e6",
       {{1e6, 0, 0}, {1e6, 1, -1}, {1e6 + 1e-3, 1, -1}, {1e6 + 1e-3, 0, -1}},
       71,
       1,
       1e-3,
       1e6},
      {"1e-2 steps at 1e6",
       {{0, 0, 0},
        {0, 1, -1},
        {1000000, 1, -1},
        {1000000.01, 1.00000001, -1},
        {1000000.02, 1, -1},
        {1000000.02, 0, -1}},
       8,
       1,
       0.01,
       1000000.02},
      {"a gap of 1e-8",
       {{0, 0, 0},
        {0, 1, -1},
        {1, 1, -1},
        {1, 0, -1},
        {1 + 1e-8, 0, 0},
        {1 + 1e-8, 1, -1},
        {2, 1, -1},
        {2, 0, -1}},
       16,
       1,
       1e-8,
       1},
      {"turned over far away",
       {{1e6 + 1e-3, 0, 0}, {1e6 + 1e-3, 1, -1}, {1e6, 1, -1}, {1e6, 0, -1}},
       71,
       -1,
       1e-3,
       1e6},
  };
  for (const FeatureRow& row : rows) {
    MeshPlan plan = plan_mesh(union_outline(stretches_of(row.profile)), row.segments, Axis::Z,
                              row.up, row.profile.front().x);
    for (MeshFormat format : {MeshFormat::STL, MeshFormat::PLY}) {
      LostFeature lost;
      EXPECT_EQ(format_holds_features(format, plan, lost), row.lost_size == 0) << row.name;
      if (row.lost_size == 0) continue;
      EXPECT_NEAR(lost.size, row.lost_size, 1e-3 * row.lost_size) << row.name;
      EXPECT_NEAR(lost.x, row.lost_x, 1e-6) << row.name;
      EXPECT_GT(lost.step, 0) << row.name;
    }
    LostFeature lost;
    EXPECT_TRUE(format_holds_features(MeshFormat::OBJ, plan, lost)) << row.name;
  }
}

// A file of several buffers is the same bytes through the writer thread, written by the calling
// thread, and put into a string; the same for every format the sink streams.
TEST(MeshFormats, TheWriterThreadChangesNoByte) {
  std::vector<ProfilePoint> points = {{0, 0, 0}, {0, 2, -1}, {3, 2.5, -1}, {6, 1, -1}, {6, 0, -1}};
  MeshPlan plan = plan_mesh(union_outline(stretches_of(points)), 12000, Axis::Z, 1);
  for (MeshFormat format : {MeshFormat::STL, MeshFormat::OBJ, MeshFormat::PLY, MeshFormat::GLB}) {
    std::string expected = written(format, plan, format != MeshFormat::STL);
    ASSERT_GT(expected.size(), 1u << 20);  // several buffers
    for (bool thread : {true, false}) {
      use_block_thread(thread);
      int fd = memory_file();
      MeshSink sink = sink_to_descriptor(fd);
      EXPECT_TRUE(write_mesh(format, plan, format != MeshFormat::STL, sink));
      EXPECT_TRUE(contents(fd) == expected) << static_cast<int>(format) << " thread " << thread;
      close(fd);
    }
    use_block_thread(true);
  }
}

TEST(MeshFormats, AFullDiskFailsTheWrite) {
  struct stat device;
  if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
  int fd = open("/dev/full", O_WRONLY);
  for (MeshFormat format : {MeshFormat::OBJ, MeshFormat::GLB, MeshFormat::THREE_MF}) {
    MeshSink sink = sink_to_descriptor(fd);
    errno = 0;
    EXPECT_FALSE(write_mesh(format, small_cylinder(), false, sink));
    EXPECT_EQ(errno, ENOSPC);
  }
  close(fd);
}

}  // namespace
