#include <csignal>

#include "mesh/driver.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write with a message and status 2, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file-size limit (ulimit -f): the write fails with "File too large" and the temporary
  // is removed.
  std::signal(SIGXFSZ, SIG_IGN);
  return run_mesh(argc, argv);
}
