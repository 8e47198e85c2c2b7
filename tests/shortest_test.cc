/*
 * Checks the text append_shortest writes for doubles, floats and 64-bit counts, each through a
 * helper that appends to an empty string.
 */
#include "common/shortest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// With no second argument the pack is empty, so the call shows how append_shortest treats zero
// when no sign is asked for.
template <typename Number, typename... Sign>
std::string shortest(Number value, Sign... zero) {
  std::string text;
  append_shortest(text, value, zero...);
  return text;
}

TEST(Shortest, Doubles) {
  EXPECT_EQ(shortest(0.0), "0");
  EXPECT_EQ(shortest(-0.0), "0");  // no "-0" in a mesh or a section
  EXPECT_EQ(shortest(-0.0, Zero::SIGNED), "-0");
  EXPECT_EQ(shortest(1.0), "1");
  EXPECT_EQ(shortest(-2.5), "-2.5");
  EXPECT_EQ(shortest(0.1), "0.1");
  EXPECT_EQ(shortest(1.7320508075688772), "1.7320508075688772");
  // The shorter notation wins: 5 characters against 22 digits here, while the next value takes 18
  // digits against 22 characters with an exponent.
  EXPECT_EQ(shortest(1e21), "1e+21");
  EXPECT_EQ(shortest(123456789012345680.0), "123456789012345680");
  EXPECT_EQ(shortest(5e-324), "5e-324");
  EXPECT_EQ(shortest(-2.2250738585072014e-308), "-2.2250738585072014e-308");  // the longest
  // Sign, 17 digits, point and e-308 make 24 characters, and the room must equal that exactly.
  EXPECT_EQ(shortest(-2.2250738585072014e-308).size(), SHORTEST_ROOM);
  EXPECT_EQ(shortest(std::numeric_limits<double>::max()), "1.7976931348623157e+308");
}

// A float as itself (3MF), and a float's exact value as a double (glTF's bounds).
TEST(Shortest, Floats) {
  EXPECT_EQ(shortest(0.1f), "0.1");
  EXPECT_EQ(shortest(-0.0f), "0");
  EXPECT_EQ(shortest(-1.17549435e-38f), "-1.1754944e-38");
  EXPECT_EQ(shortest(3.4028235e38f), "3.4028235e+38");
  EXPECT_EQ(shortest(double{0.1f}, Zero::SIGNED), "0.10000000149011612");
  EXPECT_EQ(shortest(double{-0.0f}, Zero::SIGNED), "-0");
}

TEST(Shortest, Counts) {
  EXPECT_EQ(shortest(uint64_t{0}), "0");
  EXPECT_EQ(shortest(uint64_t{4294967295}), "4294967295");
  // Going through a double would round this count, as it is above 2^53.
  EXPECT_EQ(shortest(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

}  // namespace
