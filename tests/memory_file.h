#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

// An in-memory file holding `bytes`, positioned at its start: a descriptor for code that reads or
// writes descriptors, in tests and fuzz targets.
inline int memory_file(std::string_view bytes = {}) {
  int fd = memfd_create("lathe_test", 0);
  if (fd >= 0 && !bytes.empty()) {
    [[maybe_unused]] ssize_t written = write(fd, bytes.data(), bytes.size());
    lseek(fd, 0, SEEK_SET);
  }
  return fd;
}

// Everything the file holds, from its start.
inline std::string contents(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char block[65536];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  return text;
}
