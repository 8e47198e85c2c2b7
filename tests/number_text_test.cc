#include "converter/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A pool larger than the table, drawn at random: texts are found again, slots taken over, and
// texts of every length handed in from outside.
TEST(NumberText, RecentTextsAreThoseOfPrintf) {
  std::mt19937_64 random(7);
  std::vector<double> pool;
  for (int i = 0; i < 1500; ++i) {
    pool.push_back(
        std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
    pool.push_back(-pool.back());
  }
  pool.push_back(0.0);
  pool.push_back(-0.0);
  for (int i = 0; i < 100000; ++i) {
    double value = pool[random() % pool.size()];
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    if (i % 3 == 0) remember_number_text(value, text);  // as the driver does with a profile's token
    ASSERT_EQ(number_text(value).view(), text) << i;
  }
}

// Texts too long to be "%g" text are not taken; the number keeps its own.
TEST(NumberText, TextsThatCannotBeGFormAreNotTaken) {
  remember_number_text(0.5, "");
  EXPECT_EQ(number_text(0.5).view(), "0.5");
  remember_number_text(0.25, "0.25000000000000");
  EXPECT_EQ(number_text(0.25).view(), "0.25");
}

}  // namespace
