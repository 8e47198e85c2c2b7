/*
 * Passes the arguments to run_velorin, whose result becomes the exit status.
 */
#include "converter/driver.h"

int main(int argc, char** argv) { return run_velorin(argc, argv); }
