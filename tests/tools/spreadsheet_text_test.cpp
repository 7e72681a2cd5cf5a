// The apostrophe that keeps a spreadsheet from taking a text for a formula or a value, and
// import taking it off again.
#include "tools/dbftool/spreadsheet_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks guarding and unguarding of cell texts as a pair: the table fixes the exact written form
// and reads it back, and a second test sends generated texts through both functions and expects
// them unchanged.
struct GuardCase {
  const char* name;
  std::string text;
  std::string written;
};

class Guard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guard, WritesTheTextSoThatTheSheetShowsItAndReadsItBack) {
  const GuardCase& c = GetParam();
  EXPECT_EQ(dbftool::GuardedCellText(c.text), c.written);
  EXPECT_EQ(dbftool::UnguardedCellText(c.written), c.text);
}

// "'=x" gains a second apostrophe, since reading would otherwise take off the one that belongs to
// the text. "'bonjour" gains none: what follows its apostrophe needs no guard, so reading must
// leave it alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, Guard,
    ::testing::Values(
        GuardCase{"Formula", "=1+1", "'=1+1"},
        GuardCase{"CommandFormula", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        GuardCase{"Plus", "+33 1 23", "'+33 1 23"}, GuardCase{"Minus", "-1", "'-1"},
        GuardCase{"At", "@SUM(1)", "'@SUM(1)"}, GuardCase{"Tab", "\tx", "'\tx"},
        GuardCase{"CarriageReturn", "\rx", "'\rx"}, GuardCase{"LeadingZeros", "0012", "'0012"},
        GuardCase{"DecimalComma", "1,5", "'1,5"}, GuardCase{"Date", "05/06/1977", "'05/06/1977"},
        GuardCase{"Logical", "Vrai", "'Vrai"}, GuardCase{"ApostropheBeforeAFormula", "'=x", "''=x"},
        GuardCase{"ApostropheBeforeApostrophe", "''0", "'''0"},
        GuardCase{"PlainText", "DUPONT", "DUPONT"},
        GuardCase{"AddressWithDigits", "12 rue de la Paix", "12 rue de la Paix"},
        GuardCase{"ApostropheInText", "D'ARTOIS", "D'ARTOIS"},
        GuardCase{"ApostropheBeforeText", "'bonjour", "'bonjour"},
        GuardCase{"ApostropheAlone", "'", "'"}, GuardCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every short text of the characters that matter comes back as it was.
TEST(Guard, EveryShortTextComesBack) {
  // Twelve characters, the base of the count below; adding one means changing each 12 there too.
  const std::string alphabet = "'=+-@\t\r0,/aV";
  std::string text;
  for (int n = 0; n < 12 * 12 * 12; ++n) {
    text.clear();
    // The base-12 digits of n pick the characters, lowest first: n = 12 gives digits 0 and 1, so
    // "'=", and n = 0 gives the empty text.
    for (int k = n; k > 0; k /= 12) text += alphabet[static_cast<size_t>(k % 12)];
    EXPECT_EQ(dbftool::UnguardedCellText(dbftool::GuardedCellText(text)), text);
  }
}

}  // namespace
