#pragma once

#include <string_view>

// The "%-4d" text of the point comments' line number, counted up in place: made anew for every
// point, it took more instructions than the point's own numbers.
struct LineNumberText {
  long long number = 0;
  char text[32];  // the digits, then blanks to fill four columns and beyond, for a fixed-size copy
  int digits = 0;
  std::string_view view() const { return {text, static_cast<size_t>(digits > 4 ? digits : 4)}; }
};

// The text of `number` (from 0 up), made anew.
LineNumberText line_number_text(long long number);

// The next number's text: its digits counted up, made anew only where a digit is added.
void count_up(LineNumberText& line);
