#pragma once

#include <cstddef>

// Writes all `size` bytes to fd: goes on after a partial write or an interrupted one, and waits
// for a non-blocking descriptor that is full. False when a write fails; errno then says why.
bool write_all(int fd, const char* data, size_t size);

// Reads at most `size` bytes from fd as read() does (0 at the end), but goes on after an
// interrupted read and waits for a non-blocking descriptor that has nothing yet. -1 when the read
// fails; errno then says why.
long read_some(int fd, char* data, size_t size);
