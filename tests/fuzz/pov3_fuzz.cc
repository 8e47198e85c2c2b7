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
#include "tests/memory_file.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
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
  close(out_fd);
  close(err_fd);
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
