#include "converter/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exact powers of ten: every one up to 1e22 is a double without rounding.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

char* slow_g(char* first, double value) {
  return std::to_chars(first, first + MAX_NUMBER_TEXT, value, std::chars_format::general, 6).ptr;
}

char* write_unsigned(char* p, uint64_t n) {
  char tmp[20];
  char* end = tmp + sizeof tmp;
  char* t = end;
  while (n >= 100) {
    t -= 2;
    std::memcpy(t, DIGIT_PAIRS + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    t -= 2;
    std::memcpy(t, DIGIT_PAIRS + 2 * n, 2);
  } else {
    *--t = static_cast<char>('0' + n);
  }
  std::memcpy(p, t, static_cast<size_t>(end - t));
  return p + (end - t);
}

// The six digits of 100000..999999 into out[0..5].
void six_digits(char* out, int n) {
  std::memcpy(out, DIGIT_PAIRS + 2 * (n / 10000), 2);
  std::memcpy(out + 2, DIGIT_PAIRS + 2 * (n / 100 % 100), 2);
  std::memcpy(out + 4, DIGIT_PAIRS + 2 * (n % 100), 2);
}

// "%g" from the six significant digits and the decimal exponent of the first one.
char* place_digits(char* p, int digits, int exponent) {
  char d[6];
  six_digits(d, digits);
  int count = 6;
  while (d[count - 1] == '0') --count;
  if (exponent < -4 || exponent >= 6) {
    *p++ = d[0];
    if (count > 1) {
      *p++ = '.';
      std::memcpy(p, d + 1, static_cast<size_t>(count - 1));
      p += count - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    std::memcpy(p, DIGIT_PAIRS + 2 * std::abs(exponent), 2);
    return p + 2;
  }
  if (exponent < 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = -1; i > exponent; --i) *p++ = '0';
    std::memcpy(p, d, static_cast<size_t>(count));
    return p + count;
  }
  int whole = exponent + 1;
  std::memcpy(p, d, static_cast<size_t>(whole));
  p += whole;
  if (count > whole) {
    *p++ = '.';
    std::memcpy(p, d + whole, static_cast<size_t>(count - whole));
    p += count - whole;
  }
  return p;
}

// 10^k for k from -16 to 17, the thresholds between decimal exponents (inexact below 1).
constexpr double THRESHOLDS[] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                                 1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,  1e1,
                                 1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,
                                 1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17};
constexpr int THRESHOLD_ZERO = 16;

// The decimal exponent of magnitude's first digit, for 1e-15 <= magnitude < 1e16. A value within
// an ulp of a power of ten may come out one too high; the caller's rounding makes that harmless.
int decimal_exponent(double magnitude) {
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  int binary_exponent = static_cast<int>(bits >> 52) - 1023;
  int exponent = (binary_exponent * 78913) >> 18;  // floor(binary_exponent * log10(2))
  if (magnitude >= THRESHOLDS[THRESHOLD_ZERO + exponent + 1]) ++exponent;
  return exponent;
}

// Scales magnitude to six integer digits. The scaled value carries a relative error of at most
// 2^-53 (one correctly rounded operation by an exact power of ten), under 1.2e-10 in absolute terms,
// so only values within 1e-9 of a rounding tie need the exact conversion.
bool scaled_digits(double magnitude, int& digits, int& exponent) {
  exponent = decimal_exponent(magnitude);
  int shift = 5 - exponent;
  double m = shift >= 0 ? magnitude * POW10[shift] : magnitude / POW10[-shift];
  if (m < 99999.5) return false;  // just below a power of ten whose threshold is inexact
  double whole = static_cast<double>(static_cast<int32_t>(m));
  double fraction = m - whole;
  if (std::fabs(fraction - 0.5) < 1e-9) return false;
  digits = static_cast<int>(whole) + (fraction > 0.5 ? 1 : 0);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  return true;
}

}  // namespace

char* format_g(char* first, double value) {
  double magnitude = std::fabs(value);
  char* p = first;
  if (magnitude < 1e6) {
    auto whole = static_cast<uint32_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
      if (std::signbit(value)) *p++ = '-';
      return write_unsigned(p, whole);
    }
  }
  // The fast path keeps every power of ten it scales by within 1e22, where all are exact.
  if (!(magnitude >= 1e-15 && magnitude < 1e16)) return slow_g(first, value);
  int digits = 0;
  int exponent = 0;
  if (!scaled_digits(magnitude, digits, exponent)) return slow_g(first, value);
  if (value < 0) *p++ = '-';
  return place_digits(p, digits, exponent);
}

char* format_f(char* first, double value) {
  return std::to_chars(first, first + MAX_NUMBER_TEXT, value, std::chars_format::fixed, 6).ptr;
}

char* format_left4(char* first, long long value) {
  char* p = first;
  if (value < 0) *p++ = '-';
  p = write_unsigned(p, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  while (p - first < 4) *p++ = ' ';
  return p;
}
