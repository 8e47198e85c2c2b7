// Fuzzes the mesh builder. The first byte picks the ring size, the axis and which way is up; the
// second whether the rest is a profile (read by the profile reader, then the whole program in
// process) or raw doubles taken five at a time as stretches, huge, tiny and subnormal ones
// included. Every mesh must pass the checker of the unit tests; every run of the program must
// end with a mesh and status 0, or a message and status 2.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "common/profile.h"
#include "common/reader.h"
#include "mesh/driver.h"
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

void check_stretches(const std::vector<Stretch>& stretches, uint8_t choice) {
  std::vector<OutlineLoop> loops = union_outline(stretches);
  if (loops.empty()) return;
  uint32_t segments = 3 + choice % 14;
  Axis axis = static_cast<Axis>(choice / 14 % 3);
  double up = choice & 0x80 ? -1 : 1;
  std::string error = mesh_checker::check_mesh(loops, plan_mesh(loops, segments, axis, up));
  require(error.empty(), error);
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
