#pragma once

#include <string>
#include <string_view>

// What the programs have in common when they talk to the user: exit statuses, the maker's notice,
// and messages on standard error.

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_BAD_COMMAND_LINE = 1;  // also the status of -? and its usage text
inline constexpr int EXIT_BAD_INPUT = 2;
inline constexpr int EXIT_WRITE_FAILED = 2;  // the same number as bad input, as it has always been

// The maker's notice that follows the version in the banners and the scene header.
inline constexpr char MAKERS_NOTICE[] = "(c) 2026 the lathe tools authors";

// The licence, as the newer programs' --version gives it after their version line.
inline constexpr char LICENCE_NOTICE[] =
    "Free software under the MIT licence (the LICENSE file beside the source): use, copy, change\n"
    "and share it, keeping that notice; it comes with no warranty.\n";

// `before`, the version as "%2.2f", a blank, the maker's notice and a line end.
std::string version_line(std::string_view before, double version);

// The token between single quotes for a message, at most 40 bytes of it ("'...'" past that), with
// control characters, tab included, and bytes outside ASCII shown as \xNN: a message never sends
// the terminal anything but text.
std::string quoted_token(std::string_view token);

// A number as messages write it, through printf's `format`.
std::string message_number(double value, const char* format = "%g");

// Messages go to standard error unbuffered (the default), or to a string in tests and fuzzing.
void messages_to_stderr();
void messages_to_string(std::string* target);
void write_message(std::string_view text);
