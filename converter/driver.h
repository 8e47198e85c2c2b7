#pragma once

#include <cstdint>

#include "converter/raw.h"

enum class Dialect { VIVID, POV1, POV2, RAW };

struct ProfilePoint {
  double x = 0;
  double radius = 0;
  double wall = 0;  // 0 nothing, negative solid, positive wall thickness of a hollow piece
};

struct ProfileHeader {
  int16_t kind = 0;  // -2 switches prefix triples on
  uint8_t segments = 8;
};

struct Extents {
  double min_x = 1e8;
  double max_x = -1e8;
  double max_radius = 0;
};

inline constexpr double IMPLIED_START = 0.01;
inline constexpr double CAMERA_FACTOR = 2.4;
inline constexpr double VERSION = 2.1;

// The maker's notice that follows the version in the banner and the scene header.
inline constexpr char MAKERS_NOTICE[] = "(c) 2026 the lathe tools authors";

// Runs velorin with the given arguments (argv[0] is the program's name) on the current input and
// output targets, and returns the exit status: 0 done, 1 bad command line, 2 bad input or failed
// output. Resets all run and indentation state first, so that it can run again in one process.
int run_velorin(int argc, const char* const* argv);
