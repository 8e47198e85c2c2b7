#include <csignal>

#include "mesh/driver.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write with a message and status 2, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  return run_mesh(argc, argv);
}
