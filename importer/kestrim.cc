/*
 * Reads a binary lathe file at fixed offsets and writes it out as a text profile of three-integer
 * lines: a header with the division count, one line a point, and a closing line of -1s. convert()
 * runs the steps in order, each only if the one before returned DONE; they share the two open
 * files and their names through the variables below. A step that fails prints its message and
 * closes both files, and its status travels back unchanged as the exit status. The order matters:
 * the points are read from wherever read_point_count() leaves the lathe file.
 */
#include "importer/kestrim.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/messages.h"

namespace {

constexpr double VERSION = 1.1;

constexpr long DIVISION_INDEX_OFFSET = 14;
// The count takes two bytes, so the points start at byte 50, four bytes each.
constexpr long POINT_COUNT_OFFSET = 48;

// The divisors of 360 from 3 to 120: the angular divisions a lathe file can ask for.
constexpr uint8_t DIVISION_TABLE[] = {3,  4,  5,  6,  8,  9,  10, 12, 15, 18,
                                      20, 24, 30, 36, 40, 45, 60, 72, 90, 120};
// The entries are one byte wide, so sizeof is also their number: indices 0 to 19 are valid.
constexpr int DIVISION_COUNT = sizeof DIVISION_TABLE;

enum Status {
  DONE = 0,
  USAGE = 1,
  EXTENSION = 2,
  OPEN_FAILED = 3,
  SEEK_FAILED = 4,
  READ_FAILED = 5,
  BAD_DIVISION_INDEX = 6,
  WRITE_FAILED = 7,
  CLOSE_FAILED = 255,  // the close's -1 taken as a process status
};

struct LathePoint {
  int16_t x;
  int16_t radius;
};

// The two files of the run; every exit closes whichever is open.
FILE* lathe_file = nullptr;
FILE* profile_file = nullptr;
std::string lathe_name;
std::string profile_name;

void close_files() {
  if (lathe_file) std::fclose(lathe_file);
  if (profile_file) std::fclose(profile_file);
  lathe_file = profile_file = nullptr;
}

// The format must hold exactly one %s, for the name.
Status fail(Status status, const char* format, const std::string& name) {
  std::printf(format, name.c_str());
  close_files();
  return status;
}

// Every byte is its own one-byte read; a group is judged once all its bytes were asked for.
bool read_bytes(unsigned char* bytes, int count) {
  int delivered = 0;
  for (int i = 0; i < count; ++i)
    delivered += static_cast<int>(std::fread(&bytes[i], 1, 1, lathe_file));
  return delivered == count;
}

// Little-endian from unsigned bytes, so the result is the same on any machine.
int16_t int16_at(const unsigned char* bytes) {
  // The bytes FE FF give 0xFFFE, 65534 unsigned, which becomes -2.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

bool read_point(LathePoint& point) {
  unsigned char bytes[4];
  if (!read_bytes(bytes, 4)) return false;
  point = LathePoint{int16_at(bytes), int16_at(bytes + 2)};
  return true;
}

bool write_line(int a, int b, int c) {
  return std::fprintf(profile_file, "%d %d %d\n", a, b, c) >= 0 && !std::ferror(profile_file);
}

Status open_files() {
  lathe_file = std::fopen(lathe_name.c_str(), "rb");
  if (!lathe_file) return fail(OPEN_FAILED, "Error opening '%s'\n", lathe_name);
  profile_file = std::fopen(profile_name.c_str(), "w");
  if (!profile_file) return fail(OPEN_FAILED, "Error opening '%s'\n", profile_name);
  return DONE;
}

Status write_header() {
  unsigned char index;
  if (std::fseek(lathe_file, DIVISION_INDEX_OFFSET, SEEK_SET) != 0) {
    return fail(SEEK_FAILED, "Error seeking '%s'\n", lathe_name);
  }
  if (!read_bytes(&index, 1)) return fail(READ_FAILED, "Error reading '%s'\n", lathe_name);
  if (index >= DIVISION_COUNT) {
    std::printf("Bad division index %d in '%s'\n", index, lathe_name.c_str());
    close_files();
    return BAD_DIVISION_INDEX;
  }
  // Index 0 writes "-1 -1 3", index 19 writes "-1 -1 120".
  if (!write_line(-1, -1, DIVISION_TABLE[index])) {
    return fail(WRITE_FAILED, "Error writing '%s'\n", profile_name);
  }
  return DONE;
}

Status read_point_count(int16_t& count) {
  unsigned char bytes[2];
  if (std::fseek(lathe_file, POINT_COUNT_OFFSET, SEEK_SET) != 0) {
    return fail(SEEK_FAILED, "Error seeking '%s'\n", lathe_name);
  }
  if (!read_bytes(bytes, 2)) return fail(READ_FAILED, "Error reading '%s'\n", lathe_name);
  count = int16_at(bytes);
  std::printf("%s contains %d points\n", lathe_name.c_str(), count);
  return DONE;
}

// The first point is always read, whatever the count says; it has nothing ahead of it.
Status write_points(int16_t count) {
  // A count of 3 ends its lines in 0, -1, -1; a count of 0 or below still runs the loop once.
  for (int i = 0; i == 0 || i < count; ++i) {
    LathePoint point;
    if (!read_point(point)) return fail(READ_FAILED, "Error reading '%s'\n", lathe_name);
    if (!write_line(point.x, point.radius, i == 0 ? 0 : -1)) {
      return fail(WRITE_FAILED, "Error writing '%s'\n", profile_name);
    }
  }
  return DONE;
}

Status finish() {
  if (!write_line(-1, -1, -1)) return fail(WRITE_FAILED, "Error writing '%s'\n", profile_name);
  // Buffered text may reach the file only now, so a failed close counts as a failed write.
  int profile_closed = std::fclose(profile_file);
  // Cleared before the check, since fail() closes whatever is not null and a stream must not be
  // closed twice.
  profile_file = nullptr;
  if (profile_closed != 0) return fail(WRITE_FAILED, "Error writing '%s'\n", profile_name);
  int lathe_closed = std::fclose(lathe_file);
  lathe_file = nullptr;
  // The profile is complete by now, so this failure has a status of its own and prints nothing.
  return lathe_closed == 0 ? DONE : CLOSE_FAILED;
}

Status convert() {
  Status status = open_files();
  if (status == DONE) status = write_header();
  int16_t count = 0;
  if (status == DONE) status = read_point_count(count);
  if (status == DONE) status = write_points(count);
  if (status == DONE) status = finish();
  return status;
}

}  // namespace

int run_kestrim(int argc, const char* const* argv) {
  // The banner goes to stderr, apart from the messages on stdout; 1.1 prints as "1.10".
  std::fprintf(stderr, "Kestrim v%2.2f %s\n\n", VERSION, MAKERS_NOTICE);
  if (argc < 2) {
    std::printf("     Usage: kestrim <infile>\n\n");
    return USAGE;
  }
  const char* name = argv[1];
  // A dot anywhere in the argument is refused, because both suffixes are appended here: "bowl"
  // gives bowl.lat and bowl.dat.
  if (std::strchr(name, '.')) {
    std::printf("File cannot have an extension\n");
    return EXTENSION;
  }
  lathe_name = std::string(name) + ".lat";
  profile_name = std::string(name) + ".dat";
  return convert();
}
