#pragma once

// Runs velorin with the given arguments (argv[0] is the program's name) on the current input and
// output targets, and returns the exit status: 0 done, 1 bad command line, 2 bad input or failed
// output. Resets all run and indentation state first, so that it can run again in one process.
int run_velorin(int argc, const char* const* argv);
