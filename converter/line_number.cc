/*
 * Keeps a line number as padded text and increments it by carrying through the digits from the
 * right.
 */
#include "converter/line_number.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "converter/number.h"

LineNumberText line_number_text(long long number) {
  LineNumberText line;
  line.number = number;
  std::memset(line.text, ' ', sizeof line.text);
  format_left4(line.text, number);
  line.digits = static_cast<int>(std::find(line.text, std::end(line.text), ' ') - line.text);
  return line;
}

void count_up(LineNumberText& line) {
  ++line.number;
  for (int i = line.digits - 1; i >= 0; --i) {
    if (line.text[i] != '9') {
      ++line.text[i];
      return;
    }
    line.text[i] = '0';
  }
  // Reached only when every digit was 9: 999 has become 000, so 1000 is formatted afresh.
  line = line_number_text(line.number);
}
