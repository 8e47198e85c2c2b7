#pragma once

#include <string>

// Runs velorin-mesh with the given arguments (argv[0] is the program's name), reading the profile
// named or the current input, and returns the exit status: 0 done, 1 bad command line or help,
// 2 bad input, no volume, or a failed write.
int run_mesh(int argc, const char* const* argv);

// The mesh goes to *text from now on instead of a file or standard output (tests, fuzzing);
// nullptr restores the default.
void mesh_output_to_string(std::string* text);
