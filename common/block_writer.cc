#include "common/block_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>

#include "common/io.h"

namespace {

// The writer thread is only a speed-up: where it cannot be started (or a test does without it),
// the caller's thread writes each block itself.
bool thread_wanted = true;

// A pipe of 1 MiB instead of 64 KiB: a quarter of the context switches with the reader.
void widen_pipe(int fd) {
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace

BlockWriter::BlockWriter(int fd, bool on_callers_core)
    : fd_(fd), follows_caller_(on_callers_core) {}

BlockWriter::~BlockWriter() { stop(); }

void BlockWriter::write_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ > 0 || stopping_; });
    if (pending_ == 0) return;
    Block block = queue_[first_];
    bool skip = error_ != 0;
    lock.unlock();
    int error = skip || write_all(fd_, block.data, block.size) ? 0 : errno;
    lock.lock();
    if (error != 0) error_ = error;
    first_ = (first_ + 1) % QUEUE_SIZE;
    --pending_;
    changed_.notify_all();
  }
}

void BlockWriter::follow_caller() {
  int cpu = sched_getcpu();
  if (cpu < 0 || cpu == cpu_ || cpu >= CPU_SETSIZE) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(thread_.native_handle(), sizeof set, &set);
  cpu_ = cpu;
}

// Thread creation reports its failure (no memory for a stack, too many threads) by throwing.
bool BlockWriter::start_thread() {
  try {
    thread_ = std::thread([this] { write_blocks(); });
  } catch (const std::exception&) {
    return false;
  }
  cpu_ = -1;
  return true;
}

// True when the writer thread runs, started here the first time it is asked for.
bool BlockWriter::thread_running() {
  if (thread_.joinable()) return true;
  if (writing_here_) return false;
  widen_pipe(fd_);
  writing_here_ = !thread_wanted || !start_thread();
  return !writing_here_;
}

int BlockWriter::hand_over(const char* data, size_t size) {
  if (known_error_ != 0) return known_error_;
  // Most outputs of a small piece are one block: the thread is started for the second.
  if (blocks_handed_++ == 0 || !thread_running()) {
    if (!write_all(fd_, data, size)) known_error_ = errno;
    return known_error_;
  }
  if (follows_caller_) follow_caller();
  std::unique_lock lock(mutex_);
  queue_[(first_ + pending_) % QUEUE_SIZE] = Block{data, size};
  ++pending_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return pending_ < QUEUE_SIZE; });
  known_error_ = error_;
  return known_error_;
}

int BlockWriter::wait_written() {
  if (!thread_.joinable()) return known_error_;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == 0; });
  if (known_error_ == 0) known_error_ = error_;
  return known_error_;
}

int BlockWriter::stop() {
  if (!thread_.joinable()) return known_error_;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  stopping_ = false;
  if (known_error_ == 0) known_error_ = error_;
  return known_error_;
}

void use_block_thread(bool wanted) { thread_wanted = wanted; }

namespace {

// velorin's: destroyed with the process's objects, so that its thread ends before they go.
std::optional<BlockWriter> process_writer;

BlockWriter& the_writer() {
  if (!process_writer) process_writer.emplace(STDOUT_FILENO, true);
  return *process_writer;
}

}  // namespace

void start_blocks(int fd, bool on_callers_core) {
  process_writer.reset();
  process_writer.emplace(fd, on_callers_core);
}

int hand_over_block(const char* data, size_t size) { return the_writer().hand_over(data, size); }

int wait_blocks_written() { return process_writer ? process_writer->wait_written() : 0; }

int stop_blocks() { return process_writer ? process_writer->stop() : 0; }
