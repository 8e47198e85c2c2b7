#pragma once

// Converts the lathe file NAME.lat named by argv[1] into the profile file NAME.dat and returns
// the exit status: 0 done, 1 usage, 2 extension given, 3 open, 4 seek, 5 read, 6 bad division
// index, 7 write, 255 when closing the lathe file fails after a complete run.
int run_kestrim(int argc, const char* const* argv);
