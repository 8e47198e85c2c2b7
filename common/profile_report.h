#pragma once

#include <cstdint>
#include <string_view>

#include "common/profile.h"

// The messages of a profile's reading, the same words in every program that reads one, written
// with write_message. `source` names the input of a failed read: "standard input" or a quoted
// file name.

// A triple whose first and third numbers stand on different lines.
void report_split_triple(uint64_t first_line, uint64_t last_line);

// A reading that ended (ENDED or BAD) before its first point: the message, and EXIT_BAD_INPUT.
int report_no_first_point(PointRead status, std::string_view source);

// The end of a reading after `points_read` points: a bad token or a failed read is an error
// (EXIT_BAD_INPUT) whose message ends with `consequence`, what the program makes of the points
// read, for a bad token ("; no mesh is written"); an input that ended without its terminator is a
// warning, and a complete profile nothing (EXIT_DONE).
int report_reading_end(PointRead status, uint64_t points_read, std::string_view source,
                       std::string_view consequence);
