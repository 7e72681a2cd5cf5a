// Tables written by other programs: FoxPro field forms, file names in any case, a record one
// byte short of its fields, a missing memo file, another code page, two-digit years.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/foxpro_bytes.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"
#include "dbf/base/file_names.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/record/field_value.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"

namespace dbf {
namespace {

using testing_support::FoxProMemoFile;
using testing_support::kJulianOfDayZero;
using testing_support::kVfpDay;
using testing_support::kVfpMs;
using testing_support::Le32;
using testing_support::Le64;
using testing_support::LeDouble;
using testing_support::ReadAll;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::VisualFoxProTable;
using testing_support::WriteAll;

// Fixture with a Visual FoxPro table and its memo file on disk, opened read-only. A test calls
// Load to copy one record into the shared buffer `record`, then Read or Text to decode its fields,
// so a value read always belongs to the record loaded last.
class VisualFoxPro : public ::testing::Test {
 protected:
  // Both files are written before OpenTable, which looks for the memo file beside the table. The
  // record buffer is sized last because the record size is known only once the table is open.
  void SetUp() override {
    WriteAll(path, VisualFoxProTable().Build());
    WriteAll(dir.File("vfp.fpt"), FoxProMemoFile(64, {"Premier memo"}));
    table.SetMode(amReadOnly);
    table.OpenTable();
    record.resize(static_cast<size_t>(table.RecordSize()));
  }
  // ASSERT_EQ needs a function that returns void, and on failure it leaves only Load, not the test
  // that called it. The test then goes on with whatever the buffer holds.
  void Load(int n) { ASSERT_EQ(table.LoadRecord(n, record.data()), table.RecordSize()); }
  int Field(const char* name) { return table.FieldIndex(name); }
  // `value` is handed over as a bare address, so T has to fit `kind`: int32_t for dkInteger and
  // dkDate, int16_t for dkSmallInt, double for dkFloat, dkCurrency and dkDateTime. The result is
  // false when the field is empty or null.
  template <typename T>
  bool Read(const char* name, DataKind kind, T& value) {
    return table.ReadFieldValue(Field(name), kind, record.data(), &value);
  }
  // The buffer is one byte longer than the field and starts full of 'x', so the zero that ends the
  // text has to come from ReadFieldValue: a full NICK of ten bytes needs the eleventh. A null
  // field gives "<null>", which differs from an empty text.
  std::string Text(const char* name) {
    std::vector<char> buf(static_cast<size_t>(table.FindFieldDef(name)->Size()) + 1, 'x');
    if (!table.ReadFieldValue(Field(name), dkString, record.data(), buf.data())) return "<null>";
    return std::string(buf.data());
  }

  TempDir dir;
  // Members are initialised in the order of declaration: `path` needs `dir`, and `table` needs
  // `path`. Destruction runs the other way, so the table goes before its directory.
  std::string path = dir.File("vfp.dbf");
  TDbfFile table{path};
  std::vector<uint8_t> record;
};

TEST_F(VisualFoxPro, OpensWithItsFieldsInTheirWidths) {
  EXPECT_EQ(table.Format(), tfFoxPro);
  EXPECT_EQ(table.FieldDefs().Count(), 12);
  struct Expected {
    const char* name;
    DataKind kind;
    int size;
  };
  // The sizes are widths in the record. NOTE and PIC take four bytes because they hold a binary
  // block number, where the older memo fields further down hold ten characters.
  for (const Expected& e : {Expected{"COUNT", dkInteger, 4}, Expected{"PRICE", dkCurrency, 8},
                            Expected{"WHEN", dkDateTime, 8}, Expected{"RATIO", dkFloat, 8},
                            Expected{"NOTE", dkMemo, 4}, Expected{"PIC", dkOle, 4},
                            Expected{"NICK", dkString, 10}, Expected{"_NULLFLAGS", dkString, 1}}) {
    const TDbfFieldDef* f = table.FindFieldDef(e.name);
    ASSERT_NE(f, nullptr) << e.name;
    EXPECT_EQ(f->FieldType(), e.kind) << e.name;
    EXPECT_EQ(f->Size(), e.size) << e.name;
  }
  EXPECT_TRUE(table.FindFieldDef("_NULLFLAGS")->IsSystemField());
  EXPECT_FALSE(table.FindFieldDef("NICK")->IsSystemField());
  EXPECT_TRUE(table.FindFieldDef("NOTE")->IsMemoLike());
  EXPECT_FALSE(table.FindFieldDef("RATIO")->IsMemoLike());
  ASSERT_NE(table.MemoFile(), nullptr);
  EXPECT_EQ(table.MemoFile()->BlockSize(), 64);
}

// The values test byte order and sign together: -5 is stored as FB FF FF FF, and the smallest
// value as 00 00 00 80. Read in the other order, or as unsigned, they would be different numbers.
TEST_F(VisualFoxPro, ReadsIntegersAsLittleEndianTwosComplement) {
  Load(1);
  int32_t v = 0;
  ASSERT_TRUE(Read("COUNT", dkInteger, v));
  EXPECT_EQ(v, 21);
  ASSERT_TRUE(Read("NEG", dkInteger, v));
  EXPECT_EQ(v, -5);
  Load(2);
  ASSERT_TRUE(Read("COUNT", dkInteger, v));  // zero is a value, not an empty field
  EXPECT_EQ(v, 0);
  Load(3);
  ASSERT_TRUE(Read("COUNT", dkInteger, v));
  // Written as a subtraction because 2147483648 does not fit an int, so putting a minus before it
  // would not give an int constant.
  EXPECT_EQ(v, -2147483647 - 1);
}

// The field is a whole number of ten-thousandths: 123456 reads as 12.3456 and -15000 as -1.5. The
// second value shows that the sign survives the scaling.
TEST_F(VisualFoxPro, ReadsCurrencyInTenThousandths) {
  double v = 0;
  Load(1);
  ASSERT_TRUE(Read("PRICE", dkCurrency, v));
  EXPECT_DOUBLE_EQ(v, 12.3456);
  Load(2);
  ASSERT_TRUE(Read("PRICE", dkCurrency, v));
  EXPECT_DOUBLE_EQ(v, -1.5);
}

TEST_F(VisualFoxPro, ReadsDateTimesFromJulianDayAndMilliseconds) {
  Load(1);
  double ms = 0;
  ASSERT_TRUE(Read("WHEN", dkDateTime, ms));
  // A datetime comes out as one count of milliseconds: the day number times 86400000, plus the
  // milliseconds within the day. Asking the same field for dkDate gives the day number alone.
  EXPECT_DOUBLE_EQ(ms, static_cast<double>(kVfpDay) * 86400000.0 + kVfpMs);
  int32_t day = 0;
  ASSERT_TRUE(Read("WHEN", dkDate, day));
  EXPECT_EQ(day, kVfpDay);
  Load(2);
  // With a null destination the call only tells whether the field has a value; WHEN is empty in
  // record 2.
  EXPECT_FALSE(table.ReadFieldValue(Field("WHEN"), dkDateTime, record.data(), nullptr));
}

// 0.125 is exact in binary, so no rounding can hide a fault. 1e300 is far above the largest
// four-byte float, about 3.4e38, so it comes through only if the field is read as an eight-byte
// double.
TEST_F(VisualFoxPro, ReadsDoublesFromBFields) {
  double v = 0;
  Load(1);
  ASSERT_TRUE(Read("RATIO", dkFloat, v));
  EXPECT_DOUBLE_EQ(v, 0.125);
  Load(3);
  ASSERT_TRUE(Read("RATIO", dkFloat, v));
  EXPECT_DOUBLE_EQ(v, 1e300);
}

TEST_F(VisualFoxPro, ReadsMemosThroughFourByteBlockNumbers) {
  Load(1);
  int32_t block = 0;
  ASSERT_TRUE(Read("NOTE", dkInteger, block));
  // Blocks are counted from the start of the memo file, header included. With 64-byte blocks, 8 *
  // 64 = 512 bytes come before the first memo.
  EXPECT_EQ(block, 8);
  std::string memo;
  table.MemoFile()->LoadMemo(block, memo);
  EXPECT_EQ(memo, "Premier memo");
  // An empty memo pointer counts as no value, not as block 0, so a caller can tell that there is
  // no memo before going to the memo file.
  EXPECT_FALSE(table.ReadFieldValue(Field("PIC"), dkInteger, record.data(), nullptr));
  Load(2);
  EXPECT_FALSE(table.ReadFieldValue(Field("NOTE"), dkInteger, record.data(), nullptr));
}

// NICK and RAW keep a fixed width in the record, and the null flags tell how much of it counts. In
// record 1 the tenth byte of NICK holds the length 2, giving "Al"; in record 2 all ten bytes are
// text, so the last one must not be taken as a length.
TEST_F(VisualFoxPro, ReadsVarcharLengthsAndNullsFromTheNullFlags) {
  Load(1);
  EXPECT_EQ(Text("NICK"), "Al");  // length bit set: the length is in the last byte
  std::string raw;
  ASSERT_TRUE(ReadVariableBytes(*table.FindFieldDef("RAW"), record.data(), record.size(), raw));
  // The length 3 is passed because the value ends in a zero byte, which a plain C string would
  // drop. Text would lose it too, as it stops at the first zero.
  EXPECT_EQ(raw, std::string("\xDE\xAD\x00", 3));
  int16_t age = 0;
  ASSERT_TRUE(Read("AGE", dkSmallInt, age));
  EXPECT_EQ(age, 42);
  Load(2);
  EXPECT_EQ(Text("NICK"), "Robert1234");  // length bit clear: the whole field
  ASSERT_TRUE(ReadVariableBytes(*table.FindFieldDef("RAW"), record.data(), record.size(), raw));
  EXPECT_EQ(raw, "ABCDEF");
  EXPECT_FALSE(table.ReadFieldValue(Field("AGE"), dkSmallInt, record.data(), nullptr));
  Load(3);
  EXPECT_EQ(Text("NICK"), "<null>");  // null bit set
  ASSERT_TRUE(Read("AGE", dkSmallInt, age));
  EXPECT_EQ(age, 1);
}

TEST_F(VisualFoxPro, RefusesEveryWriteWithItsReason) {
  // The reason is fetched once from the open table, and the three write calls below must throw
  // exactly the same text. It names the first field that prevents writing, here COUNT.
  const std::string reason = table.WriteRefusal();
  EXPECT_NE(reason.find("can only be read: its field \"COUNT\" (type I)"), std::string::npos)
      << reason;
  Load(1);
  for (int step = 0; step < 3; ++step) {
    try {
      if (step == 0) table.AppendRecord(record.data());
      if (step == 1) table.LockRecordForEdit(1, record.data());
      if (step == 2) table.WriteEditedRecord(1, record.data());
      // FAIL returns from the test, so a step that does not throw ends the loop and its number is
      // in the message.
      FAIL() << "step " << step;
    } catch (const EDbfError& e) {
      EXPECT_EQ(e.what(), reason);
    }
  }
  int32_t v = 3;
  // Even a change to the record buffer in memory is refused, so a caller learns of the refusal
  // before it has prepared a whole record.
  EXPECT_THROW(table.WriteFieldValue(Field("COUNT"), dkInteger, &v, record.data()), EDbfError);
}

TEST(VisualFoxProShared, OpenedForWritingStaysUnchanged) {
  TempDir dir;
  const std::string path = dir.File("vfp.dbf");
  TableBytes t = VisualFoxProTable();
  t.recordCount = 1;  // a count that disagrees with the length is not repaired either
  // The bytes are kept from before the dataset opens. Comparing whole files at the end also
  // catches a changed date or record count in the header, not just changed records.
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  const std::vector<uint8_t> memo = FoxProMemoFile(64, {"Premier memo"});
  WriteAll(dir.File("vfp.fpt"), memo);
  {
    TDbfDataset ds;
    ds.SetTableName(path);
    ds.Open();
    // No mode is set on the dataset, yet its table is read-only once open: the refusal is settled
    // at opening, and Edit and Insert then throw.
    EXPECT_EQ(ds.DbfFile()->Mode(), amReadOnly);
    EXPECT_THROW(ds.Edit(), EDbfError);
    EXPECT_THROW(ds.Insert(), EDbfError);
    EXPECT_FALSE(ds.FieldByName("_NULLFLAGS")->Visible());
    ds.Close();
  }
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(ReadAll(dir.File("vfp.fpt")), memo);
}

TEST(VisualFoxProNulls, BitsBeyondTheNullFlagsFieldAreNone) {
  TempDir dir;
  const std::string path = dir.File("nulls.dbf");
  TableBytes t;
  t.version = 0x30;
  t.trailer = 263;
  for (char name = 'A'; name <= 'I'; ++name)
    t.fields.push_back({std::string(1, name), 'N', 1, 0, 0x02});
  t.fields.push_back({"_NullFlags", '0', 1, 0, 0x05});  // room for eight bits, nine are asked
  // After the delete mark come the digits 1 to 9, one per field, then the flag byte with its eight
  // bits set. A to H are therefore null whatever digit they hold, while I, with null bit -1, still
  // reads as 9.
  t.records = {" 123456789\xFF"};
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  EXPECT_EQ(f.FindFieldDef("H")->NullBit(), 7);
  EXPECT_EQ(f.FindFieldDef("I")->NullBit(), -1);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  f.LoadRecord(1, rec.data());
  int16_t v = 0;
  EXPECT_FALSE(f.ReadFieldValue(f.FieldIndex("H"), dkSmallInt, rec.data(), &v));
  ASSERT_TRUE(f.ReadFieldValue(f.FieldIndex("I"), dkSmallInt, rec.data(), &v));
  EXPECT_EQ(v, 9);
  EXPECT_NE(f.WriteRefusal().find("its field \"A\" (type N, which may hold null)"),
            std::string::npos)
      << f.WriteRefusal();
}

TEST(FoxPro2, ReadsTextMemoPointersAndStaysWritable) {
  TempDir dir;
  const std::string path = dir.File("fox2.dbf");
  TableBytes t;
  t.version = 0xF5;
  t.languageDriver = 0x03;
  t.fields = {{"NAME", 'C', 6}, {"NOTE", 'M', 10}};
  // One byte of delete mark, six of NAME, then ten of NOTE: nine spaces and "8". The block number
  // is right-aligned text here, and again points past the first 512 bytes of a file with 64-byte
  // blocks.
  t.records = {" ALICE          8"};
  WriteAll(path, t.Build());
  WriteAll(dir.File("FOX2.FPT"), FoxProMemoFile(64, {"Texte"}));
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  // The refusal depends on the table's fields and not on the mode: it is empty here although the
  // file was opened read-only.
  EXPECT_EQ(f.WriteRefusal(), "");
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  f.LoadRecord(1, rec.data());
  int32_t block = 0;
  ASSERT_TRUE(f.ReadFieldValue(1, dkInteger, rec.data(), &block));
  std::string memo;
  f.MemoFile()->LoadMemo(block, memo);
  EXPECT_EQ(memo, "Texte");
}

// Byte 28 of the header is set but no index file is written beside the table. Opening must neither
// ask about a missing index nor abort, and an append must carry the byte through unchanged.
TEST(FoxPro2, KeepsTheFlagOfItsOwnIndexFile) {
  TempDir dir;
  const std::string path = dir.File("fox2.dbf");
  TableBytes t;
  t.version = 0xF5;
  t.languageDriver = 0x03;
  t.productionIndex = 0x01;  // FoxPro: the table has a structural ".cdx"
  t.fields = {{"NAME", 'C', 6}, {"NOTE", 'M', 10}};
  t.records = {" ALICE          8"};
  WriteAll(path, t.Build());
  WriteAll(dir.File("fox2.fpt"), FoxProMemoFile(64, {"Texte"}));
  {
    TDbfFile f(path);
    f.SetMode(amExclusiveOpen);
    bool asked = false;
    f.onIndexMissing = [&asked](bool&) { asked = true; };
    f.OpenTable();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(f.AbortOpen());
    std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
    f.BlankRecord(rec.data());
    EXPECT_EQ(f.AppendRecord(rec.data()), 2);
    f.CloseTable();
  }
  const std::vector<uint8_t> after = ReadAll(path);
  // Byte 28 is the index flag, byte 0 the version, and byte 4 the low byte of the record count,
  // which the append raised from 1 to 2.
  EXPECT_EQ(after[28], 0x01);
  EXPECT_EQ(after[0], 0xF5);
  EXPECT_EQ(after[4], 2);
}

// ---- Memo and index files found whatever the case of their names ----

TableBytes MemoTable() {
  // NOTES holds block number 1 as ten digits, which is where DbaseMemoFile puts its memo. Tests
  // that write no memo file use the same record to have a pointer that leads nowhere.
  TableBytes t;
  t.version = 0x8B;
  t.languageDriver = 0x57;
  t.fields = {{"NOM", 'C', 8}, {"NOTES", 'M', 10}};
  t.records = {" DUPONT  0000000001"};
  return t;
}

// A dBase IV memo file of 512-byte blocks holding one memo in block 1.
std::vector<uint8_t> DbaseMemoFile(const std::string& text) {
  // Two blocks of 512 bytes: a zeroed header and one memo block padded with spaces. The text
  // starts at byte 520, so at most 504 bytes fit.
  std::vector<uint8_t> b(1024, ' ');
  std::fill(b.begin(), b.begin() + 512, uint8_t{0});
  // The next free block is 2, since block 0 is the header and block 1 holds the memo.
  EncodeFixed32(b.data(), 2);
  EncodeFixed16(b.data() + 20, 512);
  EncodeFixed32(b.data() + 512, 0x0008FFFF);
  // The stored length counts the eight bytes of mark and length in front of the text: "Bonjour"
  // has 7 characters and is stored as 15.
  EncodeFixed32(b.data() + 516, static_cast<uint32_t>(text.size() + 8));
  std::memcpy(b.data() + 520, text.data(), text.size());
  return b;
}

TEST(FileNameCase, FindsTheMemoFileInAnotherCase) {
  TempDir dir;
  WriteAll(dir.File("CALLS.dbf"), MemoTable().Build());
  WriteAll(dir.File("calls.DBT"), DbaseMemoFile("Bonjour"));
  TDbfFile f(dir.File("CALLS.dbf"));
  f.SetMode(amReadOnly);
  f.OpenTable();
  ASSERT_NE(f.MemoFile(), nullptr);
  // The name must be the spelling found on the disk, not one made up from the table's name.
  EXPECT_EQ(f.MemoFile()->FileName(), dir.File("calls.DBT"));
  std::string memo;
  f.MemoFile()->LoadMemo(1, memo);
  EXPECT_EQ(memo, "Bonjour");
}

TEST(FileNameCase, FindsTheProductionIndexInAnotherCase) {
  TempDir dir;
  WriteAll(dir.File("calls.dbf"), MemoTable().Build());
  WriteAll(dir.File("calls.dbt"), DbaseMemoFile("Bonjour"));
  {
    TDbfFile f(dir.File("calls.dbf"));
    f.SetMode(amExclusiveOpen);
    f.OpenTable();
    // No index file exists yet, so this call makes the production index that is renamed below. Had
    // it not been written as calls.mdx, the rename would throw.
    ASSERT_NE(f.Indexes().OpenIndex("NOM", "NOM", true, 0), nullptr);
    f.StoreHeader();
    f.CloseTable();
  }
  // Through another name: a rename that only changes the case may keep the old spelling on
  // systems whose names ignore case.
  std::filesystem::rename(dir.File("calls.mdx"), dir.File("index.tmp"));
  std::filesystem::rename(dir.File("index.tmp"), dir.File("CALLS.MDX"));
  TDbfFile f(dir.File("calls.dbf"));
  f.SetMode(amReadOnly);
  f.OpenTable();
  ASSERT_NE(f.Indexes().Production(), nullptr);
  EXPECT_EQ(f.Indexes().Production()->FileName(), dir.File("CALLS.MDX"));
}

TEST(FileNameCase, NewFilesTakeTheCaseOfTheTableExtension) {
  TempDir dir;
  TDbfFieldDefs defs;
  TDbfFieldDef& a = defs.AddFieldDef();
  a.SetFieldName("NOM");
  a.SetNativeFieldType('C');
  a.SetSize(8);
  TDbfFieldDef& b = defs.AddFieldDef();
  b.SetFieldName("NOTES");
  b.SetNativeFieldType('M');
  {
    // The block closes the table before the directory is examined. The upper-case extension of the
    // table is the only hint for the case of the new names.
    TDbfFile f(dir.File("CALLS.DBF"));
    f.SetMode(amExclusiveCreate);
    f.OpenTable();
    f.CreateTable(defs, 512);
    ASSERT_NE(f.Indexes().OpenIndex("NOM", "NOM", true, 0), nullptr);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("CALLS.DBT")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("CALLS.MDX")));
  // Spelled so on the disk, and no memo file in another case beside it.
  std::vector<std::string> memo_names;
  // On a system that ignores case, exists() would accept either spelling, so the directory itself
  // is listed. A length of 9 fits "CALLS.DBT", whose extension starts at index 6; testing the
  // length first also keeps substr from throwing on shorter names.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 9 && (name.substr(6) == "dbt" || name.substr(6) == "DBT")) {
      memo_names.push_back(name);
    }
  }
  EXPECT_EQ(memo_names, std::vector<std::string>{"CALLS.DBT"});
}

// `files` are the files created before the question is asked, and `expected` is the bare name of
// the answer. `name` becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct CompanionCase {
  const char* name;
  const char* table;
  std::vector<std::string> files;
  const char* extension;
  const char* expected;
};

class CompanionFileNames : public ::testing::TestWithParam<CompanionCase> {};

// The files hold a single byte because only their names matter. The table itself need not exist:
// the cases for new files create nothing at all.
TEST_P(CompanionFileNames, Names) {
  const CompanionCase& c = GetParam();
  TempDir dir;
  for (const auto& f : c.files) WriteAll(dir.File(f), {1});
  EXPECT_EQ(CompanionFileName(dir.File(c.table), c.extension), dir.File(c.expected));
}

// An exact spelling wins over another case, and an existing file wins over a new name. With
// neither, the extension follows the table's: DBF gives DBT, dbf gives dbt, and the mixed Dbf
// gives lower case even when ".MDX" is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanionFileNames,
    ::testing::Values(
        CompanionCase{
            "ExistingInOtherCase", "CALLS.dbf", {"CALLS.dbf", "calls.FPT"}, ".fpt", "calls.FPT"},
#ifndef _WIN32  // names that differ only in case are one file on Windows
        CompanionCase{
            "ExactSpellingFirst", "CALLS.dbf", {"CALLS.FPT", "CALLS.fpt"}, ".fpt", "CALLS.fpt"},
#endif
        CompanionCase{
            "ExistingIndexInUpperCase", "talvoren.dbf", {"TALVOREN.MDX"}, ".mdx", "TALVOREN.MDX"},
        CompanionCase{"NewAfterUpperCaseExtension", "CALLS.DBF", {}, ".dbt", "CALLS.DBT"},
        CompanionCase{"NewAfterLowerCaseExtension", "CALLS.dbf", {}, ".dbt", "CALLS.dbt"},
        CompanionCase{"NewAfterMixedCaseExtension", "Calls.Dbf", {}, ".MDX", "Calls.mdx"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A record one byte short of its fields ----

TableBytes ShortRecordTable(int missing) {
  // The fields need 1 + 4 + 6 = 11 bytes with the delete mark. Each text below is 10 bytes, so
  // `missing` must be at least 1: with 1 it fits whole, with 2 it is cut to 9.
  TableBytes t;
  t.fields = {{"CODE", 'N', 4}, {"LIBELLE", 'C', 6}};
  t.recordSize = t.ComputedRecordSize() - missing;
  t.records = {std::string(" 0012Pomme").substr(0, static_cast<size_t>(t.recordSize)),
               std::string(" 0013Poire").substr(0, static_cast<size_t>(t.recordSize))};
  return t;
}

TEST(ShortRecord, OneByteShortReadsWithTheLastFieldCut) {
  TempDir dir;
  const std::string path = dir.File("short.dbf");
  const std::vector<uint8_t> before = ShortRecordTable(1).Build();
  WriteAll(path, before);
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenTable();
  EXPECT_EQ(f.RecordSize(), 10);
  // The missing byte is taken from the last field, 6 - 1 = 5, while CODE keeps its place and
  // width. "Poire" fills those five bytes exactly.
  EXPECT_EQ(f.FindFieldDef("LIBELLE")->Size(), 5);
  EXPECT_NE(f.OpenNotice().find("the last field \"LIBELLE\" is read as 5 bytes"), std::string::npos)
      << f.OpenNotice();
  EXPECT_EQ(f.CountRecords(), 2);
  std::vector<uint8_t> rec(10);
  ASSERT_EQ(f.LoadRecord(2, rec.data()), 10);
  char text[8];
  ASSERT_TRUE(f.ReadFieldValue(1, dkString, rec.data(), text));
  EXPECT_STREQ(text, "Poire");
  const char* expected = "Invalid DBF file: the fields take 11 bytes but the record size is 10.";
  // The table opens in a writing mode, but a write still fails with the strict message about
  // sizes. The comparison at the end shows that opening and closing did not mend the header
  // either.
  try {
    f.AppendRecord(rec.data());
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), expected);
  }
  f.CloseTable();
  EXPECT_EQ(ReadAll(path), before);
}

TEST(ShortRecord, TwoBytesShortIsStillRefused) {
  TempDir dir;
  const std::string path = dir.File("short.dbf");
  WriteAll(path, ShortRecordTable(2).Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  // The tolerance is exactly one byte: with 9 instead of 11 the open itself throws, even for
  // reading.
  try {
    f.OpenTable();
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Invalid DBF file: the fields take 11 bytes but the record size is 9.");
  }
}

// ---- Reading without the memo file, in another code page ----

TEST(ReadingChoices, WithoutTheMemoFileMemoFieldsHaveNoMemo) {
  TempDir dir;
  const std::string path = dir.File("calls.dbf");
  WriteAll(path, MemoTable().Build());
  {
    TDbfFile f(path);
    f.SetMode(amReadOnly);
    // A missing memo file stops the open by default; ReadWithoutMemo has to be set before Open to
    // change that.
    EXPECT_THROW(f.OpenTable(), EFileNotFound);
  }
  TDbfDataset ds;
  ds.SetTableName(path);
  ds.ReadWithoutMemo = true;
  ds.Open();
  EXPECT_EQ(ds.DbfFile()->MemoFile(), nullptr);
  ds.First();
  EXPECT_EQ(ds.FieldByName("NOM")->AsString(), "DUPONT");
  // The record still holds block number 1, yet the field reads as empty text instead of failing.
  // Editing is refused, and no memo file is created to fill the gap.
  EXPECT_EQ(ds.FieldByName("NOTES")->AsString(), "");
  try {
    ds.Edit();
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_NE(std::string(e.what()).find("without its memo file"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("calls.dbt")));
}

TEST(ReadingChoices, AnotherCodePageChangesOnlyWhatIsRead) {
  TempDir dir;
  const std::string path = dir.File("dos.dbf");
  TableBytes t;
  t.languageDriver = 0;  // read as the ANSI page unless told otherwise
  t.fields = {{"NOM", 'C', 6}};
  // The hex escape ends at 'm', which is not a hex digit, so 0x8A is one byte of the six in NOM.
  t.records = {" Cr\x8Ame "};
  const std::vector<uint8_t> before = t.Build();
  WriteAll(path, before);
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.SetCodePageOverride(850);
  f.OpenTable();
  // The override leaves the file's own code page at 0 and changes only the one in use. It also
  // blocks appending, and the StoreHeader below must not reach the file.
  EXPECT_EQ(f.FileCodePage(), 0);
  EXPECT_EQ(f.UseCodePage(), 850);
  std::vector<uint8_t> rec(7);
  EXPECT_THROW(f.AppendRecord(rec.data()), EDbfError);
  f.StoreHeader();
  f.CloseTable();
  EXPECT_EQ(ReadAll(path), before);
}

// ---- The year of the last update ----

struct YearCase {
  const char* name;
  int stored;  // the header byte
  int year;
};

class YearByte : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearByte, Reads) {
  const YearCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("y.dbf");
  TableBytes t = testing_support::SmallExamTable();
  // The stored byte counts from 1900, so 6 goes in as 1906 although it has to be read back as
  // 2006. Both the open table and the bare function are held to the same rule.
  t.year = 1900 + c.stored;
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  EXPECT_EQ(f.LastUpdateYear(), c.year);
  EXPECT_EQ(YearOfUpdateByte(static_cast<uint8_t>(c.stored)), c.year);
}

// The turning point is 80: smaller bytes count from 2000, so 79 is 2079, and the others from 1900,
// so 80 is 1980 and 124 is 2024.
INSTANTIATE_TEST_SUITE_P(
    Cases, YearByte,
    ::testing::Values(YearCase{"TwoDigitYear2006", 6, 2006}, YearCase{"TwoDigitYear2079", 79, 2079},
                      YearCase{"Year1980", 80, 1980}, YearCase{"Year1999", 99, 1999},
                      YearCase{"YearMinus1900For2024", 124, 2024}, YearCase{"Zero", 0, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
