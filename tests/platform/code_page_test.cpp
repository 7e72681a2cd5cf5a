// Code page conversion: the pages the tables use, round trips and the single-byte rules.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

struct ConvertCase {
  const char* name;
  std::string bytes;
  int from;
  int to;
  std::string expected;
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, Converts) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(ConvertCodePage(c.bytes, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ConvertTest,
    ::testing::Values(ConvertCase{"EAcuteOemToAnsi", "\x82", 850, 1252, "\xE9"},
                      ConvertCase{"EAcuteAnsiToOem", "\xE9", 1252, 850, "\x82"},
                      ConvertCase{"FrenchWordOemToAnsi",
                                  "El\x8Ave \x85 l'\x82"
                                  "cole",
                                  850, 1252,
                                  "El\xE8ve \xE0 l'\xE9"
                                  "cole"},
                      ConvertCase{"ControlBytesStayAscii", std::string("\x1A\x1C\x7F\x00", 4), 850,
                                  1252, std::string("\x1A\x1C\x7F\x00", 4)},
                      ConvertCase{"BoxDrawingHasNoAnsiForm", "\xC9", 850, 1252, "?"},
                      ConvertCase{"UndefinedAnsiByteKeepsItsNumber", "\x81", 1252, 65001,
                                  "\xC2\x81"},
                      ConvertCase{"AnsiToUtf8", "\xE9t\xE9", 1252, 65001, "\xC3\xA9t\xC3\xA9"},
                      ConvertCase{"Utf8ToOem", "\xC3\xA9t\xC3\xA9", 65001, 850, "\x82t\x82"},
                      ConvertCase{"EuroSignHasNoOemForm", "\x80", 1252, 437, "?"},
                      ConvertCase{"CyrillicOemToWindows", "\x80", 866, 1251, "\xC0"},
                      ConvertCase{"ShiftJisToAnsi", "\x82\xA0", 932, 1252, "?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePageTest, SingleBytePagesKeepTheLengthForEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int from : {437, 850, 852, 1250, 1252, 10000}) {
    for (int to : {437, 850, 1252}) {
      EXPECT_EQ(ConvertCodePage(all, from, to).size(), 256u) << from << " -> " << to;
    }
  }
}

TEST(CodePageTest, AnsiAndOemRoundTripEveryByteBothHave) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string ansi = ConvertCodePage(all, 850, 1252);
  const std::string back = ConvertCodePage(ansi, 1252, 850);
  for (int b = 0; b < 256; ++b) {
    if (ansi[b] != '?') {
      EXPECT_EQ(static_cast<uint8_t>(back[b]), b) << "byte " << b;
    }
  }
}

TEST(CodePageTest, InstalledPagesIncludeThoseOfTheFrenchTables) {
  EXPECT_TRUE(IsCodePageInstalled(850));
  EXPECT_TRUE(IsCodePageInstalled(437));
  EXPECT_TRUE(IsCodePageInstalled(1252));
  EXPECT_FALSE(IsCodePageInstalled(0));
  EXPECT_FALSE(IsCodePageInstalled(-1));
  EXPECT_FALSE(IsCodePageInstalled(12345));
  bool has850 = false;
  for (const auto& text : InstalledCodePageTexts()) has850 = has850 || text == "850";
  EXPECT_TRUE(has850);
}

TEST(CodePageTest, SystemPagesAreThoseOfFrenchWindows) {
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(OemCodePage(), 850);
  EXPECT_TRUE(IsSingleByteCodePage(850));
  EXPECT_FALSE(IsSingleByteCodePage(932));
}

TEST(CodePageTest, UnknownPageIsRefused) {
  EXPECT_THROW(ConvertCodePage("a", 12345, 1252), std::invalid_argument);
  EXPECT_THROW(ConvertCodePage("a", 1252, 12345), std::invalid_argument);
}

TEST(CodePageTest, Utf8HelpersRoundTrip) {
  EXPECT_EQ(CodePageToUtf8("\x82", 850), "\xC3\xA9");
  EXPECT_EQ(Utf8ToCodePage("\xC3\xA9", 850), "\x82");
  EXPECT_EQ(Utf8ToCodePage("\xF0\x9F\x98\x80", 1252), "?");
}

}  // namespace
}  // namespace platform
