#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mesh/revolve.h"

// The mesh files: binary STL, OBJ text, binary little-endian PLY and glTF binary, streamed from a
// plan through a buffer to a descriptor (or to a string in tests and fuzzing); and 3MF, a ZIP
// package that needs a descriptor that seeks.

enum class MeshFormat { STL, OBJ, PLY, GLB, THREE_MF };

// Where the bytes go: `fd`, or `*text` when it is set. `failed` stays true after a failed write,
// which a descriptor's sink learns at the next hand-over of a buffer to its writer thread.
struct MeshSink {
  int fd = -1;
  std::string* text = nullptr;
  std::unique_ptr<char[]> buffer;   // filled up to `used`, never zeroed first
  std::unique_ptr<char[]> sending;  // the buffer handed over last, the writer's until the next
  size_t used = 0;
  bool failed = false;
  int error = 0;  // errno of the failed write
};

// A descriptor's sink starts the process's block writer on it (common/block_writer.h).
MeshSink sink_to_descriptor(int fd);
MeshSink sink_to_string(std::string* text);

// Sends what is buffered and waits until it is written; false when a write failed, now or before.
bool flush_sink(MeshSink& sink);

// The same, and ends the writer thread: the last call on a descriptor's sink.
bool close_sink(MeshSink& sink);

// Adds bytes to the sink, through its buffer.
void sink_put(MeshSink& sink, const void* data, size_t size);

// The largest mesh each format can hold: STL counts triangles in 32 bits, PLY indices are int,
// a glTF binary file is under 4 GiB.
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

// The piece's color where a format carries one (GLB's material): red, green and blue from 0 to 1,
// by default velorin-render's warm wood.
struct MeshColor {
  double red = 0.80, green = 0.62, blue = 0.42;
};

// Writes the whole mesh and flushes; false when a write failed, and then within one batch of a
// thousand or so records: nothing more is made. `smooth` adds vertex normals (OBJ and PLY) and
// gives a GLB's vertices one normal each.
bool write_mesh(MeshFormat format, const MeshPlan& plan, bool smooth, MeshSink& sink,
                const MeshColor& color = {});

// "stl", "obj", "ply", "glb" or "3mf" (any case); false for anything else.
bool format_named(std::string_view name, MeshFormat& format);
