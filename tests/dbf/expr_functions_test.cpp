// The table expression functions: STR, DTOS, SUBSTR, UPPER/LOWER and their long names.
#include "dbf/expr/expr_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expr_test_parser.h"

namespace dbf {
namespace {

// Arguments of one STR call on a float; -1 stands for a width or a number of decimals that was not
// given.
struct StrFloatCase {
  double value;
  int width;
  int decimals;
  const char* text;
};

// Halves round away from zero: 172.5 gives 173 and -2.5 gives -3. Short texts are padded on the
// left, long ones lose their right end, so 12345.678 in five places is 12345. A value rounded to
// zero loses its minus sign.
TEST(Str, Floats) {
  const StrFloatCase cases[] = {
      {172.5, 5, 1, "172.5"},
      {1.5, 5, 1, "  1.5"},
      {12345.678, 5, 1, "12345"},
      {172.5, -1, -1, "173"},
      {0.125, 6, 2, "  0.13"},
      {-2.5, 6, 0, "    -3"},
      {0.0, 4, 1, " 0.0"},
      {-0.01, 6, 1, "   0.0"},
      {99.96, 5, 1, "100.0"},
      {1e20, -1, -1, "1.0000000000000000"},  // exponent form, cut to 18 characters
      {123456789012.0, -1, 2, "123456789012.00"},
      {0.5, 0, 0, ""},
  };
  for (const StrFloatCase& c : cases) {
    EXPECT_EQ(FormatStrFloat(c.value, c.width, c.decimals), c.text)
        << c.value << " " << c.width << " " << c.decimals;
  }
}

struct StrIntCase {
  int32_t value;
  int width;
  int decimals;
  const char* text;
};

// Integers are padded with zeros and, unlike floats, keep their last digits: 12345 in three places
// is 345. The sign takes the first place, so -123 becomes -23.
TEST(Str, Integers) {
  const StrIntCase cases[] = {
      {5, 3, -1, "005"},     {-5, 3, -1, "-05"}, {-5, -1, -1, "-5"},
      {12345, 3, -1, "345"}, {7, 2, 2, "07.00"}, {-123, 3, -1, "-23"},
      {5, 0, -1, ""},        {-5, 1, -1, "-"},   {INT32_MIN, -1, -1, "-2147483648"},
      {42, -1, -1, "42"},
  };
  for (const StrIntCase& c : cases) {
    EXPECT_EQ(FormatStrInteger(c.value, c.width, c.decimals), c.text)
        << c.value << " " << c.width << " " << c.decimals;
  }
}

// Day 0 is 30 December 1899 and the fraction, the time of day, is ignored. A number beyond the
// calendar gives zeros.
TEST(Dtos, Dates) {
  EXPECT_EQ(FormatDtos(0), "18991230");
  EXPECT_EQ(FormatDtos(45000.75), "20230315");
  EXPECT_EQ(FormatDtos(2), "19000101");
  EXPECT_EQ(FormatDtos(36526), "20000101");
  EXPECT_EQ(FormatDtos(1e300), "00000000");
}

// A null value means that only the length of the result is checked.
struct TextCase {
  const char* text;
  const char* value;
};

// SUBSTR returns nothing when the range passes the end: 4 to 6 of five characters is empty, 3 to 5
// is CDE. UPPER and LOWER change plain ASCII letters and leave accented ones.
TEST(TextFunctions, Evaluate) {
  const TextCase cases[] = {
      {"SUBSTR('ABCDE', 2, 3)", "BCD"},
      {"SUBSTR('ABCDE', 4, 3)", ""},
      {"SUBSTR('ABCDE', 3, 3)", "CDE"},
      {"SUBSTR('ABCDE', 0, 2)", ""},
      {"SUBSTR('ABCDE', 2, $FFFFFFFF)", ""},
      {"SUBSTR('ABCDE', 2147483647, 2147483647)", ""},
      {"UPPER('\xE9lan')", "\xE9LAN"},
      {"UPPERCASE('abC')", "ABC"},
      {"LOWER('ABc\xC9')", "abc\xC9"},
      {"LOWERCASE('X')", "x"},
      {"upper s", "AB"},
      {"STR(172.5, 5, 1)", "172.5"},
      {"STR(n, 3)", "004"},
      {"STR($FFFFFFFB, 3)", "-05"},
      {"STR(a + 0.5, 4, 2)", "1.50"},
      {"DTOS(d)", "18991230"},
      {"STR(n, 100000000)", nullptr},  // width capped: no giant allocation
  };
  for (const TextCase& c : cases) {
    TestExprParser parser;
    ASSERT_TRUE(parser.Compile(c.text)) << c.text << ": " << parser.LastCompileError();
    ASSERT_EQ(parser.ResultKind(), ekString) << c.text;
    if (c.value != nullptr) {
      EXPECT_EQ(parser.TextResult(), c.value) << c.text;
    } else {
      EXPECT_EQ(parser.TextResult().size(), 255u) << c.text;
    }
  }
}

}  // namespace
}  // namespace dbf
