#include "common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr int MOST_LINKS = 40;  // as the kernel follows
constexpr long PROC_FILE_SYSTEM = 0x9fa0;
constexpr char SUFFIX[] = ".XXXXXX";
constexpr size_t SUFFIX_SIZE = sizeof SUFFIX - 1;
// Every signal that ends a run and can be caught, but for those ignored so that a write fails
// with its reason instead (SIGPIPE, SIGXFSZ).
constexpr int STOPPING_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM, SIGXCPU};

// The temporary that a stopping signal removes: only these are touched in the handler.
volatile sig_atomic_t temporary_armed = 0;
int armed_folder = -1;
char armed_name[NAME_MAX + 1];

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* folder_or_here(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

// A link in /proc (/dev/stdout leads to /proc/self/fd/1) names an open descriptor, a pipe or a
// terminal as often as a file: it is opened as named, never followed by hand.
bool names_descriptor(const std::string& link) {
  struct statfs about;
  return ::statfs(folder_or_here(folder_of(link)), &about) == 0 && about.f_type == PROC_FILE_SYSTEM;
}

// file.path: the name with every link followed, so that a temporary is made beside the file
// itself; a dangling link gives the file it would create.
bool follow_links(OutputFile& file) {
  std::string path = file.name;
  for (int hops = 0; hops <= MOST_LINKS; ++hops) {
    struct stat about;
    if (::lstat(path.c_str(), &about) != 0) {
      file.path = path;
      return errno == ENOENT;
    }
    if (!S_ISLNK(about.st_mode)) {
      file.path = path;
      return true;
    }
    if (names_descriptor(path)) {
      file.path = file.name;
      file.appended = true;
      return true;
    }
    char target[PATH_MAX];
    ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size < 0) return false;
    if (static_cast<size_t>(size) == sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string text(target, static_cast<size_t>(size));
    path = text[0] == '/' ? text : folder_of(path) + text;
  }
  errno = ELOOP;
  return false;
}

bool writable(const char* path, int how) {
  return ::faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0;
}

// A new file goes where its folder allows a temporary; an existing one is checked as open would
// check it, and replaced only when it is a regular file with no other name.
OutputCheck decide_way(OutputFile& file) {
  std::string folder = folder_of(file.path);
  bool folder_writable = writable(folder_or_here(folder), W_OK | X_OK);
  struct stat about;
  if (::stat(file.path.c_str(), &about) != 0) {
    if (errno != ENOENT) return OutputCheck::FAILED;
    if (file.path.empty() || base_of(file.path).empty()) {
      errno = EISDIR;
      return OutputCheck::FAILED;
    }
    if (!folder_writable)
      return OutputCheck::FAILED;  // errno from faccessat: no folder, or no right
    file.replaced = true;
    return OutputCheck::GOOD;
  }
  if (S_ISDIR(about.st_mode)) {
    errno = EISDIR;
    return OutputCheck::FAILED;
  }
  if (!writable(file.path.c_str(), W_OK)) return OutputCheck::FAILED;
  file.exists = true;
  file.appended = file.appended && S_ISREG(about.st_mode);
  file.replaced =
      !file.appended && S_ISREG(about.st_mode) && about.st_nlink == 1 && folder_writable;
  file.mode = about.st_mode & 07777;
  file.owner = about.st_uid;
  file.group = about.st_gid;
  return OutputCheck::GOOD;
}

void set_signals_blocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : STOPPING_SIGNALS) sigaddset(&set, signal);
  ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void remove_temporary_and_stop(int signal) {
  if (temporary_armed) ::unlinkat(armed_folder, armed_name, 0);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Signals ignored by whoever started us (nohup) stay ignored.
void catch_stopping_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal : STOPPING_SIGNALS) {
    struct sigaction old;
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = remove_temporary_and_stop;
    sigemptyset(&handler.sa_mask);
    ::sigaction(signal, &handler, nullptr);
  }
}

void fill_random(std::string& name) {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned attempts = 0;
  unsigned char bytes[SUFFIX_SIZE - 1];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Early in boot: a name that differs by process, time and attempt is enough with O_EXCL.
    unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u ^
                     static_cast<unsigned>(std::time(nullptr)) ^ ++attempts * 40503u;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(value), value /= 62;
  }
  size_t start = name.size() - (SUFFIX_SIZE - 1);
  for (size_t i = 0; i < sizeof bytes; ++i) name[start + i] = LETTERS[bytes[i] % 62];
}

// Signals are held while the name is made and armed, so that none can leave it behind.
int create_temporary(int folder, std::string& name) {
  set_signals_blocked(true);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    fill_random(name);
    fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) {
    std::memcpy(armed_name, name.c_str(), name.size() + 1);
    armed_folder = folder;
    temporary_armed = 1;
  }
  int error = errno;
  set_signals_blocked(false);
  errno = error;
  return fd;
}

// The old file's owner where we may set it (root, or a group of ours), and its mode; the set-ID
// bits only with the owner kept.
void keep_owner_and_mode(const OutputFile& file) {
  if (!file.exists) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.fd, 0666 & ~mask);
    return;
  }
  mode_t mode = file.mode;
  if (::fchown(file.fd, file.owner, file.group) != 0) {
    if (::fchown(file.fd, static_cast<uid_t>(-1), file.group) != 0) mode &= ~S_ISGID;
    mode &= ~S_ISUID;
  }
  ::fchmod(file.fd, mode);
}

bool open_temporary(OutputFile& file) {
  int folder = ::open(folder_or_here(folder_of(file.path)), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  long name_max = ::fpathconf(folder, _PC_NAME_MAX);
  std::string name = temporary_pattern(base_of(file.path),
                                       name_max > 0 && name_max <= NAME_MAX ? name_max : NAME_MAX);
  catch_stopping_signals();
  file.fd = create_temporary(folder, name);
  if (file.fd < 0) {
    int error = errno;
    ::close(folder);
    errno = error;
    return false;
  }
  file.folder_fd = folder;
  file.temporary = std::move(name);  // no allocation: the file is already there
  keep_owner_and_mode(file);
  return true;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) close_output(*this, false);
  name = std::move(other.name);
  path = std::move(other.path);
  exists = other.exists;
  replaced = other.replaced;
  appended = other.appended;
  mode = other.mode;
  owner = other.owner;
  group = other.group;
  fd = std::exchange(other.fd, -1);
  folder_fd = std::exchange(other.folder_fd, -1);
  temporary = std::move(other.temporary);
  return *this;
}

OutputFile::~OutputFile() {
  if (fd >= 0) close_output(*this, false);
}

OutputCheck check_output(std::string_view name, const struct stat* input, OutputFile& file) {
  file = OutputFile{};
  file.name = name;
  struct stat about;
  if (::stat(file.name.c_str(), &about) == 0) {
    if (input && about.st_dev == input->st_dev && about.st_ino == input->st_ino)
      return OutputCheck::IS_INPUT;
  } else if (errno != ENOENT) {
    return OutputCheck::FAILED;
  }
  if (!follow_links(file)) return OutputCheck::FAILED;
  return decide_way(file);
}

bool open_output(OutputFile& file) {
  if (file.replaced && open_temporary(file)) return true;
  if (!file.exists) return false;
  file.replaced = false;
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (file.appended ? 0 : O_TRUNC);
  file.fd = ::open(file.path.c_str(), flags);
  // Added at the end without O_APPEND, so that a writer may still seek back over its own bytes.
  if (file.fd >= 0 && file.appended) ::lseek(file.fd, 0, SEEK_END);
  return file.fd >= 0;
}

bool close_output(OutputFile& file, bool written) {
  int error = errno;
  if (::close(file.fd) != 0 && written) {
    error = errno;
    written = false;
  }
  file.fd = -1;
  if (file.replaced) {
    set_signals_blocked(true);
    if (written && ::renameat(file.folder_fd, file.temporary.c_str(), file.folder_fd,
                              base_of(file.path).c_str()) != 0) {
      error = errno;
      written = false;
    }
    if (!written) ::unlinkat(file.folder_fd, file.temporary.c_str(), 0);
    temporary_armed = 0;
    set_signals_blocked(false);
    ::close(file.folder_fd);
    file.folder_fd = -1;
    file.temporary.clear();
  }
  errno = error;
  return written;
}

std::string temporary_pattern(std::string_view base, size_t name_max) {
  size_t room = name_max > SUFFIX_SIZE + 1 ? name_max - SUFFIX_SIZE - 1 : 0;
  size_t kept = std::min(base.size(), room);
  while (kept > 0 && kept < base.size() && (static_cast<unsigned char>(base[kept]) & 0xc0) == 0x80)
    --kept;
  std::string name = ".";
  name += base.substr(0, kept);
  name += SUFFIX;
  return name;
}
