#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/block_writer.h"

// Where a mesh file's bytes go: a descriptor, through a buffer that a writer thread sends while
// the next one is filled, or a string (tests and fuzzing). The mesh writers stand on it.

struct MeshSink {
  int fd = -1;
  std::string* text = nullptr;
  std::unique_ptr<char[]> buffer;   // filled up to `used`, never zeroed first
  std::unique_ptr<char[]> sending;  // the buffer handed over last, the writer's until the next
  size_t used = 0;
  // True after a failed write, which a descriptor's sink learns at the next hand-over of a
  // buffer to its writer thread.
  bool failed = false;
  int error = 0;  // errno of the failed write
  // Declared after the buffers, so destroyed before them: however the sink goes, an exception
  // included, the thread stops before the buffers it sends from are freed.
  std::unique_ptr<BlockWriter> writer;
};

// The room a sink's buffer holds: the most one sink_room call may ask for.
inline constexpr size_t SINK_BUFFER = 256 * 1024;

// A descriptor's sink has a writer of its own (common/block_writer.h), whose thread is started
// at the second buffer and stopped by close_sink or the sink's end.
MeshSink sink_to_descriptor(int fd);
MeshSink sink_to_string(std::string* text);

// Sends what is buffered and waits until it is written; false when a write failed, now or before.
bool flush_sink(MeshSink& sink);

// The same, and ends the writer thread: the last call on a descriptor's sink. errno says why a
// write failed.
bool close_sink(MeshSink& sink);

// Adds bytes to the sink, through its buffer.
void sink_put(MeshSink& sink, const void* data, size_t size);

// Room for `size` (at most SINK_BUFFER) more bytes at buffer + used, which the caller fills in
// place and takes with `used += size` (or less).
char* sink_room(MeshSink& sink, size_t size);

// Marks the sink failed with `error` unless it failed before.
void fail_sink(MeshSink& sink, int error);
