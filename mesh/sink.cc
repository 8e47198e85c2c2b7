#include "mesh/sink.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The filled buffer goes to the writer thread, which sends it while the other one is filled.
void hand_over(MeshSink& sink) {
  if (sink.text) {
    sink.text->append(sink.buffer.get(), sink.used);
  } else if (!sink.failed && sink.used > 0) {
    fail_sink(sink, sink.writer->hand_over(sink.buffer.get(), sink.used));
    std::swap(sink.buffer, sink.sending);
  }
  sink.used = 0;
}

}  // namespace

void fail_sink(MeshSink& sink, int error) {
  if (error == 0 || sink.failed) return;
  sink.failed = true;
  sink.error = error;
}

MeshSink sink_to_descriptor(int fd) {
  MeshSink sink;
  sink.fd = fd;
  sink.buffer = std::make_unique_for_overwrite<char[]>(SINK_BUFFER);
  sink.sending = std::make_unique_for_overwrite<char[]>(SINK_BUFFER);
  // Left to the system, the writer's copy into the pipe or the page cache runs on the other core
  // beside the making of the next batches (measured: STL of 10 million triangles into a pipe
  // 0.38 s bound to this core, 0.33 s left free; 0.52 s without the thread).
  sink.writer = std::make_unique<BlockWriter>(fd, false);
  return sink;
}

MeshSink sink_to_string(std::string* text) {
  MeshSink sink;
  sink.text = text;
  sink.buffer = std::make_unique_for_overwrite<char[]>(SINK_BUFFER);
  return sink;
}

bool flush_sink(MeshSink& sink) {
  hand_over(sink);
  if (!sink.text) fail_sink(sink, sink.writer->wait_written());
  return !sink.failed;
}

bool close_sink(MeshSink& sink) {
  hand_over(sink);
  if (!sink.text) fail_sink(sink, sink.writer->stop());
  if (sink.failed) errno = sink.error;  // the writer thread's errno, not this thread's
  return !sink.failed;
}

char* sink_room(MeshSink& sink, size_t size) {
  if (size > SINK_BUFFER - sink.used) hand_over(sink);
  return sink.buffer.get() + sink.used;
}

void sink_put(MeshSink& sink, const void* data, size_t size) {
  if (size > SINK_BUFFER) {
    flush_sink(sink);
    if (sink.text) {
      sink.text->append(static_cast<const char*>(data), size);
    } else if (!sink.failed) {
      fail_sink(sink, sink.writer->hand_over(static_cast<const char*>(data), size));
      fail_sink(sink, sink.writer->wait_written());
    }
    return;
  }
  std::memcpy(sink_room(sink, size), data, size);
  sink.used += size;
}
