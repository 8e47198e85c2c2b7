/*
 * Writes numbers as unterminated text with std::to_chars; the floating-point overloads share one
 * template that first settles the sign of zero.
 */
#include "common/shortest.h"

#include <charconv>

namespace {

template <typename Number>
char* put_number(char* at, Number value, Zero zero) {
  // -0 compares equal to 0, so the assignment drops its sign before to_chars would write "-0".
  if (value == 0 && zero == Zero::UNSIGNED) value = 0;
  return std::to_chars(at, at + SHORTEST_ROOM, value).ptr;
}

}  // namespace

char* put_shortest(char* at, double value, Zero zero) { return put_number(at, value, zero); }

char* put_shortest(char* at, float value, Zero zero) { return put_number(at, value, zero); }

char* put_shortest(char* at, uint64_t value) {
  // The largest value has 20 digits, within SHORTEST_ROOM.
  return std::to_chars(at, at + SHORTEST_ROOM, value).ptr;
}
