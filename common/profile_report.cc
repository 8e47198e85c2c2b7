/*
 * Turns the outcome of a profile's reading into at most one message and an exit status. PointRead
 * has no value for a failed read, so the end reports ask the reader about that separately, after
 * ruling out a bad token. Token, line and errno are the reader's current state, so report before
 * choosing another input.
 */
#include "common/profile_report.h"

#include <cstring>
#include <string>

#include "common/messages.h"
#include "common/reader.h"

namespace {

std::string refused_token_text(uint64_t point) {
  return "### ERROR!  Not a number: " + quoted_token(refused_token()) + " on line " +
         std::to_string(refused_token_line()) + ", while reading point " + std::to_string(point);
}

std::string read_error_text(std::string_view what, std::string_view source) {
  return "### ERROR!  Cannot read " + std::string(what) + " from " + std::string(source) + ": " +
         std::strerror(input_error()) + "\n";
}

}  // namespace

void report_split_triple(uint64_t first_line, uint64_t last_line) {
  write_message("### Warning: the triple that starts on line " + std::to_string(first_line) +
                " ends on line " + std::to_string(last_line) +
                "; numbers are read three at a time, whatever the lines\n");
}

int report_no_first_point(PointRead status, std::string_view source) {
  if (status == PointRead::BAD) {
    write_message(refused_token_text(1) + "\n");
  } else if (input_failed()) {
    write_message(read_error_text("the profile", source));
  } else {
    write_message("### ERROR!  The profile holds no point\n");
  }
  return EXIT_BAD_INPUT;
}

int report_reading_end(PointRead status, uint64_t points_read, std::string_view source,
                       std::string_view consequence) {
  if (status == PointRead::BAD) {
    // The bad token belongs to the point after the last complete one: with 4 points read, the
    // message names point 5.
    write_message(refused_token_text(points_read + 1) + std::string(consequence) + "\n");
    return EXIT_BAD_INPUT;
  }
  // Asked whatever the status, so that even a COMPLETE reading is an error if the input failed.
  if (input_failed()) {
    write_message(read_error_text("the rest of the profile", source));
    return EXIT_BAD_INPUT;
  }
  if (status == PointRead::ENDED) {
    write_message("### Warning: the profile ends without a terminator\n");
  }
  return EXIT_DONE;
}
