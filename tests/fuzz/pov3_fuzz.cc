// Fuzzes velorin-pov3's reader with the whole filter behind it. Beyond "no crash": the status is 0
// or 2 with a message, and an accepted scene rewritten a second time comes out unchanged.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pov3/rewrite.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

int memory_file(std::string_view bytes) {
  int fd = memfd_create("pov3_fuzz", 0);
  require(fd >= 0, "memfd_create");
  require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char block[65536];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  close(fd);
  return text;
}

int filter(std::string_view input, std::string& out, std::string& err) {
  const char* argv[] = {"velorin-pov3"};
  int in = memory_file(input);
  int out_fd = memory_file("");
  int err_fd = memory_file("");
  int status = run_pov3(1, argv, in, out_fd, err_fd);
  close(in);
  out = contents(out_fd);
  err = contents(err_fd);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out, err;
  int status = filter(input, out, err);
  require(status == 0 || status == 2, "status other than 0 or 2");
  require((status == 0) == err.empty(), "a message without a failure, or a failure without one");
  if (status != 0) return 0;
  std::string again, again_err;
  require(filter(out, again, again_err) == 0, "its own output refused");
  require(again == out, "a second rewrite changed the text");
  return 0;
}
