#pragma once

#include <cstdint>
#include <string>

#include "mesh/figures.h"
#include "mesh/revolve.h"

// A mesh's figures at a glance, in the units of its coordinates.
struct MeshStats {
  Vec3 low;
  Vec3 high;
  double volume = 0;
  double area = 0;
  uint64_t triangles = 0;
  uint64_t vertices = 0;  // distinct positions, as an indexed format holds them
  uint64_t parts = 0;     // closed surfaces: one for each loop of the outline
};

// Goes over the mesh once more, as the writers do, in batches.
MeshStats measure_mesh(const MeshPlan& plan);

// One "name = value" line each: size_x, size_y, size_z, volume, area, triangles, vertices, parts.
std::string stats_text(const MeshStats& stats);

// The piece's figures after those: capacity in the file's units, as volume (`unit` of them a
// millimetre), weight_g where `weighed`, height_mm and diameter_mm.
std::string figures_text(const PieceFigures& figures, double unit, bool weighed);
