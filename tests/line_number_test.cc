#include "converter/line_number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string printf_left4(long long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%-4lld", number);
  return text;
}

// Counting up must give printf's text at every step, most of all where a digit is added.
TEST(LineNumberText, CountsUpAsPrintfWrites) {
  for (long long start : {0LL, 1LL, 995LL, 9995LL, 99995LL, 999999995LL, 99999999999995LL}) {
    LineNumberText line = line_number_text(start);
    for (long long n = start; n < start + 10; ++n) {
      ASSERT_EQ(line.view(), printf_left4(n)) << n;
      ASSERT_EQ(line.number, n);
      count_up(line);
    }
  }
}

// The text is followed by blanks, so that it can be copied with a fixed size.
TEST(LineNumberText, BlanksFollowTheText) {
  LineNumberText line = line_number_text(12);
  EXPECT_EQ(std::string(line.text, sizeof line.text),
            "12" + std::string(sizeof line.text - 2, ' '));
}

}  // namespace
