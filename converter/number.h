#pragma once

#include <cstdint>

// Number text exactly as the C library's printf writes it in the "C" locale.

// The longest text any of these can write, "%f" of the largest double included.
inline constexpr int MAX_NUMBER_TEXT = 330;

// The longest "%g" text: "-1.23457e+308".
inline constexpr int MAX_G_TEXT = 13;

// The room format_g needs at first: it stores whole words, some bytes past the end of its text.
inline constexpr int MAX_G_ROOM = 16;

// Writes value as "%g" (six significant digits) at first; returns the end of the text.
char* format_g(char* first, double value);

// format_g in two steps, for many numbers at once: scale_all takes all of them to their six
// significant digits in one loop, whose steps for one number overlap the next one's, and
// place_g writes each one's text from them, the same text format_g writes.
struct GDigits {
  int32_t digits;    // 100000 to 999999, or 0 where only the exact conversion will do
  int32_t exponent;  // the decimal exponent of the first digit
};
void scale_all(const double* values, GDigits* scaled, int count);
char* place_g(char* first, double value, GDigits scaled);

// Writes value as "%f" (six digits after the point) at first; returns the end of the text.
char* format_f(char* first, double value);

// Writes value as "%-4d" (left-aligned, padded with blanks to four columns); returns the end.
char* format_left4(char* first, long long value);
