#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Numbers as the mesh and section files write them: the shortest text that reads back as the
// same value, so that a reader gets every bit the writer had.

// The most characters one number takes ("-2.2250738585072014e-308").
inline constexpr size_t SHORTEST_ROOM = 24;

// Whether -0 is written "-0" or "0".
enum class Zero { UNSIGNED, SIGNED };

// The shortest text of `value` at `at`, a float's as a float (not its double's); returns its
// end. "0" for -0 unless `zero` keeps the sign.
char* put_shortest(char* at, double value, Zero zero = Zero::UNSIGNED);
char* put_shortest(char* at, float value, Zero zero = Zero::UNSIGNED);
char* put_shortest(char* at, uint64_t value);

// The same text, added to `text`.
template <typename Number, typename... Sign>
void append_shortest(std::string& text, Number value, Sign... zero) {
  char digits[SHORTEST_ROOM];
  text.append(digits, put_shortest(digits, value, zero...));
}
