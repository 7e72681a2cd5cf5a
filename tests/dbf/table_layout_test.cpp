// Tables whose header disagrees with the file: the record size against the fields and the file
// length, a C field's decimals byte, a header size past the records, a record count above the
// file's, NUL dates. Each fixture is made here, byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/errors.h"
#include "dbf/table/dbf_file.h"

namespace dbf {
namespace {

using testing_support::ReadAll;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FieldText(TDbfFile& f, int32_t recno, int field) {
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  if (f.LoadRecord(recno, rec.data()) != f.RecordSize()) return "<short>";
  std::vector<char> text(static_cast<size_t>(f.FieldDefs().Item(field).Size()) + 1);
  f.ReadFieldValue(field, dkString, rec.data(), text.data());
  return std::string(1, static_cast<char>(rec[0])) + text.data();
}

// Records of the fields' size (12 bytes) under a header that says 11, the second one deleted:
// read at 12 bytes a record, every deletion flag in place, never written.
TableBytes StrideTable() {
  TableBytes t;
  t.fields = {{"CODE", 'C', 5}, {"NAME", 'C', 6}};
  t.recordSize = 11;
  t.records = {" A0001Pomme ", "*A0002Poire ", " A0003Prune "};
  return t;
}

TEST(TableLayout, RecordSizeOneShortIsReadAtTheFieldsStride) {
  TempDir dir;
  const std::string path = dir.File("stride.dbf");
  const std::vector<uint8_t> before = StrideTable().Build();
  WriteAll(path, before);
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenTable();
  EXPECT_EQ(f.RecordSize(), 12);
  EXPECT_EQ(f.CountRecords(), 3);
  EXPECT_EQ(FieldText(f, 1, 1), " Pomme");
  EXPECT_EQ(FieldText(f, 2, 1), "*Poire");
  EXPECT_EQ(FieldText(f, 3, 0), " A0003");
  EXPECT_TRUE(Contains(f.OpenNotice(),
                       "the header gives records of 11 bytes but the fields take "
                       "12 and the file holds whole records of 12"))
      << f.OpenNotice();
  EXPECT_FALSE(f.WriteRefusal().empty());
  std::vector<uint8_t> rec(12, ' ');
  EXPECT_THROW(f.AppendRecord(rec.data()), EDbfError);
  f.CloseTable();
  EXPECT_EQ(ReadAll(path), before);
}

// Where the file holds whole records of the header's size and not of the fields', the
// header's stride stays (with its last field cut, as before), and where it holds neither, the
// table is refused.
TEST(TableLayout, TheFileLengthDecidesTheStride) {
  TempDir dir;
  const std::string path = dir.File("s.dbf");
  TableBytes cut = StrideTable();
  for (std::string& r : cut.records) r.resize(11);
  WriteAll(path, cut.Build());
  {
    TDbfFile f(path);
    f.SetMode(amReadOnly);
    f.OpenTable();
    EXPECT_EQ(f.RecordSize(), 11);
    EXPECT_EQ(f.FindFieldDef("NAME")->Size(), 5);
  }
  TableBytes neither = StrideTable();
  neither.records.back().resize(7);
  WriteAll(path, neither.Build());
  {
    TDbfFile f(path);
    f.SetMode(amReadOnly);
    f.OpenTable();
    EXPECT_EQ(f.RecordSize(), 11);
  }
  // Whole records of the fields' size by length alone, but the second would not begin with a
  // deletion flag there: the header's stride stays.
  TableBytes flags = StrideTable();
  flags.records = {" A0001Pomm", " A0002Poir", "e"};
  flags.records[0].resize(11, ' ');
  flags.records[1].resize(11, ' ');
  flags.records[2] = "xy";
  WriteAll(path, flags.Build());
  {
    TDbfFile f(path);
    f.SetMode(amReadOnly);
    f.OpenTable();
    EXPECT_EQ(f.RecordSize(), 11);
    EXPECT_EQ(FieldText(f, 2, 0), " A0002");
  }
  TableBytes twoShort = StrideTable();
  twoShort.recordSize = 10;
  twoShort.records.back().resize(7);
  WriteAll(path, twoShort.Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  EXPECT_THROW(f.OpenTable(), EDbfError);
}

// A spreadsheet program's C field: width 8, decimals byte 2. As a high byte the fields would
// take 520 bytes more than the record; the plain widths fill it exactly.
TEST(TableLayout, DecimalsByteOfACFieldIsAHighByteOnlyWhenTheWidthsFit) {
  TempDir dir;
  const std::string path = dir.File("sheet.dbf");
  TableBytes t;
  t.fields = {{"NOM", 'C', 8 + 2 * 256}, {"QTE", 'N', 3}};
  t.recordSize = 1 + 8 + 3;
  t.records = {" Durand   12", " Martin    7"};
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  {
    TDbfFile f(path);
    f.SetMode(amSharedOpen);
    f.OpenTable();
    EXPECT_EQ(f.FindFieldDef("NOM")->Size(), 8);
    EXPECT_EQ(f.FindFieldDef("QTE")->Offset(), 9);
    EXPECT_EQ(FieldText(f, 2, 0), " Martin");
    EXPECT_TRUE(f.WriteRefusal().empty());
  }
  EXPECT_EQ(ReadAll(path), before);
  // The high byte where the widths fit with it: a C field of 264 bytes.
  TableBytes wide;
  wide.fields = {{"TEXTE", 'C', 264}};
  wide.records = {" " + std::string(264, 'x')};
  WriteAll(path, wide.Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  EXPECT_EQ(f.FindFieldDef("TEXTE")->Size(), 264);
}

struct HeaderCase {
  const char* name;
  int headerSize;       // -1: computed
  int64_t recordCount;  // -1: computed
  std::string tail;     // bytes after the records (before the end-of-file byte)
  int32_t rows;         // records read
  const char* notice;   // part of the notice ("" for none)
  bool endByte = true;  // the end-of-file byte closes the file
};

class HeaderAgainstLength : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderAgainstLength, IsReportedNeverSilentlyCut) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("h.dbf");
  TableBytes t;
  t.fields = {{"NOM", 'C', 6}};
  t.records = {" Pomme ", " Poire "};
  t.headerSize = c.headerSize;
  t.recordCount = c.recordCount;
  t.endOfFile = false;
  std::vector<uint8_t> bytes = t.Build();
  bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
  if (c.endByte) bytes.push_back(0x1A);
  WriteAll(path, bytes);
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  EXPECT_EQ(f.CountRecords(), c.rows);
  if (*c.notice == 0) {
    EXPECT_EQ(f.OpenNotice(), "");
  } else {
    EXPECT_TRUE(Contains(f.OpenNotice(), c.notice)) << f.OpenNotice();
  }
  if (c.rows == 2) {
    EXPECT_EQ(FieldText(f, 2, 0), " Poire");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderAgainstLength,
    ::testing::Values(
        HeaderCase{"Sound", -1, -1, "", 2, ""},
        HeaderCase{"HeaderSizePastTheFile", 0xFFFF, -1, "", 2,
                   "the header size 65535 is past the end of its descriptors and the file holds "
                   "whole records after 65 bytes"},
        HeaderCase{"HeaderSizePastTheFileAndNoRecords", 0xFFFF, -1, "abc", 0,
                   "the header size 65535 lies past the end of the file (83 bytes): no record "
                   "can be read."},
        HeaderCase{"HeaderSizePastTheDescriptors", 0x50, -1, "", 2,
                   "the header size 80 is past the end of its descriptors and the file holds "
                   "whole records after 65 bytes"},
        HeaderCase{"PartRecordAtTheEnd", -1, -1, "abc", 2,
                   "the 4 bytes after record 2 are no whole record of 7 bytes"},
        HeaderCase{"StrayByteThatIsNoEndOfFileByte", -1, -1, "x", 2,
                   "the 1 bytes after record 2 are no whole record of 7 bytes", false},
        HeaderCase{"CountAboveTheFile", -1, 5, "", 2,
                   "the header counts 5 records but the file holds 2."},
        HeaderCase{"CountBelowTheFileIsTheNormalRepair", -1, 1, "", 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Letters a format gives no meaning of its own ----

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A dBase III table (language driver 0) with Y and T fields: read in the forms other readers
// give them (currency of 8 bytes, date-time of two 32-bit words), never written.
TEST(FormatRules, DbaseIiiTableReadsYAndTInTheirBorrowedForms) {
  TempDir dir;
  const std::string path = dir.File("yt.dbf");
  TableBytes t;
  t.languageDriver = 0;
  t.fields = {{"PRIX", 'Y', 8}, {"QUAND", 'T', 8}, {"STAMP", 'T', 14}};
  const int32_t julian = 2460448;  // 17 May 2024
  const int32_t ms = (13 * 3600 + 45 * 60 + 30) * 1000;
  t.records = {" " + Le32(123456) + Le32(0) + Le32(julian) + Le32(ms) + "20240517134530"};
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenTable();
  EXPECT_EQ(f.Format(), tfDBase3);
  EXPECT_TRUE(f.Rules().borrowedForms);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  ASSERT_EQ(f.LoadRecord(1, rec.data()), f.RecordSize());
  EXPECT_EQ(f.FindFieldDef("PRIX")->FieldType(), dkCurrency);
  double money = 0;
  ASSERT_TRUE(f.ReadFieldValue(0, dkCurrency, rec.data(), &money));
  EXPECT_DOUBLE_EQ(money, 12.3456);
  double when = 0, stamp = 0;
  ASSERT_TRUE(f.ReadFieldValue(1, dkDateTime, rec.data(), &when));
  ASSERT_TRUE(f.ReadFieldValue(2, dkDateTime, rec.data(), &stamp));  // text: the letter's own
  EXPECT_DOUBLE_EQ(when, stamp);
  EXPECT_TRUE(Contains(f.WriteRefusal(), "\"PRIX\" (type Y)")) << f.WriteRefusal();
  f.CloseTable();
  EXPECT_EQ(ReadAll(path), before);
}

// In a dBase IV table B and T keep the meanings that format gives them (a binary memo, a
// date-time as text).
TEST(FormatRules, DbaseIvKeepsItsOwnBAndT) {
  TempDir dir;
  const std::string path = dir.File("bt.dbf");
  TableBytes t;
  t.fields = {{"QUAND", 'T', 14}, {"IMAGE", 'B', 10}};
  t.records = {" 20240517134530          "};
  WriteAll(path, t.Build());
  WriteAll(dir.File("bt.dbt"), std::vector<uint8_t>(512, 0));
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  EXPECT_FALSE(f.Rules().borrowedForms);
  EXPECT_TRUE(f.FindFieldDef("IMAGE")->IsMemoLike());
  EXPECT_FALSE(f.FindFieldDef("QUAND")->IsFoxProForm());
  EXPECT_TRUE(f.WriteRefusal().empty()) << f.WriteRefusal();
}

// A letter no rule of the format reads is refused with the field and its type named.
TEST(FormatRules, AFieldThatCannotBeReadIsNamedWithItsType) {
  TempDir dir;
  const std::string path = dir.File("q.dbf");
  TableBytes t;
  t.languageDriver = 0;
  t.fields = {{"NOM", 'C', 4}, {"BLOB", 'Q', 6}};
  t.records = {" abcd123456"};
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  try {
    f.OpenTable();
    FAIL() << "opened";
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid DBF file. Its field \"BLOB\" has type Q, which this program cannot read "
                 "in a dBase III table.");
  }
}

}  // namespace
}  // namespace dbf
