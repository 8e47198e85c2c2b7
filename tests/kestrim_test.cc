/*
 * Runs the importer in-process on lathe files built byte by byte and compares its exit status, its
 * output and the NAME.dat it leaves. Each test works in a directory of its own, made the current
 * one, so plain relative names reach both files. The expected statuses are 0 for success, 1 for
 * usage, 2 for a dot in the name, 3 for a failed open, 5 for a short file, 6 for a bad division
 * index and 7 for a failed write.
 */
#include "importer/kestrim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Points = std::vector<std::pair<int, int>>;

// Low byte first, in two's complement: 4660 (0x1234) becomes 34 12 and -6 becomes fa ff.
void put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xff);
  bytes += static_cast<char>((value >> 8) & 0xff);
}

// A lathe file as the importer sees it; every byte it does not read is 0xA5.
std::string lathe_file(int division_index, int point_count, const Points& points) {
  // The division index lands at offset 14, the count at 48 and the points from 50 on, four bytes
  // each. The count is stored as given and need not match the number of points.
  std::string bytes(14, '\xa5');
  bytes += static_cast<char>(division_index);
  bytes += std::string(33, '\xa5');
  put16(bytes, point_count);
  for (auto [x, radius] : points) {
    put16(bytes, x);
    put16(bytes, radius);
  }
  return bytes + "\xa5\xa5\xa5";  // behind the last point: never read
}

const std::string BANNER = "Kestrim v1.10 (c) 2026 the lathe tools authors\n\n";

struct Result {
  int status;
  std::string out;
  std::string err;
};

class KestrimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_directory_ = fs::current_path();
    // Process id and test name keep tests that run at the same time out of each other's files.
    directory_ = fs::path(::testing::TempDir()) /
                 ("kestrim_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    fs::current_path(directory_);
  }
  void TearDown() override {
    // Leave the directory before it is deleted, so that the process is not left in one that no
    // longer exists.
    fs::current_path(old_directory_);
    fs::remove_all(directory_);
  }

  static void write_file(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the importer opens it.
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // A file that cannot be opened also reads as "", so tests that need a file to be absent ask
  // fs::exists instead.
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static Result kestrim(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "kestrim");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // No null pointer follows the last argument; the count alone bounds the array.
    int status = run_kestrim(static_cast<int>(arguments.size()), arguments.data());
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, BANNER);  // whatever happens, standard error holds the banner alone
    return Result{status, out, err};
  }

 private:
  fs::path old_directory_;
  fs::path directory_;
};

TEST_F(KestrimTest, TwoPointsEndToEnd) {
  write_file("vase.lat", lathe_file(4, 2, {{10, 5}, {20, 7}}));
  Result result = kestrim({"vase", "ignored"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "vase.lat contains 2 points\n");
  EXPECT_EQ(result.err, BANNER);
  EXPECT_EQ(read_file("vase.dat"), "-1 -1 8\n10 5 0\n20 7 -1\n-1 -1 -1\n");
}

// Every length of the two-point file: what each failure leaves in NAME.dat.
TEST_F(KestrimTest, EveryShortLength) {
  const std::string whole = lathe_file(4, 2, {{10, 5}, {20, 7}});
  for (size_t length = 0; length < 58; ++length) {
    write_file("vase.lat", whole.substr(0, length));
    Result result = kestrim({"vase"});
    std::string count_line = length >= 50 ? "vase.lat contains 2 points\n" : "";
    std::string dat = length >= 15 ? "-1 -1 8\n" : "";
    if (length >= 54) dat += "10 5 0\n";
    EXPECT_EQ(result.status, 5) << length;
    EXPECT_EQ(result.out, count_line + "Error reading 'vase.lat'\n") << length;
    EXPECT_EQ(read_file("vase.dat"), dat) << length;
  }
}

// The first point is written whatever the count says, even 0 or a negative one, and it alone ends
// in 0 while later ones end in -1. The count is read as signed 16 bits, so 0x8000 prints as
// -32768. Indices 0 and 19 are the two ends of the accepted range.
TEST_F(KestrimTest, ValuesAndCounts) {
  struct Row {
    int division_index;
    int stored_count;
    Points points;
    std::string count_line;
    std::string dat;
  };
  const Row rows[] = {
      {0, 0, {{1, 2}}, "vase.lat contains 0 points\n", "-1 -1 3\n1 2 0\n-1 -1 -1\n"},
      {19, 1, {{1, 2}}, "vase.lat contains 1 points\n", "-1 -1 120\n1 2 0\n-1 -1 -1\n"},
      {7, 0x8000, {{1, 2}}, "vase.lat contains -32768 points\n", "-1 -1 12\n1 2 0\n-1 -1 -1\n"},
      {7,
       0xffff,
       {{-1, -32768}},
       "vase.lat contains -1 points\n",
       "-1 -1 12\n-1 -32768 0\n-1 -1 -1\n"},
      {4,
       3,
       {{0, 4660}, {-5, -6}, {32767, 0}},
       "vase.lat contains 3 points\n",
       "-1 -1 8\n0 4660 0\n-5 -6 -1\n32767 0 -1\n-1 -1 -1\n"},
  };
  for (const Row& row : rows) {
    write_file("vase.lat", lathe_file(row.division_index, row.stored_count, row.points));
    Result result = kestrim({"vase"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.count_line);
    EXPECT_EQ(read_file("vase.dat"), row.dat);
  }
}

TEST_F(KestrimTest, Refusals) {
  struct Row {
    std::vector<const char*> arguments;
    int status;
    std::string out;
  };
  // With a good vase.lat present, "./vase" would convert if its dot were let through, so the
  // refusal must come from the name. A dot in a directory part counts too.
  write_file("vase.lat", lathe_file(4, 2, {{10, 5}, {20, 7}}));
  const Row rows[] = {
      {{}, 1, "     Usage: kestrim <infile>\n\n"},
      {{"vase.lat"}, 2, "File cannot have an extension\n"},
      {{"./vase"}, 2, "File cannot have an extension\n"},
      {{"../dir/vase"}, 2, "File cannot have an extension\n"},
      {{"old.dir/vase"}, 2, "File cannot have an extension\n"},
      {{"vase."}, 2, "File cannot have an extension\n"},
      {{"missing"}, 3, "Error opening 'missing.lat'\n"},
  };
  for (const Row& row : rows) {
    Result result = kestrim(row.arguments);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, BANNER);
  }
  EXPECT_FALSE(fs::exists("vase.dat"));
  EXPECT_FALSE(fs::exists("missing.dat"));
}

// The lathe file has to be opened before the profile is created, or a mistyped name would empty an
// existing profile.
TEST_F(KestrimTest, MissingLatheFileLeavesAnExistingProfileAlone) {
  write_file("vase.dat", "keep me\n");
  Result result = kestrim({"vase"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "Error opening 'vase.lat'\n");
  EXPECT_EQ(read_file("vase.dat"), "keep me\n");
}

TEST_F(KestrimTest, UnwritableProfile) {
  write_file("vase.lat", lathe_file(4, 2, {{10, 5}, {20, 7}}));
  // A directory cannot be opened for writing even by root, whom permission bits would not stop.
  fs::create_directory("vase.dat");
  Result result = kestrim({"vase"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "Error opening 'vase.dat'\n");
}

TEST_F(KestrimTest, DivisionIndexOutsideTheTableIsRefusedBeforeTheHeader) {
  // 20 is the first index past the end; 255 shows that the byte is taken as unsigned, since a
  // signed one would print as -1.
  for (int index : {20, 255}) {
    write_file("vase.lat", lathe_file(index, 2, {{10, 5}, {20, 7}}));
    Result result = kestrim({"vase"});
    EXPECT_EQ(result.status, 6);
    EXPECT_EQ(result.out, "Bad division index " + std::to_string(index) + " in 'vase.lat'\n");
    EXPECT_EQ(read_file("vase.dat"), "");
  }
}

TEST_F(KestrimTest, FullDiskIsAFailure) {
  write_file("vase.lat", lathe_file(4, 2, {{10, 5}, {20, 7}}));
  // /dev/full opens normally and fails only when written to, so the count line still comes out
  // before the error.
  fs::create_symlink("/dev/full", "vase.dat");
  Result result = kestrim({"vase"});
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, "vase.lat contains 2 points\nError writing 'vase.dat'\n");
}

TEST_F(KestrimTest, LongArgument) {
  // The path is 401 characters long, but each part stays under the usual limit of 255 for a single
  // name, even with the extension.
  std::string directory(200, 'd');
  std::string name = directory + "/" + std::string(200, 'n');
  fs::create_directory(directory);
  write_file(name + ".lat", lathe_file(4, 2, {{10, 5}, {20, 7}}));
  Result result = kestrim({name.c_str()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, name + ".lat contains 2 points\n");
  EXPECT_EQ(read_file(name + ".dat"), "-1 -1 8\n10 5 0\n20 7 -1\n-1 -1 -1\n");
}

// A pipe is no lathe file: refused before NAME.dat is created, whatever the pipe holds.
TEST_F(KestrimTest, LatheFileThatIsAPipe) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::string bytes = lathe_file(4, 2, {{10, 5}, {20, 7}});
  // The 61 bytes fit in the pipe's buffer, so this write does not wait for a reader.
  ASSERT_EQ(::write(pipe_ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(pipe_ends[1]);
  // The link gives the pipe a name ending in .lat. It resolves through this process's descriptor,
  // so the read end must stay open until the run is over.
  fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[0]), "vase.lat");
  Result result = kestrim({"vase"});
  ::close(pipe_ends[0]);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "Error opening 'vase.lat': not a regular file\n");
  EXPECT_FALSE(fs::exists("vase.dat"));
}

}  // namespace
