#include "common/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor opened non-blocking by whoever started us is not broken when it is full: wait
// until it takes bytes again.
bool wait_until_writable(int fd) {
  pollfd watch{fd, POLLOUT, 0};
  for (;;) {
    int n = ::poll(&watch, 1, -1);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_until_writable(fd)) return false;
      continue;
    }
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
