#include "converter/number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the digit words are little-endian");

namespace {

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exact powers of ten: every one up to 1e22 is a double without rounding.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

char* slow_g(char* first, double value) {
  return std::to_chars(first, first + MAX_G_TEXT, value, std::chars_format::general, 6).ptr;
}

int digit_count(uint64_t n) {
  int count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// Writes the digits backward from their end, two at a time: no call per number.
char* write_unsigned(char* p, uint64_t n) {
  char* end = p + digit_count(n);
  char* t = end;
  while (n >= 100) {
    t -= 2;
    std::memcpy(t, DIGIT_PAIRS + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    std::memcpy(t - 2, DIGIT_PAIRS + 2 * n, 2);
  } else {
    t[-1] = static_cast<char>('0' + n);
  }
  return end;
}

uint64_t pair_word(int n) {
  uint16_t pair;
  std::memcpy(&pair, DIGIT_PAIRS + 2 * n, 2);
  return pair;
}

// The six digit characters of 100000..999999 in the low six bytes of a little-endian word, so
// that the decimal point goes in with shifts and every store has a fixed size. Put together in a
// register: assembled in memory from three 2-byte stores, the 8-byte load that followed could not
// take them from the store buffer and stalled (41% of the formatting time in a profile).
uint64_t digit_word(int n) {
  return pair_word(n / 10000) | pair_word(n / 100 % 100) << 16 | pair_word(n % 100) << 32;
}

// The digits without trailing zeros: bytes equal to '0' at the top of the six.
int significant_count(uint64_t word) {
  uint64_t differs = word ^ 0x303030303030ull;  // the first digit is never '0'
  return 6 - __builtin_clzll(differs << 16) / 8;
}

// The word with a '.' inserted after its first `whole` digits.
uint64_t with_point(uint64_t word, int whole) {
  uint64_t low = word & ((uint64_t{1} << (8 * whole)) - 1);
  uint64_t high = (word >> (8 * whole)) << (8 * (whole + 1));
  return low | (uint64_t{'.'} << (8 * whole)) | high;
}

// "%g" from the six significant digits and the decimal exponent of the first one.
char* place_digits(char* p, int digits, int exponent) {
  uint64_t word = digit_word(digits);
  int count = significant_count(word);
  if (exponent < -4 || exponent >= 6) {
    uint64_t text = with_point(word, 1);
    std::memcpy(p, &text, sizeof text);
    p += count > 1 ? count + 1 : 1;
    p[0] = 'e';
    p[1] = exponent < 0 ? '-' : '+';
    std::memcpy(p + 2, DIGIT_PAIRS + 2 * std::abs(exponent), 2);
    return p + 4;
  }
  if (exponent < 0) {
    std::memcpy(p, "0.000000", 8);
    char* digits_at = p + 1 - exponent;
    std::memcpy(digits_at, &word, sizeof word);
    return digits_at + count;
  }
  int whole = exponent + 1;
  uint64_t text = with_point(word, whole);
  std::memcpy(p, &text, sizeof text);
  return p + (count > whole ? count + 1 : whole);
}

// 10^k for k from -16 to 17, the thresholds between decimal exponents (inexact below 1).
constexpr double THRESHOLDS[] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                                 1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,  1e1,
                                 1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,  1e10,
                                 1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17};
constexpr int THRESHOLD_ZERO = 16;

// Scales the magnitude to six integer digits. The scaled value carries a relative error of at most
// 2^-53 (one correctly rounded operation by an exact power of ten), under 1.2e-10 in absolute
// terms, so only values within 1e-9 of a rounding tie need the exact conversion; so do values
// outside 1e-15 to 1e16, where not every power of ten the scaling would take is exact. Written
// without a branch on the value, so that the work on one number overlaps the next one's.
[[gnu::always_inline]] inline GDigits scale(double value) {
  double magnitude = std::fabs(value);
  bool in_range = magnitude >= 1e-15 && magnitude < 1e16;
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  int binary_exponent = static_cast<int>(bits >> 52) - 1023;
  // floor(binary_exponent * log10(2)): the decimal exponent of the first digit or one less.
  int exponent = in_range ? (binary_exponent * 78913) >> 18 : 0;
  exponent += magnitude >= THRESHOLDS[THRESHOLD_ZERO + exponent + 1];
  int shift = 5 - exponent;
  double scaled = shift >= 0 ? magnitude * POW10[shift] : magnitude / POW10[-shift];
  double m = in_range ? scaled : 0;
  double whole = static_cast<double>(static_cast<int32_t>(m));
  double fraction = m - whole;
  int digits = static_cast<int>(whole) + (fraction > 0.5);
  // Below 99999.5: just under a power of ten whose threshold is inexact.
  bool sure = m >= 99999.5 && std::fabs(fraction - 0.5) >= 1e-9;
  bool carried = digits == 1000000;
  return GDigits{sure ? (carried ? 100000 : digits) : 0, exponent + carried};
}

}  // namespace

void scale_all(const double* values, GDigits* scaled, int count) {
  for (int i = 0; i < count; ++i) scaled[i] = scale(values[i]);
}

char* place_g(char* first, double value, GDigits scaled) {
  if (scaled.digits == 0) return slow_g(first, value);
  char* p = first;
  if (value < 0) *p++ = '-';
  return place_digits(p, scaled.digits, scaled.exponent);
}

char* format_g(char* first, double value) {
  double magnitude = std::fabs(value);
  if (magnitude < 1e6) {
    auto whole = static_cast<uint32_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
      char* p = first;
      if (std::signbit(value)) *p++ = '-';
      return write_unsigned(p, whole);
    }
  }
  return place_g(first, value, scale(value));
}

char* format_f(char* first, double value) {
  return std::to_chars(first, first + MAX_NUMBER_TEXT, value, std::chars_format::fixed, 6).ptr;
}

char* format_left4(char* first, long long value) {
  char* p = first;
  if (value < 0) *p++ = '-';
  p = write_unsigned(p,
                     value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  while (p - first < 4) *p++ = ' ';
  return p;
}
