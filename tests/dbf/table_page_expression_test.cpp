// Expressions on tables whose code page is not the ANSI page: texts compared by their
// characters (Cyrillic, Central European), never through a page that turns them into "?".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_file.h"
#include "platform/code_page.h"

namespace dbf {
namespace {

using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

struct PageCase {
  const char* name;
  uint8_t languageDriver;
  int codePage;
  std::vector<std::string> names;  // UTF-8, one per record
  std::string wanted;              // UTF-8: equal to names[wantedRow] alone
  int wantedRow;
  std::string wantedOtherCase = "";  // UTF-8: `wanted` in other cases (matches ignoring case)
};

std::string Padded(const std::string& bytes, size_t width) {
  std::string s = bytes;
  s.resize(width, ' ');
  return s;
}

// A table of one C field NOM (width 20) in the case's code page.
std::string MakeTable(const TempDir& dir, const PageCase& c) {
  TableBytes t;
  t.languageDriver = c.languageDriver;
  t.fields = {{"NOM", 'C', 20}};
  for (const std::string& n : c.names)
    t.records.push_back(" " + Padded(platform::Utf8ToCodePage(n, c.codePage), 20));
  const std::string path = dir.File("t.dbf");
  WriteAll(path, t.Build());
  return path;
}

class TablePageExpression : public ::testing::TestWithParam<PageCase> {};

// The parser in the table's own page: the constant matches its row only, and the field's text
// is the table's bytes as they are (no "?").
TEST_P(TablePageExpression, ParserComparesByCharacters) {
  const PageCase& c = GetParam();
  TempDir dir;
  TDbfFile table(MakeTable(dir, c));
  table.SetMode(amReadOnly);
  table.OpenTable();
  ASSERT_EQ(table.UseCodePage(), c.codePage);
  for (bool raw : {false, true}) {
    TDbfParser parser(&table);
    parser.SetRawFieldText(raw);
    parser.SetTextCodePage(parser.TextCodePageOfTable());
    const std::string wanted = platform::Utf8ToCodePage(c.wanted, c.codePage);
    parser.SetExpression(raw ? "NOM = '" + Padded(wanted, 20) + "'" : "NOM = '" + wanted + "'");
    ASSERT_EQ(parser.ResultKind(), ekBoolean) << parser.LastCompileError();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int r = 1; r <= static_cast<int>(c.names.size()); ++r) {
      table.LoadRecord(r, record.data());
      EXPECT_EQ(parser.RecordPasses(record.data()), r - 1 == c.wantedRow)
          << c.name << " raw " << raw << " record " << r;
    }
    if (!raw && !c.wantedOtherCase.empty()) {
      // Ignoring case by the table page's letters (Ё and ё are no pair in the ANSI page).
      parser.SetExpression("NOM = '" + platform::Utf8ToCodePage(c.wantedOtherCase, c.codePage) +
                           "'");
      for (int r = 1; r <= static_cast<int>(c.names.size()); ++r) {
        table.LoadRecord(r, record.data());
        EXPECT_EQ(parser.RecordPasses(record.data()), r - 1 == c.wantedRow)
            << c.name << " other case, record " << r;
      }
    }
    TDbfParser field(&table);
    field.SetRawFieldText(false);
    field.SetTextCodePage(field.TextCodePageOfTable());
    field.SetExpression("UPPER(NOM)");
    table.LoadRecord(1, record.data());
    const TExprValue v = field.EvaluateValue(record.data());
    std::string upper = c.names[0];  // UPPER changes a to z only
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_EQ(platform::CodePageToUtf8(
                  std::string(reinterpret_cast<const char*>(v.data), static_cast<size_t>(v.length)),
                  c.codePage),
              upper);
  }
}

// Through the dataset: a filter given in the table's page finds the row; the ANSI form of a
// text the table's page cannot hold matches nothing (it never stands for another text).
TEST_P(TablePageExpression, DatasetFilterInTheTablePage) {
  const PageCase& c = GetParam();
  TempDir dir;
  TDbfDataset ds;
  ds.SetTableName(MakeTable(dir, c));
  ds.ReadOnly = true;
  ds.Open();
  ds.FilterInTableCodePage = true;
  ds.SetFilter("NOM = '" + platform::Utf8ToCodePage(c.wanted, c.codePage) + "'");
  ds.SetFiltered(true);
  std::vector<int> rows;
  for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(ds.PhysicalRecNo());
  EXPECT_EQ(rows, std::vector<int>{c.wantedRow + 1});

  ds.FilterInTableCodePage = false;
  // ANSI "Zebreæ": none of these pages holds the "æ"; without it, or with a "?" for it, the
  // text would be another row's.
  ds.SetFilter("NOM = 'Zebre\xE6'");
  rows.clear();
  for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(ds.PhysicalRecNo());
  EXPECT_TRUE(rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, TablePageExpression,
                         ::testing::Values(PageCase{"Cyrillic1251",
                                                    0xC9,
                                                    1251,
                                                    {"Ёжик Щукин", "Жжжж Щукин", "Zebre", "Zebre?"},
                                                    "Жжжж Щукин",
                                                    1,
                                                    "жжжж щукин"},
                                           PageCase{"CyrillicDos866",
                                                    0x26,
                                                    866,
                                                    {"Ёжик Щукин", "Жжжж Щукин", "Zebre", "Zebre?"},
                                                    "Ёжик Щукин",
                                                    0,
                                                    "ёжик щукин"},
                                           PageCase{
                                               "CentralEurope1250",
                                               0xC8,
                                               1250,
                                               {"Łódź Šťastný", "Lodz Stastny", "Zebre", "Zebre?"},
                                               "Łódź Šťastný",
                                               0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table in the system's OEM page (the exam table's 850): the ANSI filter of the program
// still finds its accented rows, as before.
TEST(TablePageExpressionOem, AnsiFilterOnAnOemTable) {
  TempDir dir;
  const PageCase c{"Oem850", 0x0E, 850, {"\xC3\xA9l\xC3\xA8ve", "eleve"}, "", 0};
  TDbfDataset ds;
  ds.SetTableName(MakeTable(dir, c));
  ds.ReadOnly = true;
  ds.Open();
  ds.SetFilter("NOM = '\xE9l\xE8ve'");  // "élève" in 1252
  ds.SetFiltered(true);
  std::vector<int> rows;
  for (ds.First(); !ds.Eof(); ds.Next()) rows.push_back(ds.PhysicalRecNo());
  EXPECT_EQ(rows, std::vector<int>{1});
}

// Locate on a field read untranslated, ignoring case: compared in the table's page.
TEST(TablePageExpressionLocate, UntranslatedFieldIgnoringCase) {
  TempDir dir;
  const PageCase c{"Locate1251", 0xC9, 1251, {"Жжжж Щукин", "Ёжик Щукин"}, "", 0};
  TDbfDataset ds;
  ds.SetTableName(MakeTable(dir, c));
  ds.ReadOnly = true;
  ds.Open();
  ds.FieldByName("NOM")->SetTransliterate(false);
  // Ё and ё (0xA8, 0xB8 in 1251) are no pair of cases in the ANSI page.
  ASSERT_TRUE(ds.Locate("NOM", {TVariant(platform::Utf8ToCodePage("ёжик щукин", 1251))},
                        loCaseInsensitive));
  EXPECT_EQ(ds.PhysicalRecNo(), 2);
}

}  // namespace
}  // namespace dbf
