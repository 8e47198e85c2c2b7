#pragma once

#include <cstddef>

// Writes all `size` bytes to fd: goes on after a partial write or an interrupted one, and waits
// for a non-blocking descriptor that is full. False when a write fails; errno then says why.
bool write_all(int fd, const char* data, size_t size);
