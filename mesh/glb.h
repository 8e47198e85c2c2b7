#pragma once

#include <cstdint>

#include "mesh/revolve.h"
#include "mesh/sink.h"

// glTF 2.0 binary: one mesh whose vertices are the plan's vertex normals with their positions
// (smooth around the axis, split where the outline turns sharply), or `smooth`, its vertices
// each with one normal (the mean where the outline turns sharply), interleaved, with 16-bit
// indices where they suffice and 32-bit ones otherwise.

// The piece's color where a format carries one (GLB's material): red, green and blue from 0 to 1,
// by default velorin-render's warm wood.
struct MeshColor {
  double red = 0.80, green = 0.62, blue = 0.42;
};

// The most bytes the file takes, smooth or not.
uint64_t glb_size_bound(const MeshPlan& plan);

// Whether the file stays within the format's 4 GiB.
bool glb_holds(const MeshPlan& plan);

// Writes the whole file into the sink (without flushing it), its one material a rough (0.6)
// dielectric of `color`, as viewers would otherwise show glTF's white metal.
void write_glb(const MeshPlan& plan, bool smooth, MeshSink& sink, const MeshColor& color = {});
