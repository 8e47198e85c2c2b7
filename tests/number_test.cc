/*
 * Checks the converter's number formatting against the C library's printf, the reference for "%g"
 * and "%f" text. g and f wrap the formatters, printf_g and printf_f make the expected text, and
 * the tests go from fixed values through the edges of rounding and exponent form to random
 * doubles. Each call of g also compares the one-step format_g with scale_all followed by place_g,
 * and watches for bytes stored beyond MAX_G_ROOM.
 */
#include "converter/number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// format_g's text, checked against the same text made in two steps, the way RAW makes a circle's;
// neither may store anything past the room it claims.
bool stays_in_room(const char (&text)[MAX_NUMBER_TEXT]) {
  // The caller fills the array with '#', a character no number's text holds, so a changed byte
  // from MAX_G_ROOM on shows a store past the room.
  for (int i = MAX_G_ROOM; i < MAX_NUMBER_TEXT; ++i) {
    if (text[i] != '#') return false;
  }
  return true;
}

std::string g(double value) {
  char text[MAX_NUMBER_TEXT];
  std::memset(text, '#', sizeof text);
  // The formatter returns the end of its text and the string is built from the two pointers, so no
  // terminating zero is needed.
  std::string whole(text, format_g(text, value));
  EXPECT_TRUE(stays_in_room(text)) << value;
  GDigits scaled;
  scale_all(&value, &scaled, 1);
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(std::string(text, place_g(text, value, scaled)), whole) << "in two steps: " << value;
  EXPECT_TRUE(stays_in_room(text)) << "in two steps: " << value;
  return whole;
}

std::string f(double value) {
  char text[MAX_NUMBER_TEXT];
  return std::string(text, format_f(text, value));
}

std::string printf_g(double value) {
  char text[MAX_NUMBER_TEXT];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string printf_f(double value) {
  char text[MAX_NUMBER_TEXT];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

TEST(FormatG, KnownValues) {
  EXPECT_EQ(g(0), "0");
  EXPECT_EQ(g(-0.0), "-0");
  EXPECT_EQ(g(1), "1");
  EXPECT_EQ(g(-6), "-6");
  EXPECT_EQ(g(10.01), "10.01");
  EXPECT_EQ(g(2.5025), "2.5025");
  EXPECT_EQ(g(0.00833333333), "0.00833333");
  EXPECT_EQ(g(4.996666666), "4.99667");
  EXPECT_EQ(g(1.0 / 1.001 * 2), "1.998");
  EXPECT_EQ(g(999999), "999999");
  EXPECT_EQ(g(999999.4), "999999");
  // Six digits of 999999.5 round up to 1000000, and the exponent after rounding, 6, calls for
  // exponent form; 0.00009999995 below rounds up to exponent -4 and stays in fixed form.
  EXPECT_EQ(g(999999.5), "1e+06");
  EXPECT_EQ(g(1e6), "1e+06");
  EXPECT_EQ(g(1234567), "1.23457e+06");
  EXPECT_EQ(g(1234565), "1.23456e+06");  // an exact tie rounds to even
  EXPECT_EQ(g(1234575), "1.23458e+06");
  EXPECT_EQ(g(0.0001), "0.0001");
  EXPECT_EQ(g(0.00009999995), "0.0001");
  EXPECT_EQ(g(0.0000999999), "9.99999e-05");
  EXPECT_EQ(g(1e-5), "1e-05");
  EXPECT_EQ(g(1.5e-300), "1.5e-300");
  EXPECT_EQ(g(4.9e-324), "4.94066e-324");
  EXPECT_EQ(g(DBL_MAX), "1.79769e+308");
  EXPECT_EQ(g(-DBL_MAX), "-1.79769e+308");
  EXPECT_EQ(g(1.6e-12), "1.6e-12");
  EXPECT_EQ(g(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(g(-std::numeric_limits<double>::infinity()), "-inf");
  // The sign printed for a NaN is up to the C library, so the expected text is asked of printf.
  EXPECT_EQ(g(std::nan("")), printf_g(std::nan("")));
  EXPECT_EQ(g(-std::nan("")), printf_g(-std::nan("")));
}

TEST(FormatLeft4, LeftAlignedIntegersPadToFourColumns) {
  // The width is a minimum: 32768 keeps its five digits, and a minus sign takes one of the four
  // columns.
  for (auto [value, text] : {std::pair{1LL, "1   "},
                             {42LL, "42  "},
                             {9999LL, "9999"},
                             {32768LL, "32768"},
                             {-5LL, "-5  "},
                             {0LL, "0   "}}) {
    char buffer[MAX_NUMBER_TEXT];
    EXPECT_EQ(std::string(buffer, format_left4(buffer, value)), text);
  }
}

TEST(FormatF, KnownValues) {
  EXPECT_EQ(f(0), "0.000000");
  EXPECT_EQ(f(-0.0), "-0.000000");
  EXPECT_EQ(f(-10.01), "-10.010000");
  EXPECT_EQ(f(5.005), "5.005000");
  EXPECT_EQ(f(0.0000005), printf_f(0.0000005));
  EXPECT_EQ(f(1e300), printf_f(1e300));
  EXPECT_EQ(f(-DBL_MAX), printf_f(-DBL_MAX));
}

// Ties at the sixth digit, switch-overs to exponent form, powers of ten and their neighbours.
TEST(FormatG, MatchesPrintfAtTheEdges) {
  // The range runs past both ends of double: pow gives 0 at -330 and infinity at 310, so zero,
  // denormals and infinities are compared too, with both signs.
  for (int e = -330; e <= 310; ++e) {
    double p = std::pow(10.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 9.999995 * p,
                     9.999994999 * p, 1.000005 * p, 1.234565 * p, 5.000005 * p, 0.5 * p}) {
      ASSERT_EQ(g(v), printf_g(v)) << v;
      ASSERT_EQ(g(-v), printf_g(-v)) << v;
    }
  }
  for (double v : {DBL_MIN, DBL_TRUE_MIN, DBL_MIN / 3, 0.5, 1.5, 2.5, 0.125, 123456.5, 1234567.5,
                   99999.95, 999999.5, 0.000099999949999, 0.0000999999500001, 1e16, 1e-15}) {
    ASSERT_EQ(g(v), printf_g(v)) << v;
  }
}

TEST(FormatG, MatchesPrintfOnMillionsOfRandomValues) {
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<int> digits(1, 9999999);
  std::uniform_int_distribution<int> exponent(-20, 20);
  std::uniform_real_distribution<double> unit(-1000, 1000);
  for (int i = 0; i < 1000000; ++i) {
    // Any 64 bits form a double, so this draws across all exponents; NaNs are skipped.
    uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (!std::isnan(any)) {
      ASSERT_EQ(g(any), printf_g(any)) << any;
    }
    // Short decimals hit ties and near-ties at the sixth digit.
    double decimal = digits(random) * std::pow(10.0, exponent(random));
    ASSERT_EQ(g(decimal), printf_g(decimal)) << decimal;
    double everyday = unit(random);
    ASSERT_EQ(g(everyday), printf_g(everyday)) << everyday;
    double product = everyday * std::sin(everyday);
    ASSERT_EQ(g(product), printf_g(product)) << product;
  }
}

TEST(FormatF, MatchesPrintfOnRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1e7, 1e7);
  for (int i = 0; i < 200000; ++i) {
    double v = unit(random);
    ASSERT_EQ(f(v), printf_f(v)) << v;
    // Scaled to at most 0.01, the value has few digits left within six decimals.
    ASSERT_EQ(f(v * 1e-9), printf_f(v * 1e-9)) << v;
  }
}

}  // namespace
