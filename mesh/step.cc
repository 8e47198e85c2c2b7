/*
 * Passes the section's loops to a STEP module loaded on demand. load_step_module finds the shared
 * object, resolves its two entry points and keeps them in pointers that the later calls share. It
 * has to succeed before make_step_solid, which calls through its pointer unchecked. The obstacle
 * test and the joining of straight runs work on the loops alone, module or not.
 */
#include "mesh/step.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "mesh/revolve.h"

namespace {

using SolidEntry = int (*)(const StepSection*, StepSolid*);
using FreeEntry = void (*)(StepSolid*);

// Set together once both symbols are found, so a non-null solid_entry means loaded; the module
// then stays open and the pointers valid.
SolidEntry solid_entry = nullptr;
FreeEntry free_entry = nullptr;

constexpr char MODULE_NAME[] = "velorin-mesh-step.so";

// The program's own folder, from the kernel: never the current folder nor a search path.
std::string program_folder() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  // readlink writes no terminating zero, so its length bounds the string.
  std::string folder(path, static_cast<size_t>(length));
  return folder.substr(0, folder.rfind('/') + 1);
}

std::string module_path() {
  std::string folder = program_folder();
  std::string beside = folder + MODULE_NAME;
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  // Returned without a look: if nothing is there, dlopen's error says so.
  return folder + "../lib/velorin/modules/" + MODULE_NAME;
}

}  // namespace

bool step_built() {
#ifdef LATHE_HAVE_STEP
  return true;
#else
  return false;
#endif
}

std::string load_step_module() {
  if (solid_entry) return "";
  std::string path = module_path();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return ::dlerror();
  auto solid = reinterpret_cast<SolidEntry>(::dlsym(module, VELORIN_STEP_SOLID));
  auto free = reinterpret_cast<FreeEntry>(::dlsym(module, VELORIN_STEP_FREE));
  if (!solid || !free) {
    ::dlclose(module);
    return path + " has no " VELORIN_STEP_SOLID;
  }
  solid_entry = solid;
  free_entry = free;
  return "";
}

namespace {

// Some loop runs along the axis across x: cones meeting tip to tip there, not one loop pinched.
bool axis_edge_across(std::span<const OutlineLoop> loops, double x) {
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      const OutlinePoint& a = loop[i];
      const OutlinePoint& b = loop[(i + 1) % loop.size()];
      // Strict at both ends: an edge from x = 0 to 10 runs across 5 but not across 10.
      if (a.y == 0 && b.y == 0 && std::min(a.x, b.x) < x && x < std::max(a.x, b.x)) return true;
    }
  }
  return false;
}

}  // namespace

StepObstacle step_obstacle(std::span<const OutlineLoop> loops, double angle) {
  std::vector<OutlinePoint> met = points_where_loops_meet(loops);
  if (!met.empty()) return StepObstacle{true, true, met.front()};
  // Short of a whole turn, a loop that only touches the axis is no obstacle.
  if (angle < 360) return StepObstacle{};
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i) {
      const OutlinePoint& before = loop[(i + loop.size() - 1) % loop.size()];
      const OutlinePoint& after = loop[(i + 1) % loop.size()];
      if (loop[i].y == 0 && before.y > 0 && after.y > 0)
        return StepObstacle{true, axis_edge_across(loops, loop[i].x), loop[i]};
    }
  }
  return StepObstacle{};
}

std::vector<OutlineLoop> straight_runs_joined(std::span<const OutlineLoop> loops) {
  std::vector<OutlineLoop> joined;
  for (const OutlineLoop& loop : loops) {
    OutlineLoop& kept = joined.emplace_back();
    size_t size = loop.size();
    for (size_t i = 0; i < size; ++i) {
      // Neighbours come from the full loop, not from `kept`, so each point inside a long straight
      // run is judged alike. A triangle is kept whole.
      if (size > 3 && straight_through(loop[(i + size - 1) % size], loop[i], loop[(i + 1) % size]))
        continue;
      kept.push_back(loop[i]);
    }
  }
  return joined;
}

StepSolid make_step_solid(std::span<const OutlineLoop> loops, double angle) {
  std::vector<double> x, y;
  std::vector<uint8_t> edge;
  std::vector<size_t> sizes;
  for (const OutlineLoop& loop : loops) {
    for (const OutlinePoint& p : loop) {
      x.push_back(p.x);
      y.push_back(p.y);
    }
    sizes.push_back(loop.size());
  }
  edge.assign(x.size(), STEP_EDGE_LINE);
  // Points into the local vectors, so the section holds only for the call below.
  StepSection section{x.data(), y.data(), edge.data(), sizes.data(), sizes.size(), angle};
  StepSolid solid;
  solid_entry(&section, &solid);
  return solid;
}

void free_step_solid(StepSolid& solid) {
  // Without a loaded module no text was allocated, so there is nothing to free.
  if (free_entry) free_entry(&solid);
}
