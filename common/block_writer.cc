#include "common/block_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/io.h"

namespace {

// Every hand-over costs two context switches, dear under a hypervisor: callers hand over large
// blocks, two at most in the queue.
constexpr int QUEUE_SIZE = 2;

struct Block {
  const char* data;
  size_t size;
};

// What the caller's thread hands to the writer thread: the blocks not written yet, oldest first.
struct Writer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  Block queue[QUEUE_SIZE];
  int first = 0;
  int pending = 0;
  bool stop = false;
  int error = 0;  // errno of a failed write; later blocks are dropped
  int cpu = -1;   // the core the writer is bound to, -1 for none yet

  // A run that ends without stopping the writer (an error on its way out) still has what it
  // handed over written, and the thread ended before the process's objects go.
  ~Writer() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    thread.join();
  }
};

Writer writer;
int target_fd = 1;
bool writer_follows_caller = true;

// The caller's own knowledge of a failed write, taken from the writer at each hand-over: from
// then on nothing more is handed over.
int known_error = 0;

// The writer thread is only a speed-up: where it cannot be started (or a test does without it),
// the caller's thread writes each block itself.
bool thread_wanted = true;
bool writing_here = false;
long long blocks_handed = 0;

void write_blocks() {
  std::unique_lock lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [] { return writer.pending > 0 || writer.stop; });
    if (writer.pending == 0) return;
    Block block = writer.queue[writer.first];
    bool skip = writer.error != 0;
    lock.unlock();
    int error = skip || write_all(target_fd, block.data, block.size) ? 0 : errno;
    lock.lock();
    if (error != 0) writer.error = error;
    writer.first = (writer.first + 1) % QUEUE_SIZE;
    --writer.pending;
    writer.changed.notify_all();
  }
}

// A pipe of 1 MiB instead of 64 KiB: a quarter of the context switches with the reader.
void widen_pipe(int fd) {
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void follow_caller() {
  int cpu = sched_getcpu();
  if (cpu < 0 || cpu == writer.cpu || cpu >= CPU_SETSIZE) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(writer.thread.native_handle(), sizeof set, &set);
  writer.cpu = cpu;
}

// Thread creation reports its failure (no memory for a stack, too many threads) by throwing.
bool start_writer_thread() {
  try {
    writer.thread = std::thread(write_blocks);
  } catch (const std::exception&) {
    return false;
  }
  writer.cpu = -1;
  return true;
}

// True when the writer thread runs, started here the first time it is asked for.
bool writer_running() {
  if (writer.thread.joinable()) return true;
  if (writing_here) return false;
  widen_pipe(target_fd);
  writing_here = !thread_wanted || !start_writer_thread();
  return !writing_here;
}

}  // namespace

void start_blocks(int fd, bool on_callers_core) {
  stop_blocks();
  writer_follows_caller = on_callers_core;
  writer.error = 0;
  known_error = 0;
  writing_here = false;
  blocks_handed = 0;
  target_fd = fd;
}

int hand_over_block(const char* data, size_t size) {
  if (known_error != 0) return known_error;
  // Most outputs of a small piece are one block: the thread is started for the second.
  if (blocks_handed++ == 0 || !writer_running()) {
    if (!write_all(target_fd, data, size)) known_error = errno;
    return known_error;
  }
  if (writer_follows_caller) follow_caller();
  std::unique_lock lock(writer.mutex);
  writer.queue[(writer.first + writer.pending) % QUEUE_SIZE] = Block{data, size};
  ++writer.pending;
  writer.changed.notify_all();
  writer.changed.wait(lock, [] { return writer.pending < QUEUE_SIZE; });
  known_error = writer.error;
  return known_error;
}

int wait_blocks_written() {
  if (!writer.thread.joinable()) return known_error;
  std::unique_lock lock(writer.mutex);
  writer.changed.wait(lock, [] { return writer.pending == 0; });
  if (known_error == 0) known_error = writer.error;
  return known_error;
}

int stop_blocks() {
  if (!writer.thread.joinable()) return known_error;
  {
    std::lock_guard lock(writer.mutex);
    writer.stop = true;
  }
  writer.changed.notify_all();
  writer.thread.join();
  writer.stop = false;
  if (known_error == 0) known_error = writer.error;
  return known_error;
}

void use_block_thread(bool wanted) { thread_wanted = wanted; }
