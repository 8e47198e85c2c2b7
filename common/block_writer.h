#pragma once

#include <cstddef>

// Blocks of bytes sent to a descriptor by a thread of their own, so that the caller goes on
// filling its next buffer while the reader of a pipe (or the page cache of a file) takes the last
// one. The caller fills two buffers in turn: a buffer handed over is the writer's until the next
// hand-over returns. One writer a process.

// Writes to `fd` from now on: ends an earlier writer thread and forgets its failure. With
// `on_callers_core` the writer thread is bound to the core the caller last handed over from, where
// the bytes are still in the cache; otherwise the system places it.
void start_blocks(int fd, bool on_callers_core);

// Queues data[0, size) and returns once the block handed over before it is written. After a
// failed write nothing more is written. Returns the errno of a failed write known so far, else 0.
int hand_over_block(const char* data, size_t size);

// Waits until every block handed over is written; the errno of a failed write, else 0.
int wait_blocks_written();

// The same, and ends the writer thread.
int stop_blocks();

// Without the thread, the caller's own thread writes each block as it is handed over; for tests
// of both ways.
void use_block_thread(bool wanted);
