#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pov3/scene_check.h"

// velorin's longest line is a few hundred bytes; a longer one is refused, never buffered.
inline constexpr size_t MAX_LINE = 4096;

// The most that the rewrite of one line of at most MAX_LINE bytes can take.
inline constexpr size_t MAX_REWRITTEN_LINE = 2 * MAX_LINE + 16;

// Forgets the lines and blocks of an earlier scene.
void reset_scene();

// Rewrites one line of velorin's POV-Ray 1.0 or 2.0 text (without its line end) into the syntax of
// POV-Ray 3.5 to 3.8 at `out`, changing no number, and takes the line apart into `codes` for the
// scene check on the way. Returns the end of the text written, or nullptr with `problem` set when
// the line is not velorin's text.
char* rewrite_line(std::string_view line, char* out, LineCodes& codes, std::string& problem);

// velorin-pov3 on the given descriptors: returns 0 done, 1 bad command line, 2 bad input or failed
// output.
int run_pov3(int argc, const char* const* argv, int in_fd, int out_fd, int err_fd);
