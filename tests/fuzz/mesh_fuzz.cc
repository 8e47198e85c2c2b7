// Fuzzes the mesh builder. The first byte picks the ring size, the axis and which way is up; the
// second whether the rest is a profile (read by the profile reader, then the whole program in
// process) or raw doubles taken five at a time as stretches, huge, tiny and subnormal ones
// included. Every mesh must pass the checker of the unit tests, and hold in floats when the
// program would write it as floats; every run of the program must end with a mesh and status 0,
// or a message and status 2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/messages.h"
#include "common/profile.h"
#include "common/reader.h"
#include "mesh/driver.h"
#include "mesh/formats.h"
#include "mesh/mesh_checker.h"
#include "mesh/outline.h"
#include "mesh/revolve.h"

namespace {

constexpr size_t MAX_POINTS = 300;

void require(bool condition, const std::string& what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what.c_str());
  std::abort();
}

// What a float format holds: when the run would write the mesh as floats (STL, PLY), no facet is
// flat and no vertices of different rings or poles come together once rounded. Turned over, the
// piece turns about a point of its own, as the program's pieces do.
void check_floats(const std::vector<OutlineLoop>& loops, uint8_t choice) {
  uint32_t segments = 3 + choice % 14;
  Axis axis = static_cast<Axis>(choice / 14 % 3);
  double up = choice & 0x80 ? -1 : 1;
  MeshPlan plan = plan_mesh(loops, segments, axis, up, loops.front().front().x);
  LostFeature lost;
  if (!format_holds_features(MeshFormat::STL, plan, lost)) return;
  mesh_checker::Collected c = mesh_checker::collect(plan);
  auto rounded = [](const Vec3& v) {
    return Vec3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  };
  for (const mesh_checker::Triangle& t : c.triangles) {
    Vec3 a = rounded(t.corner[0]), b = rounded(t.corner[1]), d = rounded(t.corner[2]);
    Vec3 n = mesh_checker::cross(mesh_checker::minus(b, a), mesh_checker::minus(d, a));
    require(n.x != 0 || n.y != 0 || n.z != 0, "a flat facet once rounded to floats");
  }
  std::vector<size_t> order(c.vertices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](size_t i) {
    Vec3 v = rounded(c.vertices[i]);
    return std::tuple(v.x, v.y, v.z);
  };
  std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return key(i) < key(j); });
  for (size_t k = 1; k < order.size(); ++k) {
    if (key(order[k - 1]) != key(order[k])) continue;
    require(mesh_checker::same(c.vertices[order[k - 1]], c.vertices[order[k]]),
            "two vertices brought together by rounding to floats");
  }
}

void check_stretches(const std::vector<Stretch>& stretches, uint8_t choice) {
  std::vector<OutlineLoop> loops = union_outline(stretches);
  if (loops.empty()) return;
  uint32_t segments = 3 + choice % 14;
  Axis axis = static_cast<Axis>(choice / 14 % 3);
  double up = choice & 0x80 ? -1 : 1;
  std::string error = mesh_checker::check_mesh(loops, plan_mesh(loops, segments, axis, up));
  require(error.empty(), error);
  check_floats(loops, choice);
}

// The reading's warnings are the program's to check, below.
std::vector<ProfilePoint> read_points(std::string_view profile) {
  std::string messages;
  messages_to_string(&messages);
  input_from_string(profile);
  start_profile();
  std::vector<ProfilePoint> points;
  ProfilePoint point;
  if (read_first_point(point) == PointRead::COMPLETE) {
    do {
      points.push_back(point);
    } while (points.size() < MAX_POINTS && read_next_point(point) == PointRead::COMPLETE &&
             !is_terminator(point));
  }
  messages_to_stderr();
  return points;
}

void run_program(std::string_view profile) {
  std::string mesh;
  std::string messages;
  mesh_output_to_string(&mesh);
  messages_to_string(&messages);
  input_from_string(profile);
  const char* argv[] = {"velorin-mesh", "-n", "5"};
  int status = run_mesh(3, argv);
  require(status == 0 || status == 2, "a status other than 0 or 2");
  require(status == 0 ? mesh.rfind("# written", 0) == 0
                      : messages.find("### ERROR!  ") == 0 ||
                            messages.find("\n### ERROR!  ") != std::string::npos,
          "a mesh without status 0, or a failure without a message");
  mesh_output_to_string(nullptr);
  messages_to_stderr();
}

std::vector<Stretch> raw_stretches(const uint8_t* data, size_t size) {
  std::vector<Stretch> stretches;
  double v[5];
  for (size_t at = 0; at + sizeof v <= size && stretches.size() < MAX_POINTS; at += sizeof v) {
    std::memcpy(v, data + at, sizeof v);
    bool finite = true;
    for (double x : v) finite = finite && std::isfinite(x);
    if (finite) stretches.push_back(Stretch{v[0], v[1], v[2], v[3], v[4]});
  }
  return stretches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t choice = data[0];
  if (data[1] % 2 == 0) {
    std::string_view profile(reinterpret_cast<const char*>(data + 2), size - 2);
    check_stretches(stretches_of(read_points(profile)), choice);
    if (size < 4096) run_program(profile);
  } else {
    check_stretches(raw_stretches(data + 2, size - 2), choice);
  }
  return 0;
}
