#pragma once

#include <span>
#include <string>
#include <vector>

#include "mesh/step_module.h"
#include "section/outline.h"

// STEP: the section's loops as the STEP module takes them. The module (OpenCASCADE) is loaded
// only here, from a fixed place beside the program, so that the other formats never load it.

// False where velorin-mesh was built without OpenCASCADE.
bool step_built();

// Loads the module once: beside the program (the build folder), else from its ../lib/velorin/
// modules/ (installed). Empty when loaded, otherwise why not.
std::string load_step_module();

// A place where the kernel cannot make one valid solid of the section: two loops (or one loop
// twice) meeting in a point, parts touching along a circle or at a point of the axis; or, turned
// all the way round, a loop that leaves the axis on both sides of a point and so meets it there
// alone.
struct StepObstacle {
  bool found = false;
  bool parts = false;  // two loops, or one twice; else one loop meeting the axis in a point
  OutlinePoint place;
};
StepObstacle step_obstacle(std::span<const OutlineLoop> loops, double angle);

// The loops with each point that the outline runs straight on through, exactly, left out: a
// stretch is then one edge, and one face of the solid.
std::vector<OutlineLoop> straight_runs_joined(std::span<const OutlineLoop> loops);

// The module's solid of the loops (millimetres, x along the axis) turned `angle` degrees; the
// module must be loaded. Its text is freed by free_step_solid.
StepSolid make_step_solid(std::span<const OutlineLoop> loops, double angle);
void free_step_solid(StepSolid& solid);
