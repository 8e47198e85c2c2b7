/*
 * Runs the filter on the three standard descriptors, its status becoming the exit code.
 */
#include <unistd.h>

#include "pov3/rewrite.h"

int main(int argc, char** argv) {
  return run_pov3(argc, argv, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}
