// Locale-aware comparison and the supported locales.
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace platform {
namespace {

// Checks the comparison of byte strings by locale, and the lookups and lower-casing that go with
// it. Letters weigh first, then accents, then case; ignoring case drops the last level and primary
// strength drops the last two. An unknown locale or code page makes a comparison return 0, so 0
// alone does not prove that two texts are equal. Results pass through this function where a table
// expects exactly -1, 0 or 1; elsewhere only their sign is tested.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct CompareCase {
  const char* name;
  uint32_t lcid;
  std::string a;
  std::string b;
  // Applies to both a and b; é is 0xE9 under 1252 but 0x82 under 850.
  int codePage;
  bool ignoreCase;
  int expected;
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, Compares) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(Sign(CompareLocale(c.lcid, c.a, c.b, c.codePage, c.ignoreCase)), c.expected);
}

// The punctuation cases pick texts whose order would turn round if the mark were ignored:
// "D'ARTOIS" sorts before "DAA", but "DARTOIS" sorts after it. "CÔTE" precedes "COTF" because E
// against F decides before any accent. "COTÉ" and "CÔTE" have the same letters: read from the
// start, the O differs first and "COTÉ" is less; read from the end, as in 0xC0C, the final É
// decides and it is greater.
INSTANTIATE_TEST_SUITE_P(
    Locales, CompareTest,
    ::testing::Values(
        CompareCase{"Equal", 0x40C, "DUPONT", "DUPONT", 1252, false, 0},
        CompareCase{"Less", 0x40C, "DUPONT", "DURAND", 1252, false, -1},
        CompareCase{"AccentSortsWithItsLetter", 0x40C, "\xE9t\xE9", "f", 1252, false, -1},
        CompareCase{"AccentAfterPlainLetter", 0x40C, "e", "\xE9", 1252, false, -1},
        CompareCase{"CaseCountsByDefault", 0x40C, "abc", "ABC", 1252, false, -1},
        CompareCase{"CaseIgnored", 0x40C, "abc", "ABC", 1252, true, 0},
        CompareCase{"AccentCountsWhenCaseIgnored", 0x40C, "e", "\xC9", 1252, true, -1},
        CompareCase{"PrefixIsLess", 0x40C, "DUP", "DUPONT", 1252, false, -1},
        CompareCase{"TrailingBlanksCount", 0x40C, "AB ", "AB", 1252, false, 1},
        CompareCase{"OemTextOfTheTable", 0x40C, "\x82", "f", 850, false, -1},
        CompareCase{"UnsupportedLocaleCountsEqual", 0x10000, "a", "b", 1252, false, 0},
        CompareCase{"UnknownCodePageCountsEqual", 0x40C, "a", "b", 12345, false, 0},
        // One order on every system: a hyphen, an apostrophe and a blank weigh as characters
        // that sort before the letters, never ignored as a word sort would.
        CompareCase{"HyphenSortsBeforeLetters", 0x40C, "VERGNE-LAURAGUAIS", "VERGNEA", 1252, false,
                    -1},
        CompareCase{"ApostropheSortsBeforeLetters", 0x40C, "D'ARTOIS", "DAA", 1252, false, -1},
        CompareCase{"ApostropheIsNotIgnored", 0x40C, "D'ARTOIS", "DARTOIS", 1252, false, -1},
        CompareCase{"BlankSortsBeforeLetters", 0x40C, "LE GOFF", "LEGA", 1252, false, -1},
        CompareCase{"HyphenCountsWhenCaseIgnored", 0x40C, "le-noir", "LENOIR", 1252, true, -1},
        CompareCase{"AccentWeighsAfterTheLetters", 0x40C, "C\xD4TE", "COTF", 1252, false, -1},
        CompareCase{"FrenchAccentsFromTheStart", 0x40C, "COT\xC9", "C\xD4TE", 1252, false, -1},
        CompareCase{"CanadianAccentsFromTheEnd", 0xC0C, "COT\xC9", "C\xD4TE", 1252, false, 1},
        CompareCase{"LigatureSortsAsItsLetters", 0x40C,
                    "\xC6"
                    "BERHARD",
                    "AF", 1252, false, -1},
        CompareCase{"CedillaWithItsLetter", 0x40C,
                    "\xC7"
                    "A",
                    "CB", 1252, false, -1},
        CompareCase{"OemNamesOrderAsAnsi", 0x40C, "VERGNE-LAURAGUAIS", "VERGNEA", 850, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollationTest, SupportedLocalesCoverTheLanguageDrivers) {
  const auto lcids = SupportedLcids();
  for (uint32_t lcid : {0x409u, 0x809u, 0x40Cu, 0x407u, 0x419u, 0x411u, 0x40Au, 0xC0Cu}) {
    // The list and IsLcidSupported must agree on each of these locales.
    EXPECT_NE(std::find(lcids.begin(), lcids.end(), lcid), lcids.end()) << std::hex << lcid;
    EXPECT_TRUE(IsLcidSupported(lcid));
  }
  EXPECT_FALSE(IsLcidSupported(0x10000));
  EXPECT_FALSE(IsLcidSupported(0));
  EXPECT_FALSE(IsLcidSupported(0x0A03));
  // Ascending order is required of the list, though this check would let equal neighbours pass.
  EXPECT_TRUE(std::is_sorted(lcids.begin(), lcids.end()));
}

TEST(CollationTest, LocaleAnsiCodePages) {
  EXPECT_EQ(LocaleAnsiCodePage(0x40C), 1252);
  EXPECT_EQ(LocaleAnsiCodePage(0x419), 1251);
  EXPECT_EQ(LocaleAnsiCodePage(0x411), 932);
  EXPECT_EQ(LocaleAnsiCodePage(0x405), 1250);
  // An unsupported locale gives page 0 and, below, a null name, so a caller must test for these
  // before using either.
  EXPECT_EQ(LocaleAnsiCodePage(0x10000), 0);
  EXPECT_STREQ(LocaleNameOfLcid(0x40C), "fr_FR");
  EXPECT_EQ(LocaleNameOfLcid(0x10000), nullptr);
  EXPECT_EQ(UserDefaultLcid(), 0x40Cu);
}

// "du" and "DÛ" differ in case and accent alone, so they are equal here. An apostrophe still
// weighs at this level: were it skipped, "D'ARTOIS" would come after "DAA".
TEST(CollationTest, PrimaryStrengthCountsTheBaseLettersOnly) {
  EXPECT_EQ(CompareLocalePrimary(0x40C, "du", "D\xDB", 1252), 0);
  EXPECT_LT(CompareLocalePrimary(0x40C, "DU", "DV", 1252), 0);
  EXPECT_EQ(CompareLocalePrimary(0x40C, "\xC9TIENNE", "etienne", 1252), 0);
  EXPECT_LT(CompareLocalePrimary(0x40C, "D'ARTOIS", "DAA", 1252), 0);
  EXPECT_EQ(CompareLocalePrimary(0x10000, "a", "b", 1252), 0);
}

// The text is changed in place and the result tells whether that was done. The mapping depends on
// the page: É to é is 0xC9 to 0xE9 in 1252 but 0x90 to 0x82 in 850, so no fixed offset serves
// both.
TEST(CollationTest, LowerCaseOfSingleBytePages) {
  std::string text =
      "\xC9TIENNE \xC7"
      "A";
  EXPECT_TRUE(LowerCaseSingleByte(text, 1252));
  EXPECT_EQ(text,
            "\xE9tienne \xE7"
            "a");
  std::string oem = "\x90";  // E acute in code page 850
  EXPECT_TRUE(LowerCaseSingleByte(oem, 850));
  EXPECT_EQ(oem, "\x82");
  std::string cyrillic = "\xC0\xDF";  // A and YA in code page 1251
  EXPECT_TRUE(LowerCaseSingleByte(cyrillic, 1251));
  EXPECT_EQ(cyrillic, "\xE0\xFF");
  // A multi-byte page is refused even for plain ASCII letters, and the text must stay as it was.
  std::string multi = "ABC";
  EXPECT_FALSE(LowerCaseSingleByte(multi, 932));
  EXPECT_EQ(multi, "ABC");
}

}  // namespace
}  // namespace platform
