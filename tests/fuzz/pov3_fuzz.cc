// Fuzzes velorin-pov3's reader with the whole filter behind it. Beyond "no crash": the status is 0
// or 2 with a message, and an accepted scene rewritten a second time comes out unchanged.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

bool same_codes(const LineCodes& a, const LineCodes& b) {
  return a.size == b.size && a.too_many == b.too_many && a.comment == b.comment &&
         std::equal(a.code.begin(), a.code.begin() + a.size, b.code.begin());
}

// The rewrite takes each line apart on its way, for the scene check; what it finds must be what
// the check's own reading of the line finds.
void check_line_codes(std::string_view input) {
  static char out[MAX_REWRITTEN_LINE];
  reset_scene();
  while (!input.empty()) {
    size_t end = std::min(input.find('\n'), input.size());
    std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > MAX_LINE) continue;
    LineCodes codes;
    std::string problem;
    if (rewrite_line(line, out, codes, problem)) {
      require(same_codes(codes, codes_of(line)), "the rewrite and the check read a line apart");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_line_codes(input);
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
