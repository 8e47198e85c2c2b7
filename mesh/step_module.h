#pragma once

#include <stddef.h>
#include <stdint.h>

// The STEP module's entry points, plain C so that velorin-mesh loads them with dlopen only when a
// STEP file is asked for: OpenCASCADE's libraries stay out of every other run.

extern "C" {

// How the section's boundary runs from a point to the next point of its loop. Only lines are made
// now; a curve kept exact would be a kind of its own with its control points beside it.
enum StepEdge : uint8_t { STEP_EDGE_LINE = 0 };

// The section in millimetres: x along the axis (Z up), y the radius, never negative. Loops lie one
// after another, outer ones counterclockwise and holes clockwise, as the union leaves them; none
// touches another.
struct StepSection {
  const double* x;
  const double* y;
  const uint8_t* edge;  // the edge that leaves each point
  const size_t* sizes;  // the points of each loop
  size_t loop_count;
  double angle;  // degrees turned from +X counterclockwise seen from above: 360 a whole turn
};

enum StepStatus {
  STEP_DONE = 0,
  STEP_NOT_MADE = 1,  // the kernel could not make the faces or the turn (detail says which)
  STEP_INVALID = 2,   // made, but the kernel's check finds it invalid (detail names a fault)
  STEP_NOT_WRITTEN = 3,
  STEP_NO_MEMORY = 4,
  STEP_TOUCHING = 5,  // two parts touch (place_x, place_y is where)
};

struct StepSolid {
  int status;
  double volume;            // the kernel's, mm^3
  double place_x, place_y;  // in the section, where the first fault the check found lies
  int solids;
  int faces_plane, faces_cylinder, faces_cone, faces_other;
  char* text;  // the STEP file, AP214 in millimetres; free with velorin_step_free
  size_t size;
  char detail[256];
};

#define VELORIN_STEP_SOLID "velorin_step_solid"
#define VELORIN_STEP_FREE "velorin_step_free"

// The section revolved into one solid a loop with its holes, checked by the kernel and written
// as STEP text. Never throws; prints nothing.
int velorin_step_solid(const StepSection* section, StepSolid* solid);
void velorin_step_free(StepSolid* solid);
}
