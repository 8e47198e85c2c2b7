// Fuzzes the lathe-file reader: the input is the lathe file. Every run must end with a known
// status, and a NAME.dat whose every line is "%d %d %d": a header, points and, after a complete
// run only, the terminator.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "importer/kestrim.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// A folder of this process's own, made for each input and removed after it, so that no run
// leaves anything behind in the temporary folder.
std::filesystem::path work_directory() {
  static const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("lathe_fuzz_" + std::to_string(::getpid()));
  return directory;
}

void check_profile(const std::string& text, int status) {
  size_t lines = 0;
  size_t start = 0;
  std::string last;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    require(end != std::string::npos, "a profile line without its line end");
    std::string line = text.substr(start, end - start);
    int a, b, c, used = 0;
    require(std::sscanf(line.c_str(), "%d %d %d%n", &a, &b, &c, &used) == 3 &&
                static_cast<size_t>(used) == line.size(),
            "a profile line that is not three integers");
    last = line;
    ++lines;
    start = end + 1;
  }
  if (status == 0) require(lines >= 3 && last == "-1 -1 -1", "a complete run without terminator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::create_directories(work_directory());
  std::string name = (work_directory() / "piece").string();
  std::ofstream(name + ".lat", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const char* argv[] = {"kestrim", name.c_str()};
  int status = run_kestrim(2, argv);
  require(status == 0 || status == 5 || status == 6, "an unexpected status for a readable file");
  std::string profile;
  {
    std::ifstream file(name + ".dat", std::ios::binary);
    profile.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::remove_all(work_directory());
  check_profile(profile, status);
  return 0;
}
