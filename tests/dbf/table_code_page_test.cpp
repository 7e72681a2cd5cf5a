// The code page a table is read in, from its language driver byte, and its text through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/translate_text.h"
#include "dbf/table/dbf_file.h"

namespace dbf {
namespace {

using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

// Builds small tables with a chosen language driver byte and checks which code page TDbfFile reads
// them in. The parameterized test compares format, code pages and translation mode for each
// driver, while the last test carries real text through the translation and back.
struct PageCase {
  const char* name;
  uint8_t languageDriver;
  TableFormat format;
  int fileCodePage;
  int usedCodePage;
  TranslationMode mode;
};

class TableCodePage : public ::testing::TestWithParam<PageCase> {};

TEST_P(TableCodePage, FollowsTheLanguageDriver) {
  const PageCase& c = GetParam();
  TempDir dir;
  TableBytes t;
  t.languageDriver = c.languageDriver;
  t.fields = {{"NOM", 'C', 8}};
  // The first blank is the deletion flag; the 8 bytes after it fill NOM, with three blanks as
  // padding.
  t.records = {" \x82l\x8Ave   "};
  const std::string path = dir.File("t.dbf");
  WriteAll(path, t.Build());
  TDbfFile table(path);
  table.OpenTable();
  EXPECT_EQ(table.Format(), c.format);
  // The two pages differ when the driver byte has no entry: the file's page is then 0 and the used
  // page 1252.
  EXPECT_EQ(table.FileCodePage(), c.fileCodePage);
  EXPECT_EQ(table.UseCodePage(), c.usedCodePage);
  EXPECT_EQ(TranslationModeFor(table.UseCodePage()), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, TableCodePage,
    ::testing::Values(
        PageCase{"Ansi57", 0x57, tfDBase4, 1252, 1252, TranslationMode::kNone},
        PageCase{"Oem02", 0x02, tfDBase4, 850, 850, TranslationMode::kOem},
        PageCase{"FrenchOem0E", 0x0E, tfDBase4, 850, 850, TranslationMode::kOem},
        PageCase{"Dos437", 0x01, tfDBase4, 437, 437, TranslationMode::kOther},
        PageCase{"NoEntryReadsAsAnsi", 0x05, tfDBase4, 0, 1252, TranslationMode::kNone},
        PageCase{"ZeroIsDbaseIiiAndAnsi", 0x00, tfDBase3, 0, 1252, TranslationMode::kNone},
        PageCase{"NotInstalled", 0x68, tfDBase4, 895, 895, TranslationMode::kNotInstalled}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableCodePageText, OemTextReadsAsAnsiAndBack) {
  TempDir dir;
  TableBytes t;
  t.languageDriver = 0x02;
  t.fields = {{"NOM", 'C', 8}};
  t.records = {" \x82l\x8Ave   "};
  const std::string path = dir.File("t.dbf");
  WriteAll(path, t.Build());
  TDbfFile table(path);
  table.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  table.LoadRecord(1, record.data());
  // Eight characters and a terminator.
  char text[9] = {};
  table.ReadFieldValue(0, dkString, record.data(), text);
  // Translates in place. The five bytes expected show that the padding blanks were already dropped
  // by the field read.
  const int n = TranslateText(table.UseCodePage(), 1252, text, -1, text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "\xE9l\xE8ve");
  // Only n bytes are translated, so the check below relies on the zero that still follows them.
  TranslateText(1252, table.UseCodePage(), text, n, text);
  EXPECT_EQ(std::string(text), "\x82l\x8Ave");
}

}  // namespace
}  // namespace dbf
