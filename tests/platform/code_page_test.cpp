// Code page conversion: the pages the tables use, round trips and the single-byte rules.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Checks conversion between code pages in two forms. The lossy form, ConvertCodePage and the UTF-8
// helpers, puts '?' where the target page lacks a character; the exact form lists those characters
// instead. Two tables of cases each feed one parameterized body, and plain tests cover full byte
// ranges, page lookup and refused pages. UTF-8 is passed as page 65001, like any other page. The
// tests share no state, so their order does not matter.
struct ConvertCase {
  // Becomes part of the test's name through the lambda of the instantiation, so it must be unique
  // in its table and hold only letters, digits or underscores.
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

// The same letter has a different number in each page: é is 0x82 in 850 and 0xE9 in 1252. Literals
// are split after some escapes because a hex escape takes every hex digit that follows, so the c
// of "cole" would join \x82. The control bytes need the constructor with a length, as their last
// byte is zero. Byte 0x81 has no character in 1252 and passes as U+0081, hence C2 81 in UTF-8.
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

// A character that does not convert still gives one byte, '?', so 256 bytes in must give 256 out.
// Byte 0 is among them: a conversion that stopped at a NUL would fail here.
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
    // A '?' marks a character 1252 lacks, which the way back cannot restore. The real '?', 0x3F,
    // is skipped along with them.
    if (ansi[b] != '?') {
      // The cast matters where char is signed: 0x82 would otherwise compare as -126 with 130.
      EXPECT_EQ(static_cast<uint8_t>(back[b]), b) << "byte " << b;
    }
  }
}

TEST(CodePageTest, InstalledPagesIncludeThoseOfTheFrenchTables) {
  EXPECT_TRUE(IsCodePageInstalled(850));
  EXPECT_TRUE(IsCodePageInstalled(437));
  EXPECT_TRUE(IsCodePageInstalled(1252));
  // Windows reads page 0 as its default ANSI page; here it is no page at all.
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
  // In 932 a character takes one or two bytes, so the rule that lengths are kept does not extend
  // to it.
  EXPECT_FALSE(IsSingleByteCodePage(932));
}

// One page is wrong at a time, so both the source and the target are checked. The text is plain
// ASCII, so a shortcut for ASCII must not skip the check.
TEST(CodePageTest, UnknownPageIsRefused) {
  EXPECT_THROW(ConvertCodePage("a", 12345, 1252), std::invalid_argument);
  EXPECT_THROW(ConvertCodePage("a", 1252, 12345), std::invalid_argument);
}

TEST(CodePageTest, Utf8HelpersRoundTrip) {
  EXPECT_EQ(CodePageToUtf8("\x82", 850), "\xC3\xA9");
  EXPECT_EQ(Utf8ToCodePage("\xC3\xA9", 850), "\x82");
  // The emoji is four bytes in UTF-8 and two units in UTF-16, yet it gives a single '?'.
  EXPECT_EQ(Utf8ToCodePage("\xF0\x9F\x98\x80", 1252), "?");
}

struct ExactCase {
  const char* name;
  std::string utf8;
  int page;
  std::string bytes;       // expected when every character converts
  // In UTF-32, so that an emoji is one element and not two surrogates. Characters stand in order
  // of first appearance, each once: "ŁŁaŁ" into 1252 gives just "Ł".
  std::u32string refused;  // expected characters the page cannot hold
};

class ExactConversionTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactConversionTest, ConvertsOrListsWhatThePageLacks) {
  const ExactCase& c = GetParam();
  const ExactConversion r = Utf8ToCodePageExact(c.utf8, c.page);
  EXPECT_EQ(r.unconvertible, c.refused);
  EXPECT_EQ(r.ok(), c.refused.empty());
  // When something is refused, the bytes are left unchecked, so such cases leave their expected
  // bytes empty.
  if (c.refused.empty()) {
    EXPECT_EQ(r.bytes, c.bytes);
  }
  // The UTF-16 form gives the same answer.
  const ExactConversion r16 = Utf16ToCodePageExact(CodePageToUtf16(c.utf8, 65001), c.page);
  EXPECT_EQ(r16.unconvertible, c.refused);
  if (c.refused.empty()) {
    EXPECT_EQ(r16.bytes, c.bytes);
  }
}

// The narrow literals must compile to UTF-8, since they are read as such. "Łódź" fits 1250 and
// 852, but 1252 has only ó and d of it, so Ł and ź are listed and no plain L or z replaces them. A
// malformed byte such as 0xFF is reported as U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Pages, ExactConversionTest,
    ::testing::Values(ExactCase{"CyrillicInto1251", "Привет", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2",
                                U""},
                      ExactCase{"CyrillicInto866", "Привет", 866, "\x8F\xE0\xA8\xA2\xA5\xE2", U""},
                      ExactCase{"PolishInto1250", "Łódź", 1250,
                                "\xA3\xF3"
                                "d\x9F",
                                U""},
                      ExactCase{"PolishInto852", "Łódź", 852,
                                "\x9D\xA2"
                                "d\xAB",
                                U""},
                      ExactCase{"FrenchInto850", "Zoé", 850, "Zo\x82", U""},
                      ExactCase{"AsciiEverywhere", "DURAND-2", 437, "DURAND-2", U""},
                      ExactCase{"EmptyText", "", 850, "", U""},
                      ExactCase{"PolishIntoAnsiHasNoBestFit", "Łódź", 1252, "", U"Łź"},
                      ExactCase{"CyrillicIntoOem", "Zoé Пётр", 850, "", U"Пётр"},
                      ExactCase{"EachCharacterListedOnce", "ŁŁaŁ", 1252, "", U"Ł"},
                      ExactCase{"EuroHasNoOemForm", "€", 850, "", U"€"},
                      ExactCase{"NotUtf8", "A\xFF", 1252, "", U"\uFFFD"},
                      ExactCase{"EmojiIntoAnsi", "\xF0\x9F\x98\x80", 1252, "", U"\U0001F600"},
                      ExactCase{"JapaneseIntoShiftJis", "日本", 932, "\x93\xFA\x96\x7B", U""},
                      ExactCase{"AccentIntoShiftJisHasNoFallback", "é", 932, "", U"é"},
                      ExactCase{"AnythingIntoUtf8", "Пётр é", 65001, "Пётр é", U""}),
    [](const auto& info) { return std::string(info.param.name); });

// "a" fits any of the pages used here, so only the page number can cause the throw.
TEST(CodePageTest, ExactConversionRefusesAPageThatIsNotInstalled) {
  EXPECT_THROW(Utf8ToCodePageExact("a", 12345), std::invalid_argument);
  EXPECT_THROW(Utf16ToCodePageExact(u"a", 0), std::invalid_argument);
}

TEST(CodePageTest, ALoneSurrogateIsNoCharacter) {
  const ExactConversion r = Utf16ToCodePageExact(std::u16string(u"a") + char16_t(0xD800), 1252);
  EXPECT_EQ(r.unconvertible, U"\uFFFD");
}

// Covers each longer UTF-8 length: Ł and ź take two bytes, € three and the emoji four.
TEST(CodePageTest, CharactersToUtf8NamesThemForAMessage) {
  EXPECT_EQ(CharactersToUtf8(U"Łź€\U0001F600"), "Łź€\xF0\x9F\x98\x80");
  EXPECT_EQ(CharactersToUtf8(U""), "");
}

}  // namespace
}  // namespace platform
