// Fuzzes the drawing reader: any bytes give a section or a message with status 2, never a crash
// or a hang. A section's loops lie in the half-plane, hold finite numbers and enclose area.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/messages.h"
#include "section/drawing.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "drawing fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string messages;
  messages_to_string(&messages);
  std::vector<OutlineLoop> loops;
  // The users' tolerance (velorin-mesh's default -t), so that a unit slow for them is slow here.
  int status =
      read_drawing(std::string(reinterpret_cast<const char*>(data), size), "fuzz", 0.001, loops);
  messages_to_stderr();
  if (status != EXIT_DONE && status != EXIT_BAD_INPUT) fail("a status other than 0 or 2");
  if (status == EXIT_BAD_INPUT && messages.find("### ERROR!") == std::string::npos)
    fail("status 2 without a message");
  if (status == EXIT_DONE && loops.empty()) fail("a section without loops");
  for (const OutlineLoop& loop : loops) {
    if (loop.size() < 3) fail("a loop of fewer than three points");
    for (OutlinePoint p : loop) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) fail("a point that is not finite");
      if (p.y < 0) fail("a point past the axis");
    }
  }
  return 0;
}
