// Fuzzes the mesh builder. The first byte picks the ring size, the axis and which way is up; the
// second's low bit whether the rest is a profile (read by the profile reader, then the whole
// program in process) or raw doubles taken five at a time as stretches, huge, tiny and subnormal
// ones included, and its other bits the angle turned (0 a whole turn, else that many 128ths of
// one, cut open). Every mesh the program would write must pass the checker of the unit tests,
// and hold in floats when the program would write it as floats; every union the properties that
// hold for any union; every run of the program must end with a mesh and status 0, or a message
// and status 2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/messages.h"
#include "common/profile.h"
#include "common/reader.h"
#include "mesh/driver.h"
#include "mesh/figures.h"
#include "mesh/formats.h"
#include "mesh/mesh_checker.h"
#include "mesh/revolve.h"
#include "section/outline.h"
#include "section/stations.h"
#include "section/writers.h"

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
void check_floats(const std::vector<OutlineLoop>& loops, uint8_t choice, double angle) {
  uint32_t segments = 3 + choice % 14;
  Axis axis = static_cast<Axis>(choice / 14 % 3);
  double up = choice & 0x80 ? -1 : 1;
  MeshPlan plan = plan_mesh(loops, segments, axis, up, loops.front().front().x, angle);
  LostFeature lost;
  if (plan.cut_faces_failed || !format_holds_features(MeshFormat::STL, plan, lost)) return;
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

// Loops the checker can judge in one frame, as the program would mesh them: it refuses a piece
// whose largest coordinate lies beyond a float's range or below 2^-100. With each axis on its own
// grid a piece may also hold subnormal coordinates, or an x and a radius so far apart (an x of
// 1e19 beside a radius of 1e-153) that the checker's areas and volumes, products of three
// coordinates, underflow; such loops are held to the union's checks alone.
bool checker_can_judge(const std::vector<OutlineLoop>& loops) {
  double largest_x = 0;
  double largest_y = 0;
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      if (std::fpclassify(p.x) == FP_SUBNORMAL || std::fpclassify(p.y) == FP_SUBNORMAL)
        return false;
      largest_x = std::max(largest_x, std::fabs(p.x));
      largest_y = std::max(largest_y, p.y);
    }
  }
  double largest = std::max(largest_x, largest_y);
  double smaller = std::min(largest_x, largest_y);
  return largest >= 0x1p-100 && largest <= std::numeric_limits<float>::max() &&
         (smaller == 0 || smaller >= largest * 0x1p-300);
}

std::vector<Stretch> scaled(std::vector<Stretch> stretches, int x_exponent, int r_exponent) {
  for (Stretch& s : stretches) {
    s = Stretch{std::ldexp(s.x0, x_exponent), std::ldexp(s.r0, r_exponent),
                std::ldexp(s.x1, x_exponent), std::ldexp(s.r1, r_exponent),
                s.wall > 0 ? std::ldexp(s.wall, r_exponent) : s.wall};
  }
  return stretches;
}

bool same_values(const std::vector<Stretch>& a, const std::vector<Stretch>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x0 != b[i].x0 || a[i].r0 != b[i].r0 || a[i].x1 != b[i].x1 || a[i].r1 != b[i].r1 ||
        a[i].wall != b[i].wall)
      return false;
  }
  return true;
}

// The volume of the loops in units of the stretches' largest x and radius, with what rounding
// of a few grid steps at each point may change in it.
struct UnitVolume {
  double volume = 0;
  double allowed = 0;
};

UnitVolume unit_volume(const std::vector<OutlineLoop>& loops, StretchExtent extent) {
  int ex = extent.x > 0 ? -std::ilogb(extent.x) : 0;
  int er = extent.r > 0 ? -std::ilogb(extent.r) : 0;
  std::vector<OutlineLoop> unit = loops;
  size_t points = 0;
  for (OutlineLoop& loop : unit) {
    points += loop.size();
    for (OutlinePoint& p : loop) p = {std::ldexp(p.x, ex), std::ldexp(p.y, er)};
  }
  return UnitVolume{revolved_volume(unit), 0x1p-40 * static_cast<double>(points + 1)};
}

// Properties of a union that hold whatever the stretches: a power of two on either axis scales
// the loops exactly (where no value over- or underflows and the grid keeps all its steps), and
// neither the stretches' order nor a stretch split at its middle changes the volume beyond the
// grid's rounding.
void check_union_properties(const std::vector<Stretch>& stretches, const uint8_t* data,
                            size_t size) {
  std::vector<OutlineLoop> loops;
  UnionStatus status = union_outline(stretches, loops);
  std::string fault = loops_fault(loops);
  require(fault.empty(), "union: " + fault);
  if (status != UnionStatus::DONE || size < 3) return;
  StretchExtent extent = extent_of(stretches);

  int x_exponent = static_cast<int8_t>(data[0]) * 8;
  int r_exponent = static_cast<int8_t>(data[1]) * 8;
  std::vector<Stretch> moved = scaled(stretches, x_exponent, r_exponent);
  StretchExtent moved_extent = extent_of(moved);
  if (same_values(scaled(moved, -x_exponent, -r_exponent), stretches) &&
      std::min({extent.x, extent.r, moved_extent.x, moved_extent.r}) >= SMALLEST_FULL_GRID &&
      std::isfinite(moved_extent.x) && std::isfinite(moved_extent.r)) {
    std::vector<OutlineLoop> moved_loops = union_outline(moved);
    bool same = moved_loops.size() == loops.size();
    for (size_t i = 0; same && i < loops.size(); ++i) {
      same = moved_loops[i].size() == loops[i].size();
      for (size_t j = 0; same && j < loops[i].size(); ++j) {
        same = moved_loops[i][j].x == std::ldexp(loops[i][j].x, x_exponent) &&
               moved_loops[i][j].y == std::ldexp(loops[i][j].y, r_exponent);
      }
    }
    require(same, "scaling by a power of two changed the loops' shape");
  }

  UnitVolume expected = unit_volume(loops, extent);
  std::vector<Stretch> reversed(stretches.rbegin(), stretches.rend());
  UnitVolume got = unit_volume(union_outline(reversed), extent);
  require(std::fabs(got.volume - expected.volume) <= expected.allowed + got.allowed,
          "reversing the stretches changed the volume");

  // The middle's own rounding is below the grid's step only where the grid keeps all its steps.
  if (std::min(extent.x, extent.r) < SMALLEST_FULL_GRID) return;
  std::vector<Stretch> split = stretches;
  size_t at = data[2] % split.size();
  Stretch s = split[at];
  // A stretch of no length stays one: halving a subnormal end rounds, and would give it length.
  double xm = s.x0 == s.x1 ? s.x0 : s.x0 / 2 + s.x1 / 2;
  double rm = s.r0 == s.r1 ? s.r0 : s.r0 / 2 + s.r1 / 2;
  split[at].x1 = xm;
  split[at].r1 = rm;
  split.insert(split.begin() + static_cast<std::ptrdiff_t>(at) + 1,
               Stretch{xm, rm, s.x1, s.r1, s.wall});
  got = unit_volume(union_outline(split), extent);
  require(std::fabs(got.volume - expected.volume) <= expected.allowed + got.allowed,
          "splitting a stretch changed the volume");
}

// The water a piece holds lies within the cylinder around it, and a power of two on both axes
// scales it exactly: the pool is found by comparisons and ratios, and Clipper's grid is the same.
void check_capacity(const std::vector<OutlineLoop>& loops, int exponent) {
  double capacity = capacity_of(loops);
  SectionExtent e = section_extent(loops);
  double cylinder = std::numbers::pi * e.radius * e.radius * (e.high - e.low);
  require(capacity >= 0 && capacity <= cylinder * (1 + 1e-9), "a capacity beyond the cylinder");
  std::vector<OutlineLoop> moved = loops;
  for (OutlineLoop& loop : moved)
    for (OutlinePoint& p : loop) p = {std::ldexp(p.x, exponent), std::ldexp(p.y, exponent)};
  double moved_capacity = std::ldexp(capacity, 3 * exponent);
  if (moved_capacity == 0 || std::fpclassify(moved_capacity) != FP_NORMAL) return;
  require(capacity_of(moved) == moved_capacity, "a power of two changed the capacity's digits");
}

// A template's side view and stations: the seen and hidden runs are the loops' edges off the
// axis, length for length; each station's outer diameter lies within the piece's and outside its
// inner one.
void check_side_view(const std::vector<OutlineLoop>& loops) {
  double edges = 0, runs = 0, radius = 0, low = loops[0][0].x, high = low;
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      OutlinePoint a = loop[i], b = loop[(i + 1) % loop.size()];
      if (a.y != 0 || b.y != 0) edges += std::hypot(b.x - a.x, b.y - a.y);
      radius = std::max(radius, a.y);
      low = std::min(low, a.x);
      high = std::max(high, a.x);
    }
  }
  for (const OutlineRun& run : outline_runs(loops)) {
    require(run.points.size() >= 2, "a run of the side view without a segment");
    for (size_t i = 1; i < run.points.size(); ++i)
      runs +=
          std::hypot(run.points[i].x - run.points[i - 1].x, run.points[i].y - run.points[i - 1].y);
  }
  if (std::isfinite(edges) && edges > 0x1p-900)
    require(std::fabs(runs - edges) <= 1e-9 * edges, "the side view's runs are not the outline");
  double step = (high - low) / 8;
  if (!(step > 0) || !std::isfinite(step)) return;
  for (const Station& s : section_stations(loops, step)) {
    require(s.outer <= 2 * radius && (s.inner < 0 || (s.outer >= 0 && s.inner <= s.outer)),
            "a station's diameters outside the piece or crossed");
  }
}

void check_stretches(const std::vector<Stretch>& stretches, uint8_t choice, double angle,
                     const uint8_t* data, size_t size) {
  check_union_properties(stretches, data, size);
  std::vector<OutlineLoop> loops = union_outline(stretches);
  if (!loops.empty()) check_side_view(loops);
  if (loops.empty() || !checker_can_judge(loops)) return;
  uint32_t segments = 3 + choice % 14;
  Axis axis = static_cast<Axis>(choice / 14 % 3);
  double up = choice & 0x80 ? -1 : 1;
  MeshPlan plan = plan_mesh(loops, segments, axis, up, 0, angle);
  // A section the tessellator cannot split is refused, never written open.
  if (plan.cut_faces_failed) return;
  std::string error = mesh_checker::check_mesh(loops, plan);
  require(error.empty(), error);
  check_floats(loops, choice, angle);
  check_capacity(loops, choice % 16 - 8);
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

void run_program(std::string_view profile, double angle) {
  std::string mesh;
  std::string messages;
  mesh_output_to_string(&mesh);
  messages_to_string(&messages);
  input_from_string(profile);
  std::string degrees = std::to_string(angle);
  const char* argv[] = {"velorin-mesh", "-n", "5", "--stats", "--angle", degrees.c_str()};
  int status = run_mesh(angle < 360 ? 6 : 4, argv);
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
  double angle = data[1] / 2 == 0 ? 360 : 360.0 * (data[1] / 2) / 128;
  if (data[1] % 2 == 0) {
    std::string_view profile(reinterpret_cast<const char*>(data + 2), size - 2);
    check_stretches(stretches_of(read_points(profile)), choice, angle, data + 2, size - 2);
    if (size < 4096) run_program(profile, angle);
  } else {
    check_stretches(raw_stretches(data + 2, size - 2), choice, angle, data + 2, size - 2);
  }
  return 0;
}
