// TFormatRules: the format a version byte and a language driver byte name, and its rules.
#include "dbf/base/format_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace dbf {
namespace {

// Feeds pairs of version byte and language driver byte through TFormatRules::Recognise and
// compares the rules it fills in with the expected row. Each row becomes one parameterised test,
// and the row's name becomes the end of the test's name. The last test goes the other way: it
// starts from a format and checks what TFormatRules::Of gives.
struct RulesCase {
  const char* name;
  uint8_t version;
  uint8_t languageDriver;
  bool known;
  TableFormat format;
  int descriptorSize;
  bool foxProForms;
  bool borrowedForms;
  const char* memoExtension;
  int headerTrailer;
};

class FormatRulesRecognise : public ::testing::TestWithParam<RulesCase> {};

TEST_P(FormatRulesRecognise, NamesTheFormatAndItsRules) {
  const RulesCase& c = GetParam();
  TFormatRules r;
  ASSERT_EQ(TFormatRules::Recognise(c.version, c.languageDriver, r), c.known);
  // For a refused pair the return value is the whole result, so the other values in such a row are
  // fillers.
  if (!c.known) return;
  EXPECT_EQ(r.format, c.format);
  EXPECT_EQ(r.descriptorSize, c.descriptorSize);
  EXPECT_EQ(r.foxProForms, c.foxProForms);
  EXPECT_EQ(r.borrowedForms, c.borrowedForms);
  EXPECT_EQ(std::string(r.MemoExtension()), c.memoExtension);
  EXPECT_EQ(r.headerTrailer, c.headerTrailer);
}

// The driver byte matters as much as the version: 0x8B with driver 0x0E is tfDBase4, but with
// driver 0 it is tfDBase3 with borrowed forms.
INSTANTIATE_TEST_SUITE_P(
    Versions, FormatRulesRecognise,
    ::testing::Values(
        RulesCase{"DbaseIv", 0x03, 0x57, true, tfDBase4, 32, false, false, ".dbt", 0},
        RulesCase{"DbaseIvMemo", 0x8B, 0x0E, true, tfDBase4, 32, false, false, ".dbt", 0},
        RulesCase{"DbaseIvByteWithoutDriver", 0x8B, 0, true, tfDBase3, 32, false, true, ".dbt", 0},
        RulesCase{"DbaseIii", 0x83, 0, true, tfDBase3, 32, false, true, ".dbt", 0},
        RulesCase{"VisualFoxPro", 0x30, 0x03, true, tfFoxPro, 32, true, false, ".fpt", 263},
        RulesCase{"FoxPro2Memo", 0xF5, 0x03, true, tfFoxPro, 32, true, false, ".fpt", 0},
        RulesCase{"FoxBaseMemo", 0xFB, 0, true, tfFoxPro, 32, true, false, ".fpt", 0},
        RulesCase{"Dbase7", 0x04, 0, true, tfDBase7, 48, false, false, ".dbt", 0},
        RulesCase{"Unknown", 0x00, 0x57, false, tfDBase4, 0, false, false, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// These bits agree with the memo rows above: 0x8B & 0x88 is 0x88, and 0xF5 & 0xF0 is 0xF0.
TEST(FormatRules, NewTablesGetTheirFormatsMemoBits) {
  EXPECT_EQ(TFormatRules::Of(tfDBase3).memoVersionBits, 0x80);
  EXPECT_EQ(TFormatRules::Of(tfDBase4).memoVersionBits, 0x88);
  EXPECT_EQ(TFormatRules::Of(tfFoxPro).memoVersionBits, 0xF0);
  EXPECT_TRUE(TFormatRules::Of(tfFoxPro).foreignIndexFlag);
  EXPECT_FALSE(TFormatRules::Of(tfDBase4).foreignIndexFlag);
}

}  // namespace
}  // namespace dbf
