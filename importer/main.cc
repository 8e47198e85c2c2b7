/*
 * Hands the command line to run_kestrim() and exits with its status.
 */
#include "importer/kestrim.h"

int main(int argc, char** argv) { return run_kestrim(argc, argv); }
