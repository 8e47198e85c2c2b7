#include "converter/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "converter/number.h"

namespace {

// 256 KiB: large enough that the system call per block disappears from the profile.
char buffer_storage[OUTPUT_BUFFER_SIZE];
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

void deliver(const char* data, size_t size) {
  if (string_target) {
    string_target->append(data, size);
  } else if (!write_failed && !write_all(STDOUT_FILENO, data, size)) {
    write_failed = true;
  }
}

void drain() {
  deliver(output_buffer, output_used);
  output_used = 0;
}

char* reserve(size_t size) {
  if (OUTPUT_BUFFER_SIZE - output_used < size) drain();
  return output_buffer + output_used;
}

}  // namespace

char* const output_buffer = buffer_storage;
size_t output_used = 0;

void output_to_stdout() {
  output_used = 0;
  string_target = nullptr;
  write_failed = false;
}

void output_to_string(std::string* target) {
  output_used = 0;
  string_target = target;
  write_failed = false;
}

void write_text_slowly(std::string_view text) {
  drain();
  if (text.size() > OUTPUT_BUFFER_SIZE) {
    deliver(text.data(), text.size());
  } else {
    write_text(text);
  }
}

void write_blanks(int count) {
  if (count <= 0) return;
  auto size = static_cast<size_t>(count);
  // Indentation is short: one fixed-size copy beats a call to memset for every line.
  static constexpr char BLANKS[] =
      "                                                                ";
  constexpr size_t FIXED = sizeof BLANKS - 1;
  char* at = reserve(size > FIXED ? size : FIXED);
  if (size <= FIXED) {
    std::memcpy(at, BLANKS, FIXED);
  } else {
    std::memset(at, ' ', size);
  }
  output_used += size;
}

void write_g(double value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  output_used += static_cast<size_t>(format_g(start, value) - start);
}

NumberText g_text(double value) {
  NumberText text;
  text.size = static_cast<size_t>(format_g(text.bytes, value) - text.bytes);
  return text;
}

void write_negated(const NumberText& text) {
  std::string_view digits = text.view();
  if (!digits.empty() && digits.front() == '-') {
    digits.remove_prefix(1);
  } else {
    write_text("-");
  }
  write_text(digits);
}

void write_f(double value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  output_used += static_cast<size_t>(format_f(start, value) - start);
}

void write_left4(long long value) {
  char* start = reserve(MAX_NUMBER_TEXT);
  output_used += static_cast<size_t>(format_left4(start, value) - start);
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
