#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mesh/glb.h"  // MeshColor
#include "mesh/page.h"
#include "mesh/revolve.h"
#include "mesh/sink.h"

// The mesh files: binary STL, OBJ text, binary little-endian PLY, glTF binary and a web page
// that shows it, streamed from a plan through a buffer to a descriptor (or to a string in tests
// and fuzzing); and 3MF, a ZIP package that needs a descriptor that seeks.

enum class MeshFormat { STL, OBJ, PLY, GLB, THREE_MF, HTML };

// The largest mesh each format can hold: STL counts triangles in 32 bits, PLY indices are int,
// a glTF binary file is under 4 GiB, a page's base64 of it within a browser's longest string.
bool format_holds(MeshFormat format, const MeshPlan& plan);

// A feature of the mesh that the format's numbers would not hold: its size, where it is (the
// profile's x) and the step between the format's numbers there.
struct LostFeature {
  double size = 0;
  double x = 0;
  double step = 0;
};

// True when the mesh keeps every guarantee once its coordinates are rounded to the format's
// numbers: no triangle flat, no vertices of different rings or poles brought together, each
// feature at least 32 steps of those numbers wide (so rounding changes it by at most a few
// percent). Otherwise the finest feature lost. OBJ writes the doubles themselves: it holds all.
bool format_holds_features(MeshFormat format, const MeshPlan& plan, LostFeature& lost);

// Writes the whole mesh and closes the sink; false when a write failed (errno says why), and then
// within one batch of a thousand or so records: nothing more is made. A plan that plan_mesh
// refused, or one the format cannot hold, writes nothing: EINVAL, EFBIG. `smooth` adds vertex
// normals (OBJ and PLY) and gives a GLB's vertices one normal each. A page (HTML) holds the GLB
// and `page`'s title and figures; without a viewer script (page_script) it writes nothing: ENOSYS.
bool write_mesh(MeshFormat format, const MeshPlan& plan, bool smooth, MeshSink& sink,
                const MeshColor& color = {}, const PageText& page = {});

// "stl", "obj", "ply", "glb", "3mf" or "html" (any case); false for anything else.
bool format_named(std::string_view name, MeshFormat& format);
