#include "converter/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/block_writer.h"
#include "common/io.h"
#include "converter/number.h"

namespace {

// A ring of buffers: one is filled while the writer thread sends the other, so that formatting
// goes on while the reader of a pipe (or the page cache of a file) takes the bytes. Every hand-over
// to the writer costs two context switches, dear under a hypervisor, so the buffers are large:
// two of 384 KiB still fit a 1 MiB L2 cache, and the memory a long run touches stays within
// 1 MB of a short one's.
constexpr int BUFFER_COUNT = 2;
constexpr size_t BUFFER_SIZE = 384 * 1024;
static_assert(MAX_LINE_ROOM <= BUFFER_SIZE);

// Two objects, not one array: a line that ran past the end of one would land in the other, the
// one the writer is sending, where nothing would notice it.
char first_buffer[BUFFER_SIZE];
char second_buffer[BUFFER_SIZE];
char* const BUFFERS[BUFFER_COUNT] = {first_buffer, second_buffer};

// The buffer being filled and how much of it is used.
struct Filling {
  int index = 0;
  char* start = first_buffer;
  size_t used = 0;
};
Filling filling;

std::string* string_target = nullptr;

// The main thread's own knowledge of a failed write, taken from the writer at each hand-over: from
// then on nothing more is handed over, and the driver stops converting.
int stopped_error = 0;

void hand_over(const char* data, size_t size) {
  if (stopped_error == 0) stopped_error = hand_over_block(data, size);
}

// Hands the filled buffer to the writer (or the string) and goes on filling the next one.
void hand_to_writer() {
  if (filling.used == 0) return;
  if (string_target) {
    string_target->append(filling.start, filling.used);
  } else {
    hand_over(filling.start, filling.used);
    filling.index = (filling.index + 1) % BUFFER_COUNT;
    filling.start = BUFFERS[filling.index];
  }
  filling.used = 0;
}

// Text larger than a buffer goes out as it is, once everything before it is written.
[[gnu::noinline]] void write_larger_than_a_buffer(std::string_view text) {
  hand_to_writer();
  if (string_target) {
    string_target->append(text);
    return;
  }
  hand_over(text.data(), text.size());
  if (stopped_error == 0) stopped_error = wait_blocks_written();
}

// Room for `size` bytes (at most a buffer) at the cursor.
char* reserve(size_t size) {
  if (BUFFER_SIZE - filling.used < size) hand_to_writer();
  return filling.start + filling.used;
}

void advance_to(const char* end) { filling.used = static_cast<size_t>(end - filling.start); }

// The writer runs on the core that filled the buffer: read from another core, every line of the
// buffer would have to travel back and forth between the cores as it is filled again (measured:
// twice the formatting time into a pipe or a file).
void start_output(std::string* target, int fd) {
  start_blocks(fd, true);
  stopped_error = 0;
  string_target = target;
  filling = Filling{};
}

// Indentation is short: one fixed-size copy beats a call to memset for every line.
constexpr char BLANKS[] = "                                                                ";
constexpr size_t FIXED_BLANKS = sizeof BLANKS - 1;

char* put_blanks(char* at, size_t count) {
  if (count <= FIXED_BLANKS) {
    std::memcpy(at, BLANKS, FIXED_BLANKS);
  } else {
    std::memset(at, ' ', count);
  }
  return at + count;
}

size_t blank_count(int count) { return static_cast<size_t>(count > 0 ? count : 0); }

// The room that `blanks` blanks take with put_blanks's fixed-size copy.
size_t blanks_room(size_t blanks) { return blanks > FIXED_BLANKS ? blanks : FIXED_BLANKS; }

LineBuilder line_at(char* at, [[maybe_unused]] size_t room) {
#ifdef LATHE_CHECKED_OUTPUT
  return LineBuilder{at, at + room};
#else
  return LineBuilder{at};
#endif
}

}  // namespace

void output_to_stdout() { start_output(nullptr, STDOUT_FILENO); }

void output_to_descriptor(int fd) { start_output(nullptr, fd); }

void output_to_string(std::string* target) { start_output(target, STDOUT_FILENO); }

void write_text(std::string_view text) {
  if (text.size() > BUFFER_SIZE) {
    write_larger_than_a_buffer(text);
    return;
  }
  char* at = reserve(text.size());
  std::memcpy(at, text.data(), text.size());
  advance_to(at + text.size());
}

void write_blanks(int count) {
  // In parts: more blanks than a buffer holds would not fit in the room of one.
  for (size_t size = blank_count(count); size > 0;) {
    size_t part = size < BUFFER_SIZE / 2 ? size : BUFFER_SIZE / 2;
    advance_to(put_blanks(reserve(blanks_room(part)), part));
    size -= part;
  }
}

void write_blanks_and_text(int count, std::string_view text) {
  size_t blanks = blank_count(count);
  size_t room = blanks_room(blanks) + text.size();
  if (room > BUFFER_SIZE) {
    write_blanks(count);
    write_text(text);
    return;
  }
  char* at = put_blanks(reserve(room), blanks);
  std::memcpy(at, text.data(), text.size());
  advance_to(at + text.size());
}

LineBuilder begin_line(size_t room) {
#ifdef LATHE_CHECKED_OUTPUT
  if (room > MAX_LINE_ROOM) line_overran_its_room();
#endif
  return line_at(reserve(room), room);
}

LineBuilder begin_indented_line(int blanks, size_t room) {
  size_t count = blank_count(blanks);
  if (blanks_room(count) + room > BUFFER_SIZE) {
    write_blanks(blanks);
    return begin_line(room);
  }
  return line_at(put_blanks(reserve(blanks_room(count) + room), count), room);
}

void end_line(const LineBuilder& line) { advance_to(line.cursor); }

void line_overran_its_room() {
  static constexpr char TEXT[] = "a line of scene text ran past the room it asked for\n";
  write_all(STDERR_FILENO, TEXT, sizeof TEXT - 1);
  std::abort();
}

void write_g(double value) {
  NumberText number = number_text(value);
  char* at = reserve(MAX_G_ROOM);
  std::memcpy(at, number.bytes, MAX_G_ROOM);
  advance_to(at + number.size);
}

void write_f(double value) {
  char* at = reserve(MAX_NUMBER_TEXT);
  advance_to(format_f(at, value));
}

bool flush_output() {
  hand_to_writer();
  int error = stop_blocks();
  if (stopped_error == 0) stopped_error = error;
  return stopped_error == 0;
}

bool output_stopped() { return stopped_error != 0; }

int output_error() { return stopped_error; }

void use_writer_thread(bool wanted) { use_block_thread(wanted); }
