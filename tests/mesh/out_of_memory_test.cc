// velorin-mesh when an allocation fails: at every allocation of a run in turn, and at the first
// of each of several sizes, the run ends with the out-of-memory message and status 2 (or, where
// the failure was met by a fallback, status 0 and the whole file), the old file stays as it was,
// and no temporary remains. Its own program, as it replaces operator new; under the sanitizers,
// a buffer freed while the writer thread still sends from it is a report.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "mesh/driver.h"
#include "mesh/three_mf.h"

namespace {

constexpr long NONE = -1;

// The allocations still to succeed before one fails, and the size from which one fails; NONE and
// SIZE_MAX fail none.
std::atomic<long> successes_left{NONE};
std::atomic<size_t> failing_size{SIZE_MAX};
std::atomic<long> allocations{0};

// Only the run's own thread: the test's reader of a pipe allocates as it likes.
thread_local bool watched = false;

bool fails(size_t size) {
  if (!watched) return false;
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= failing_size.load()) {
    failing_size = SIZE_MAX;
    return true;
  }
  long left = successes_left.load();
  if (left == NONE) return false;
  successes_left = left - 1;
  return left == 0;
}

}  // namespace

// GCC takes a replaced operator new's memory, given back by free, for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Clipper (libpolyclipping) loses what it allocated when a later allocation in the same call
// fails: its own leak, beyond the edge of our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpolyclipping\n"; }

void* operator new(size_t size) {
  if (fails(size)) throw std::bad_alloc();
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a FIFO slowly until told to stop, so that the writer thread is still sending a buffer
// when the run is unwound.
class SlowReader {
 public:
  explicit SlowReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { read(); }) {}
  // Everything read, once the run has ended.
  std::string finish() {
    done_ = true;
    thread_.join();
    close(fd_);
    return bytes_;
  }

 private:
  void read() {
    char block[65536];
    for (;;) {
      bool ending = done_;
      ssize_t got = ::read(fd_, block, sizeof block);
      if (got > 0) bytes_.append(block, static_cast<size_t>(got));
      if (got <= 0 && ending) return;
      std::this_thread::sleep_for(std::chrono::microseconds(got > 0 ? 500 : 100));
    }
  }
  int fd_;
  std::string bytes_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Ending {
  int status;
  std::string messages;
};

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lathe_oom.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    profile_ = folder_ + "/piece.dat";
    // Several of the sink's buffers at this many segments: the writer thread runs.
    write_file(profile_, "0 0 0  0 2 -1  3 2.5 -1  6 1 -1  6 0 -1  -1 -1 -1\n");
  }
  void TearDown() override {
    for (const std::string& name : names_in(folder_)) unlink((folder_ + "/" + name).c_str());
    rmdir(folder_.c_str());
  }

  // A run writing `output` with a failure set up by `arm`.
  template <typename Arm>
  Ending run(const std::vector<const char*>& options, const std::string& output, Arm arm) {
    std::vector<const char*> argv = {"velorin-mesh", profile_.c_str(), "-o", output.c_str()};
    argv.insert(argv.end(), options.begin(), options.end());
    Ending result;
    messages_to_string(&result.messages);
    arm();
    watched = true;
    result.status = run_mesh(static_cast<int>(argv.size()), argv.data());
    watched = false;
    successes_left = NONE;
    failing_size = SIZE_MAX;
    messages_to_stderr();
    return result;
  }

  // The run ended as it may, and left the folder holding the profile and the output alone.
  void check(const Ending& result, const std::string& output, const std::string& whole,
             const std::string& what) {
    if (result.status == 0) {
      EXPECT_TRUE(read_file(output) == whole) << what << ": not the whole file";
    } else {
      EXPECT_EQ(result.status, 2) << what;
      // The union says so in its own words.
      bool said = result.messages.starts_with("### ERROR!  Out of memory for the mesh") ||
                  result.messages.ends_with("the union failed, most likely for want of memory\n");
      EXPECT_TRUE(said) << what << ": " << result.messages;
      EXPECT_EQ(read_file(output), "old") << what;
    }
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"piece.dat", "piece.out"})) << what;
  }

  // Every allocation of a run fails in turn (a stride of them where there are many), then the
  // first of each size.
  void fail_everywhere(const std::vector<const char*>& options) {
    std::string output = folder_ + "/piece.out";
    allocations = 0;
    Ending whole_run = run(options, output, [] {});
    ASSERT_EQ(whole_run.status, 0) << whole_run.messages;
    std::string whole = read_file(output);
    long count = allocations;
    long stride = count / 400 + 1;
    for (long k = 0; k < count; k += stride) {
      write_file(output, "old");
      Ending result = run(options, output, [k] { successes_left = k; });
      check(result, output, whole,
            "allocation " + std::to_string(k) + " of " + std::to_string(count));
    }
    for (size_t size : {1u, 64u, 4096u, 65536u, 256u * 1024, 1u << 20, 16u << 20}) {
      write_file(output, "old");
      Ending result = run(options, output, [size] { failing_size = size; });
      check(result, output, whole, "the first allocation of " + std::to_string(size) + " bytes");
    }
  }

  // The same through a FIFO read slowly: written in place, so the bytes read are the check. The
  // mesh fills the pipe (1 MiB) and both buffers before its last allocations, so that a run
  // unwound there frees buffers that the writer thread has yet to send.
  void fail_into_slow_pipe(const std::vector<const char*>& options) {
    std::string output = folder_ + "/piece.out";
    ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    auto through_pipe = [&](auto arm, Ending& ending) {
      SlowReader reader(output);
      ending = run(options, output, arm);
      return reader.finish();
    };
    Ending whole_run;
    allocations = 0;
    std::string whole = through_pipe([] {}, whole_run);
    ASSERT_EQ(whole_run.status, 0) << whole_run.messages;
    long count = allocations;
    for (long k = 0; k < count; ++k) {
      Ending result;
      std::string bytes = through_pipe([k] { successes_left = k; }, result);
      std::string what = "allocation " + std::to_string(k) + " of " + std::to_string(count);
      if (result.status == 0) {
        EXPECT_TRUE(bytes == whole) << what << ": not the whole file";
      } else {
        EXPECT_EQ(result.status, 2) << what << ": " << result.messages;
      }
    }
  }

  std::string folder_;
  std::string profile_;
};

TEST_F(OutOfMemory, Stl) { fail_everywhere({"-f", "stl", "-n", "3000"}); }

TEST_F(OutOfMemory, ObjWithNormals) { fail_everywhere({"-f", "obj", "-n", "1500", "--smooth"}); }

TEST_F(OutOfMemory, PlyCutOpen) { fail_everywhere({"-f", "ply", "-n", "4000", "--angle", "200"}); }

TEST_F(OutOfMemory, Glb) { fail_everywhere({"-f", "glb", "-n", "3000"}); }

TEST_F(OutOfMemory, ThreeMf) {
  if (!three_mf_built()) GTEST_SKIP() << "built without minizip";
  fail_everywhere({"-f", "3mf", "-n", "300"});
}

TEST_F(OutOfMemory, Section) { fail_everywhere({"-f", "svg"}); }

TEST_F(OutOfMemory, ObjIntoASlowPipe) {
  fail_into_slow_pipe({"-f", "obj", "-n", "6000", "--smooth"});
}

TEST_F(OutOfMemory, GlbIntoASlowPipe) { fail_into_slow_pipe({"-f", "glb", "-n", "30000"}); }

}  // namespace
