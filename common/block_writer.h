#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

// Blocks of bytes sent to a descriptor by a thread of their own, so that the caller goes on
// filling its next buffer while the reader of a pipe (or the page cache of a file) takes the last
// one. The caller fills two buffers in turn: a buffer handed over is the writer's until the next
// hand-over returns, or until the writer is stopped or destroyed.
class BlockWriter {
 public:
  // Writes to `fd`. With `on_callers_core` the writer thread is bound to the core the caller last
  // handed over from, where the bytes are still in the cache; otherwise the system places it.
  BlockWriter(int fd, bool on_callers_core);

  // Stops the thread, so that every way out of the caller (an exception included) ends the
  // thread's reads of the caller's buffers before they can be freed.
  ~BlockWriter();

  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues data[0, size) and returns once the block handed over before it is written. After a
  // failed write nothing more is written. Returns the errno of a failed write known so far, else
  // 0.
  int hand_over(const char* data, size_t size);

  // Waits until every block handed over is written; the errno of a failed write, else 0.
  int wait_written();

  // The same, and ends the writer thread.
  int stop();

 private:
  struct Block {
    const char* data;
    size_t size;
  };
  // Every hand-over costs two context switches, dear under a hypervisor: callers hand over large
  // blocks, two at most in the queue.
  static constexpr int QUEUE_SIZE = 2;

  void write_blocks();
  void follow_caller();
  bool start_thread();
  bool thread_running();

  int fd_;
  bool follows_caller_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Block queue_[QUEUE_SIZE] = {};  // the blocks not written yet, oldest first
  int first_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
  int error_ = 0;  // the writer's: errno of a failed write; later blocks are dropped
  int cpu_ = -1;   // the core the writer is bound to, -1 for none yet
  // The caller's own knowledge of a failed write, taken from the writer at each hand-over: from
  // then on nothing more is handed over.
  int known_error_ = 0;
  bool writing_here_ = false;  // no thread: the caller's own writes each block
  long long blocks_handed_ = 0;
};

// Without the thread, the caller's own thread writes each block as it is handed over; for tests
// of both ways. Read when a writer starts its thread.
void use_block_thread(bool wanted);

// velorin's one writer a process, over a BlockWriter: start_blocks ends an earlier writer and
// forgets its failure; the others are the writer's own calls. A writer still running when the
// process ends has what it was handed written first.
void start_blocks(int fd, bool on_callers_core);
int hand_over_block(const char* data, size_t size);
int wait_blocks_written();
int stop_blocks();
