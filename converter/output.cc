#include "converter/output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "converter/number.h"

namespace {

// A ring of buffers: one is filled while the writer thread sends the other, so that formatting
// goes on while the reader of a pipe (or the page cache of a file) takes the bytes. Every hand-over
// to the writer costs two context switches, dear under a hypervisor, so the buffers are large:
// two of 384 KiB still fit a 1 MiB L2 cache, and the memory a long run touches stays within
// 1 MB of a short one's.
constexpr int BUFFER_COUNT = 2;
char buffer_storage[BUFFER_COUNT][OUTPUT_BUFFER_SIZE];
int filling = 0;
std::string* string_target = nullptr;
int target_fd = STDOUT_FILENO;
std::string* message_target = nullptr;

struct Block {
  const char* data;
  size_t size;
};

// What the main thread hands to the writer thread: the blocks not written yet, oldest first.
struct Writer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  Block queue[BUFFER_COUNT];
  int first = 0;
  int pending = 0;
  bool stop = false;
  bool failed = false;  // a write failed; later blocks are dropped
  int cpu = -1;         // the core the writer is bound to, -1 for none yet
};

Writer writer;

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void write_blocks() {
  std::unique_lock lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [] { return writer.pending > 0 || writer.stop; });
    if (writer.pending == 0) return;
    Block block = writer.queue[writer.first];
    bool skip = writer.failed;
    lock.unlock();
    bool written = skip || write_all(target_fd, block.data, block.size);
    lock.lock();
    if (!written) writer.failed = true;
    writer.first = (writer.first + 1) % BUFFER_COUNT;
    --writer.pending;
    writer.changed.notify_all();
  }
}

// A pipe of 1 MiB instead of 64 KiB: a quarter of the context switches with the reader.
void widen_pipe(int fd) {
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void wait_until_idle(std::unique_lock<std::mutex>& lock) {
  writer.changed.wait(lock, [] { return writer.pending == 0; });
}

// The writer runs on the core that filled the buffer: there the bytes are still in the cache.
// Read from another core, every line of the buffer would have to travel back and forth between
// the cores as it is filled again (measured: twice the formatting time into a pipe or a file).
void follow_main_thread() {
  int cpu = sched_getcpu();
  if (cpu < 0 || cpu == writer.cpu || cpu >= CPU_SETSIZE) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(writer.thread.native_handle(), sizeof set, &set);
  writer.cpu = cpu;
}

// Queues the block and returns once the buffer after it in the ring is free to be filled.
void hand_over(const char* data, size_t size) {
  if (!writer.thread.joinable()) {
    widen_pipe(target_fd);
    writer.thread = std::thread(write_blocks);
    writer.cpu = -1;
  }
  follow_main_thread();
  std::unique_lock lock(writer.mutex);
  writer.queue[(writer.first + writer.pending) % BUFFER_COUNT] = Block{data, size};
  ++writer.pending;
  writer.changed.notify_all();
  writer.changed.wait(lock, [] { return writer.pending < BUFFER_COUNT; });
}

// Waits until everything handed over is written and ends the writer thread.
void stop_writer() {
  if (!writer.thread.joinable()) return;
  {
    std::lock_guard lock(writer.mutex);
    writer.stop = true;
  }
  writer.changed.notify_all();
  writer.thread.join();
  writer.stop = false;
}

// Hands the filled buffer to the writer and goes on filling the next one.
void drain() {
  if (output_used == 0) return;
  if (string_target) {
    string_target->append(output_buffer, output_used);
  } else {
    hand_over(output_buffer, output_used);
    filling = (filling + 1) % BUFFER_COUNT;
    output_buffer = buffer_storage[filling];
  }
  output_used = 0;
}

// Text larger than a buffer goes out as it is, once everything before it is written.
void deliver_directly(std::string_view text) {
  if (string_target) {
    string_target->append(text);
    return;
  }
  hand_over(text.data(), text.size());
  std::unique_lock lock(writer.mutex);
  wait_until_idle(lock);
}

// The "%g" texts of recent numbers by their bits: a point's x and radius stand in its comment
// line and again in the solids on both sides of it, and the same bits always give the same text.
struct RecentNumber {
  uint64_t bits = 0;
  size_t size = 0;  // 0: the slot is empty
  char text[MAX_G_ROOM];
};

// A thousand slots: with 64, the stream of new numbers pushed out the few that keep coming back
// (a profile's walls, the radius a cylinder keeps), and a third of all formatting was done again.
constexpr int RECENT_BITS = 10;
RecentNumber recent_numbers[1 << RECENT_BITS];

RecentNumber& slot_for(uint64_t bits) {
  return recent_numbers[(bits * 0x9e3779b97f4a7c15ull) >> (64 - RECENT_BITS)];
}

const RecentNumber& recent_text(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  RecentNumber& slot = slot_for(bits);
  if (slot.size == 0 || slot.bits != bits) {
    slot.bits = bits;
    slot.size = static_cast<size_t>(format_g(slot.text, value) - slot.text);
  }
  return slot;
}

char* reserve(size_t size) {
  if (OUTPUT_BUFFER_SIZE - output_used < size) drain();
  return output_buffer + output_used;
}

void start_output(std::string* target, int fd) {
  stop_writer();
  writer.failed = false;
  string_target = target;
  target_fd = fd;
  filling = 0;
  output_buffer = buffer_storage[0];
  output_used = 0;
}

}  // namespace

char* output_buffer = buffer_storage[0];
size_t output_used = 0;

void output_to_stdout() { start_output(nullptr, STDOUT_FILENO); }

void output_to_descriptor(int fd) { start_output(nullptr, fd); }

void output_to_string(std::string* target) { start_output(target, STDOUT_FILENO); }

char* output_room_slowly(size_t size) { return reserve(size); }

void write_text_slowly(std::string_view text) {
  drain();
  if (text.size() > OUTPUT_BUFFER_SIZE) {
    deliver_directly(text);
  } else {
    write_text(text);
  }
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

void write_blanks(int count) {
  // In parts: more blanks than a buffer holds would not fit in the room of one.
  for (auto size = static_cast<size_t>(count > 0 ? count : 0); size > 0;) {
    size_t part = size < OUTPUT_BUFFER_SIZE / 2 ? size : OUTPUT_BUFFER_SIZE / 2;
    char* at = reserve(part > FIXED_BLANKS ? part : FIXED_BLANKS);
    output_used = static_cast<size_t>(put_blanks(at, part) - output_buffer);
    size -= part;
  }
}

char* indented_room(int blanks, size_t rest) {
  auto count = static_cast<size_t>(blanks > 0 ? blanks : 0);
  size_t room = (count > FIXED_BLANKS ? count : FIXED_BLANKS) + rest;
  if (room > OUTPUT_BUFFER_SIZE) {
    write_blanks(blanks);
    return output_room(rest);
  }
  return put_blanks(reserve(room), count);
}

void write_blanks_and_text(int count, std::string_view text) {
  auto blanks = static_cast<size_t>(count > 0 ? count : 0);
  size_t room = (blanks > FIXED_BLANKS ? blanks : FIXED_BLANKS) + text.size();
  if (room > OUTPUT_BUFFER_SIZE) {
    write_blanks(count);
    write_text(text);
    return;
  }
  char* at = put_blanks(reserve(room), blanks);
  std::memcpy(at, text.data(), text.size());
  output_used = static_cast<size_t>(at + text.size() - output_buffer);
}

void write_g(double value) {
  const RecentNumber& number = recent_text(value);
  char* start = reserve(MAX_G_ROOM);
  std::memcpy(start, number.text, MAX_G_ROOM);
  output_used += number.size;
}

NumberText g_text(double value) {
  const RecentNumber& number = recent_text(value);
  NumberText text;
  std::memcpy(text.bytes, number.text, MAX_G_ROOM);
  text.size = number.size;
  return text;
}

void remember_g_text(double value, std::string_view text) {
  if (text.empty() || text.size() > MAX_G_TEXT) return;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  RecentNumber& slot = slot_for(bits);
  slot.bits = bits;
  slot.size = text.size();
  std::memcpy(slot.text, text.data(), text.size());
}

void write_f(double value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  output_used += static_cast<size_t>(format_f(start, value) - start);
}

bool flush_output() {
  drain();
  stop_writer();
  return !writer.failed;
}

void messages_to_stderr() { message_target = nullptr; }

void messages_to_string(std::string* target) { message_target = target; }

void write_message(std::string_view text) {
  if (message_target) {
    message_target->append(text);
  } else {
    write_all(STDERR_FILENO, text.data(), text.size());
  }
}
