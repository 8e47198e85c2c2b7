#include "converter/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "converter/number.h"

namespace {

// 256 KiB: large enough that the system call per block disappears from the profile.
constexpr size_t BUFFER_SIZE = 256 * 1024;

char buffer[BUFFER_SIZE];
size_t used = 0;
std::string* string_target = nullptr;
bool write_failed = false;
std::string* message_target = nullptr;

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

void drain() {
  if (string_target) {
    string_target->append(buffer, used);
  } else if (!write_failed && !write_all(STDOUT_FILENO, buffer, used)) {
    write_failed = true;
  }
  used = 0;
}

char* reserve(size_t size) {
  if (BUFFER_SIZE - used < size) drain();
  return buffer + used;
}

}  // namespace

void output_to_stdout() {
  used = 0;
  string_target = nullptr;
  write_failed = false;
}

void output_to_string(std::string* target) {
  used = 0;
  string_target = target;
  write_failed = false;
}

void write_text(std::string_view text) {
  if (text.size() > BUFFER_SIZE) {
    drain();
    if (string_target) {
      string_target->append(text);
    } else if (!write_failed && !write_all(STDOUT_FILENO, text.data(), text.size())) {
      write_failed = true;
    }
    return;
  }
  std::memcpy(reserve(text.size()), text.data(), text.size());
  used += text.size();
}

void write_blanks(int count) {
  if (count <= 0) return;
  std::memset(reserve(static_cast<size_t>(count)), ' ', static_cast<size_t>(count));
  used += static_cast<size_t>(count);
}

void write_g(double value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  used += static_cast<size_t>(format_g(start, value) - start);
}

void write_f(double value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  used += static_cast<size_t>(format_f(start, value) - start);
}

void write_left4(long long value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  used += static_cast<size_t>(format_left4(start, value) - start);
}

bool flush_output() {
  drain();
  return !write_failed;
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
