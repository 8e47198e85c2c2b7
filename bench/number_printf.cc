// The printf baseline's number text: snprintf for every number, as a straightforward
// implementation would write it.
#include <cstdio>

#include "converter/number.h"

char* format_g(char* first, double value) {
  return first + std::snprintf(first, MAX_G_TEXT + 1, "%g", value);
}

char* format_f(char* first, double value) {
  return first + std::snprintf(first, MAX_NUMBER_TEXT, "%f", value);
}

char* format_left4(char* first, long long value) {
  return first + std::snprintf(first, MAX_NUMBER_TEXT, "%-4lld", value);
}

// The two steps of format_g come down to one here: the scaling keeps nothing.
void scale_all(const double*, GDigits* scaled, int count) {
  for (int i = 0; i < count; ++i) scaled[i] = GDigits{0, 0};
}

char* place_g(char* first, double value, GDigits) { return format_g(first, value); }
