#pragma once

#include <cstddef>
#include <string_view>

#include "converter/number.h"

// The "%g" texts of recent numbers: a point's x and radius stand in its comment line and again in
// the solids on both sides of it, and a profile's walls keep coming back.

// A number's "%g" text, with room for format_g's fixed-size copies.
struct NumberText {
  char bytes[MAX_G_ROOM];
  size_t size;
  std::string_view view() const { return {bytes, size}; }
};

NumberText number_text(double value);

// Takes text as the "%g" text of value from now on, where the caller already has it (a profile's
// token that is in that form): it must be exactly what printf would write, and MAX_G_ROOM bytes
// must be readable from its start, for a copy of fixed size. Empty text is ignored.
void remember_number_text(double value, std::string_view text);
