#include "common/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ParseNumber, DecimalFormsAreNumbers) {
  struct Row {
    const char* text;
    double value;
  };
  for (Row row :
       {Row{"12", 12}, Row{"-2.5", -2.5}, Row{"+3", 3}, Row{"5.", 5}, Row{".5", 0.5},
        Row{"-.5e-3", -0.0005}, Row{"1E2", 100}, Row{"1e+2", 100}, Row{"007", 7},
        Row{"1e308", 1e308}, Row{"4.9e-324", 4.9e-324}, Row{"1e-400", 0}, Row{"-0", -0.0}}) {
    double value = -99;
    EXPECT_TRUE(parse_number(row.text, value)) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
    EXPECT_EQ(std::signbit(value), std::signbit(row.value)) << row.text;
  }
}

TEST(ParseNumber, OtherTokensAreNot) {
  for (const char* text : {"",      "+",     "-",      ".",   "e5",  "1e",   "1e+",      "1.2.3",
                           "--1",   "+-1",   "1x",     "nan", "inf", "-inf", "infinity", "0x10",
                           "0x1p3", "1e309", "-1e309", "1,5", "1d5", "\xff"}) {
    double value = 0;
    EXPECT_FALSE(parse_number(text, value)) << text;
  }
  double value = 0;
  EXPECT_FALSE(parse_number(std::string(MAX_TOKEN + 1, '1'), value));
  EXPECT_TRUE(parse_number("0." + std::string(MAX_TOKEN - 3, '0') + "1", value));
}

// A word's number is found in one pass over its start: the longest start in decimal form.
TEST(DecimalPrefix, LongestStartInDecimalForm) {
  struct Row {
    const char* text;
    size_t length;
  };
  for (Row row : {Row{"12", 2}, Row{"-.5e-3}", 6}, Row{"5*x", 1}, Row{"1e", 1}, Row{"1e+", 1},
                  Row{"1E+7>", 4}, Row{"1.2.3", 3}, Row{"5.", 2}, Row{"", 0}, Row{"+", 0},
                  Row{"-.", 0}, Row{"--1", 0}, Row{"e5", 0}, Row{"x1", 0}}) {
    EXPECT_EQ(decimal_prefix(row.text), row.length) << row.text;
  }
}

// Short decimals take fast paths of their own, one for a token on its own and one for a token
// read in place; both must give strtod's double, bit for bit.
TEST(ParseNumber, EveryFormGivesStrtodsValue) {
  std::mt19937_64 random(3);
  std::string all;
  std::vector<double> expected_all;
  for (int i = 0; i < 300000; ++i) {
    std::string text = i % 3 == 0 ? "-" : (i % 7 == 0 ? "+" : "");
    int digits = 1 + static_cast<int>(random() % 19);
    int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && i % 5 != 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (i % 11 == 0) {
      text += 'e';
      text += std::to_string(static_cast<int>(random() % 40) - 20);
    }
    double value = 0;
    ASSERT_TRUE(parse_number(text, value)) << text;
    double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    all += text + (i % 4 ? " " : "\n");
    expected_all.push_back(expected);
  }
  input_from_string(all);
  for (double expected : expected_all) {
    ProfileNumber number;
    ASSERT_EQ(read_number(number), TokenRead::NUMBER);
    ASSERT_EQ(std::memcmp(&number.value, &expected, sizeof expected), 0) << expected;
  }
}

std::string printf_g(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A token is taken as its value's "%g" text exactly when it is that text.
TEST(ReadNumber, TokensInPrintfsFormAreKnownAsSuch) {
  std::vector<std::string> tokens = {
      "0",        "-0",     "1",        "-1",          "100000",  "999999", "462.625", "0.5",
      "-0.625",   "0.0001", "0.001234", "0.000123457", "12.3456", "+1",     ".5",      "5.",
      "1.50",     "007",    "00.5",     "1234567",     "0.00001", "0.0",    "-0.0",    "1e5",
      "1234.567", "0.0000", "10.0",     "1.000001",    "120000"};
  std::mt19937_64 random(11);
  for (int i = 0; i < 200000; ++i) {
    std::string token = random() % 3 == 0 ? "-" : "";
    int whole = static_cast<int>(random() % 8);
    int fraction = static_cast<int>(random() % 9) - 1;  // -1: no point
    for (int d = 0; d < whole; ++d) token += static_cast<char>('0' + random() % (d ? 10 : 2));
    if (fraction >= 0) token += '.';
    for (int d = 0; d < fraction; ++d) token += static_cast<char>('0' + random() % 3);
    if (whole + fraction > 0) tokens.push_back(token);
  }
  // In texts shorter than a block: a token split between two blocks may go unrecognised.
  int known = 0;
  for (size_t first = 0; first < tokens.size(); first += 4000) {
    size_t end = std::min(tokens.size(), first + 4000);
    std::string text;
    for (size_t i = first; i < end; ++i) text += tokens[i] + "\n";
    input_from_string(text);
    for (size_t i = first; i < end; ++i) {
      ProfileNumber number;
      ASSERT_EQ(read_number(number), TokenRead::NUMBER) << tokens[i];
      bool is_g_text = printf_g(number.value) == tokens[i];
      EXPECT_EQ(number.g_form, is_g_text ? tokens[i] : "") << tokens[i];
      known += is_g_text;
    }
  }
  EXPECT_GT(known, 20000);
}

std::vector<std::string> read_all(std::string_view text) {
  input_from_string(text);
  std::vector<std::string> tokens;
  for (;;) {
    ProfileNumber number;
    TokenRead read = read_number(number);
    if (read == TokenRead::END) return tokens;
    if (read == TokenRead::NOT_A_NUMBER) {
      tokens.push_back("bad:" + std::string(refused_token()));
      return tokens;
    }
    char text_value[64];
    std::snprintf(text_value, sizeof text_value, "%g", number.value);
    tokens.push_back(text_value);
  }
}

TEST(ReadNumber, TokensAndTheirEnds) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(read_all(""), Tokens{});
  EXPECT_EQ(read_all(" \t\r\n\f\v"), Tokens{});
  EXPECT_EQ(read_all("0 10\n0\r\n5\t10 -1\f\v-1"), (Tokens{"0", "10", "0", "5", "10", "-1", "-1"}));
  EXPECT_EQ(read_all("1 2\x1a 3"), (Tokens{"1", "2"}));
  EXPECT_EQ(read_all("1 2\r\n\x1a"), (Tokens{"1", "2"}));
  EXPECT_EQ(read_all("1 abc 3"), (Tokens{"1", "bad:abc"}));
  EXPECT_EQ(read_all("1 2,3"), (Tokens{"1", "bad:2,3"}));
  EXPECT_EQ(read_all(std::string("4 \0 5", 5)), (Tokens{"4", std::string("bad:\0", 5)}));
}

// A token longer than any number is refused once its length passes MAX_TOKEN, cut to that
// length, and the input after it is never read: an endless token cannot hold the run.
TEST(ReadNumber, ATokenTooLongForANumberEndsTheReading) {
  for (size_t length : {MAX_TOKEN + 1, size_t{1} << 20}) {
    std::string text = "1 " + std::string(length, '7') + " 5 6 7";
    input_from_string(text);
    ProfileNumber value;
    EXPECT_EQ(read_number(value), TokenRead::NUMBER);
    EXPECT_EQ(read_number(value), TokenRead::NOT_A_NUMBER) << length;
    EXPECT_EQ(refused_token(), std::string(MAX_TOKEN, '7')) << length;
    EXPECT_EQ(read_number(value), TokenRead::END) << length;
  }
}

// Each token as "value@line", or "bad:token@line" for the one that is not a number.
std::string read_with_lines(std::string_view text) {
  input_from_string(text);
  std::string tokens;
  for (;;) {
    ProfileNumber number;
    TokenRead read = read_number(number);
    if (read == TokenRead::END) return tokens;
    if (!tokens.empty()) tokens += ' ';
    if (read == TokenRead::NOT_A_NUMBER) {
      return tokens + "bad:" + std::string(refused_token().substr(0, 8)) + "@" +
             std::to_string(refused_token_line());
    }
    char shown[64];
    std::snprintf(shown, sizeof shown, "%g@%llu", number.value,
                  static_cast<unsigned long long>(number.line));
    tokens += shown;
  }
}

TEST(ReadNumber, CommentsReadAsWhiteSpace) {
  struct Row {
    std::string text;
    const char* tokens;
  };
  const Row rows[] = {
      {"# a note\n1 2 3", "1@2 2@2 3@2"},
      {"5 10 -1# rim\n6", "5@1 10@1 -1@1 6@2"},
      {"5 10 -1 # rim", "5@1 10@1 -1@1"},
      {"1#0 2\n3", "1@1 3@2"},
      {"1.5e3#x", "1500@1"},
      {"12345678901234567890#x", "1.23457e+19@1"},
      {"abc#def 4", "bad:abc@1"},
      {"#\n#\n\n7", "7@4"},
      {"1 # x\x1a\n2", "1@1"},
      {"1 #\r\n2\r\n\r\n3", "1@1 2@2 3@4"},
      {"\r\r\n\v\f\n1", "1@3"},
      {"1 2\n\n\n x", "1@1 2@1 bad:x@4"},
  };
  for (const Row& row : rows) EXPECT_EQ(read_with_lines(row.text), row.tokens) << row.text;
}

// A block ends in the middle of anything: the line count must not lose or add a line feed there.
TEST(ReadNumber, LinesCountedAcrossBlockEdges) {
  constexpr size_t BLOCK = INPUT_BLOCK;
  const std::string long_comment = std::string("# ").append(3 * BLOCK, 'x');
  struct Row {
    std::string text;
    const char* tokens;
  };
  const Row rows[] = {
      // A line feed as the last byte of a block, and as the first of the next.
      {std::string(BLOCK - 1, ' ') + "\n1\nzz", "1@2 bad:zz@3"},
      {std::string(BLOCK, ' ') + "\n1", "1@2"},
      {std::string(1, '1') + std::string(BLOCK - 2, ' ') + "\r\n2", "1@1 2@2"},
      // A '#' as the last byte of a block; a comment that starts in one block and ends in another.
      {std::string(BLOCK - 1, ' ') + "# 5 6\n7", "7@2"},
      {std::string(BLOCK - 3, ' ') + "1#2" + std::string(10, '3') + "\n4", "1@1 4@2"},
      // Comments longer than a block, one after the other, CR LF and LF.
      {std::string("1 ").append(long_comment) + "\n2\n" + long_comment + "\r\n3", "1@1 2@2 3@4"},
      {long_comment, ""},
      // A number cut by the block's end, on a line of its own far down.
      {std::string(BLOCK - 2, '\n') + "1234\nzz", "1234@65535 bad:zz@65536"},
      // An endless token is refused with its line.
      {std::string(2, '\n') + std::string(BLOCK + 10, '7'), "bad:77777777@3"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_with_lines(row.text), row.tokens) << row.text.size();
  }
}

std::vector<std::string> shown_values() {
  std::vector<std::string> shown;
  ProfileNumber number;
  while (read_number(number) == TokenRead::NUMBER) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", number.value);
    shown.push_back(text);
  }
  return shown;
}

// Input comes in blocks, from standard input and from memory alike; a token that straddles two
// blocks must read as one, and one that ends a block with no blank after it too.
TEST(ReadNumber, TokensAcrossBlocks) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; text.size() < 300000; ++i) {
    std::string token = std::to_string(i % 1000) + "." + std::to_string(i % 7);
    text += token + (i % 3 ? " " : "\r\n");
    char shown[64];
    std::snprintf(shown, sizeof shown, "%g", std::stod(token));
    expected.push_back(shown);
  }
  std::string path = ::testing::TempDir() + "tokens_across_blocks";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  int saved = ::dup(STDIN_FILENO);
  ASSERT_TRUE(std::freopen(path.c_str(), "rb", stdin));
  input_from_stdin();
  std::vector<std::string> from_stdin = shown_values();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  std::remove(path.c_str());
  EXPECT_FALSE(input_failed());
  EXPECT_EQ(from_stdin, expected);

  input_from_string(text);
  EXPECT_EQ(shown_values(), expected);
  constexpr size_t BLOCK = 64 * 1024;             // the reader's
  for (size_t blanks : {BLOCK - 6, BLOCK - 4}) {  // the last token ends a block, or crosses one
    std::string last = std::string(blanks, ' ') + "1 1234";
    input_from_string(last);
    EXPECT_EQ(shown_values(), (std::vector<std::string>{"1", "1234"})) << blanks;
  }
  // A short block after a full one: the bytes past its end are the old block's, here digits
  // after a blank, and must not join the token that ends the input.
  std::string stale = "1 23" + std::string(BLOCK - 4, ' ') + "7";
  input_from_string(stale);
  EXPECT_EQ(shown_values(), (std::vector<std::string>{"1", "23", "7"}));
}

}  // namespace
