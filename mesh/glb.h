#pragma once

#include "mesh/formats.h"
#include "mesh/revolve.h"

// glTF 2.0 binary: one mesh whose vertices are the plan's vertex normals with their positions
// (smooth around the axis, split where the outline turns sharply), or `smooth`, its vertices
// each with one normal (the mean where the outline turns sharply), interleaved, with 16-bit
// indices where they suffice and 32-bit ones otherwise.

// Whether the file stays within the format's 4 GiB.
bool glb_holds(const MeshPlan& plan);

// Writes the whole file into the sink (without flushing it), its one material a rough (0.6)
// dielectric of `color`, as viewers would otherwise show glTF's white metal.
void write_glb(const MeshPlan& plan, bool smooth, MeshSink& sink, const MeshColor& color = {});
