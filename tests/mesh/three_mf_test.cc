/*
 * Checks the 3MF writer and the predicates that tell whether an output can be written by seeking.
 * A small mesh goes through write_3mf into a string, whose bytes are searched for ZIP markers and
 * entry names. The predicates are put to a pipe, a regular file, a FIFO and a device, with the
 * files made in a temporary folder that the test removes at its end.
 */
#include "mesh/three_mf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "section/outline.h"

namespace {

MeshPlan cylinder() {
  std::vector<ProfilePoint> points = {{0, 0, 0}, {0, 2, -1}, {3, 2, -1}, {3, 0, -1}};
  return plan_mesh(union_outline(stretches_of(points)), 3, Axis::Z, 1);
}

// A ZIP's entries named in its central directory; the same mesh gives the same bytes.
TEST(ThreeMf, PackageParts) {
  if (!three_mf_built()) GTEST_SKIP() << "built without minizip";
  std::string first, second;
  ASSERT_TRUE(write_3mf(cylinder(), -1, &first));
  ASSERT_TRUE(write_3mf(cylinder(), -1, &second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.compare(0, 4, "PK\3\4"), 0);
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"})
    EXPECT_NE(first.find(name), std::string::npos) << name;
  EXPECT_NE(first.find("PK\5\6"), std::string::npos);  // the end of the central directory
}

TEST(ThreeMf, WhatSeeks) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(descriptor_seeks(pipe_ends[1]));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // mkdtemp writes over the six X's in place, so folder points into made, which has to stay
  // unchanged until rmdir.
  std::string made = ::testing::TempDir() + "three_mf_testXXXXXX";
  char* folder = made.data();
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/a.3mf";
  std::string fifo = std::string(folder) + "/fifo";
  EXPECT_TRUE(path_seeks(file));  // not there yet
  int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_TRUE(descriptor_seeks(fd));
  close(fd);
  // O_APPEND sends every write to the end of the file whatever the offset, so earlier bytes cannot
  // be patched by seeking back.
  fd = open(file.c_str(), O_WRONLY | O_APPEND);
  EXPECT_FALSE(descriptor_seeks(fd));
  close(fd);
  EXPECT_TRUE(path_seeks(file));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(path_seeks(fifo));
  EXPECT_TRUE(path_seeks("/dev/null"));
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(folder);
}

}  // namespace
