// TDbfFile: opening and validating tables, formats, record counts, creating and appending.
#include "dbf/table/dbf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/table/dbf_cursor.h"
#include "platform/system_services.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::ReadAll;
using testing_support::SmallExamTable;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

// Reads a field as text the way a caller would. The buffer has one byte more than the field width
// for the closing NUL, and it starts zeroed, so a blank field comes back as an empty string. The
// name must exist in the table: FindFieldDef returns null for an unknown one and the result is
// used unchecked.
std::string FieldText(TDbfFile& t, const std::vector<uint8_t>& rec, const char* name) {
  std::vector<char> buf(static_cast<size_t>(t.FindFieldDef(name)->Size()) + 1);
  t.ReadFieldValue(t.FieldIndex(name), dkString, rec.data(), buf.data());
  return buf.data();
}

TEST(DbfFile, OpensALevelFourTableReadOnlyWithoutChangingIt) {
  TempDir dir;
  const std::string path = dir.File("exam.dbf");
  const std::vector<uint8_t> bytes = SmallExamTable().Build();
  WriteAll(path, bytes);
  {
    // The inner scope destroys the table object before the file is compared byte for byte below,
    // so anything written on close would show up too.
    TDbfFile t(path);
    t.SetMode(amReadOnly);
    t.OpenTable();
    ASSERT_TRUE(t.Opened());
    EXPECT_FALSE(t.AbortOpen());
    EXPECT_EQ(t.Format(), tfDBase4);
    EXPECT_EQ(t.CountRecords(), 3);
    // 32 fixed bytes, five 32-byte descriptors and the terminator byte: 193.
    EXPECT_EQ(t.HeaderSize(), 32 + 5 * 32 + 1);
    EXPECT_EQ(t.RecordSize(), 29);
    EXPECT_EQ(t.LanguageDriverId(), 0x57);
    EXPECT_EQ(t.FileCodePage(), 1252);
    EXPECT_EQ(t.LastUpdateYear(), 2024);
    ASSERT_EQ(t.FieldDefs().Count(), 5);
    EXPECT_EQ(t.FieldDefs().Item(2).FieldName(), "TAILLE");
    // Offsets count from the start of the record, whose byte 0 is the deletion flag: 1 + 10 for
    // the name + 8 for the date = 19.
    EXPECT_EQ(t.FieldDefs().Item(2).Offset(), 19);
    EXPECT_EQ(t.FieldDefs().Item(2).FieldType(), dkSmallInt);
    EXPECT_EQ(t.FieldDefs().Item(3).FieldType(), dkFloat);
    std::vector<uint8_t> rec(29);
    ASSERT_EQ(t.LoadRecord(1, rec.data()), 29);
    EXPECT_EQ(rec[0], ' ');
    // The lower-case name finds NOM, so the field lookup ignores case.
    EXPECT_EQ(FieldText(t, rec, "nom"), "DUPONT");
    int16_t taille = 0;
    EXPECT_TRUE(t.ReadFieldValue(2, dkSmallInt, rec.data(), &taille));
    EXPECT_EQ(taille, 175);
    double actuel = 0;
    EXPECT_TRUE(t.ReadFieldValue(3, dkFloat, rec.data(), &actuel));
    EXPECT_DOUBLE_EQ(actuel, 72.5);
    // A deleted record keeps its number and is still counted and loaded; only the '*' in byte 0
    // tells it apart.
    ASSERT_EQ(t.LoadRecord(2, rec.data()), 29);
    EXPECT_EQ(rec[0], '*');
    ASSERT_EQ(t.LoadRecord(3, rec.data()), 29);
    // With a null destination just the return value matters; false means that the date of record 3
    // holds no value.
    EXPECT_FALSE(t.ReadFieldValue(1, dkDate, rec.data(), nullptr));
    int16_t flag = 0;
    EXPECT_FALSE(t.ReadFieldValue(4, dkBoolean, rec.data(), &flag));  // "?": not answered
    EXPECT_EQ(t.FindFieldDef("absent"), nullptr);
    t.StoreHeader();  // a read-only table never reaches its file
    t.CloseTable();
  }
  EXPECT_EQ(ReadAll(path), bytes);
}

TEST(DbfFile, OpensADBaseThreeTable) {
  TempDir dir;
  const std::string path = dir.File("old.dbf");
  TableBytes t;
  t.version = 0x03;
  // The version byte 0x03 is shared by levels 3 and 4. The language driver decides: zero gives
  // tfDBase3, while a nonzero one such as 0x57 gives tfDBase4.
  t.languageDriver = 0;
  t.fields = {{"CODE", 'N', 5}, {"LIBELLE", 'C', 12}};
  // Each record is 1 flag byte + 5 digits + 12 characters = 18 bytes. The numbers are padded once
  // with zeros and twice with spaces, and the last one is negative.
  t.records = {" 00042Premier     ", "*   17Efface      ", "    -3Dernier     "};
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.OpenTable();
  EXPECT_EQ(f.Format(), tfDBase3);
  EXPECT_EQ(f.CountRecords(), 3);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  f.LoadRecord(3, rec.data());
  double code = 0;  // a whole-number N field wider than 4 is dkFloat by default
  EXPECT_TRUE(f.ReadFieldValue(0, f.FieldDefs().Item(0).FieldType(), rec.data(), &code));
  EXPECT_EQ(code, -3);
  EXPECT_EQ(FieldText(f, rec, "LIBELLE"), "Dernier");
}

// One version byte and language driver pair with the expected outcome. When valid is false the
// test returns before it looks at format, so that value is only a filler.
struct FormatCase {
  const char* name;
  uint8_t version;
  uint8_t languageDriver;
  bool valid;
  TableFormat format;
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, AreRecognisedFromTheVersionByte) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("f.dbf");
  TableBytes t;
  t.version = c.version;
  t.languageDriver = c.languageDriver;
  t.fields = {{"A", 'C', 2}};
  t.records = {" ab"};
  WriteAll(path, t.Build());
  TDbfFile f(path);
  if (!c.valid) {
    try {
      f.OpenTable();
      // FAIL returns from the test body, so an open that wrongly succeeds cannot slip through to
      // the catch block.
      FAIL();
    } catch (const EDbfError& e) {
      EXPECT_STREQ(e.what(), "Invalid DBF file.");
    }
    return;
  }
  f.OpenTable();
  EXPECT_EQ(f.Format(), c.format);
}

// The low three bits pick the family, with exceptions. 0xF5 & 7 = 5 and 0x02 & 7 = 2 are FoxPro,
// and so is 0x30, whose low bits are 0. 0xFB & 7 = 3 like 0x8B, yet it must still come out as
// FoxPro. The names become test name suffixes, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Versions, Formats,
    ::testing::Values(FormatCase{"Level4", 0x03, 0x57, true, tfDBase4},
                      FormatCase{"Level4WithMemo", 0x8B, 0x0E, true, tfDBase4},
                      FormatCase{"Level3", 0x03, 0x00, true, tfDBase3},
                      FormatCase{"Level3WithMemo", 0x83, 0x00, true, tfDBase3},
                      FormatCase{"MemoVersionWithoutLanguageIsLevel3", 0x8B, 0x00, true, tfDBase3},
                      FormatCase{"FoxProLowBits5", 0xF5, 0x03, true, tfFoxPro},
                      FormatCase{"FoxProLowBits2", 0x02, 0x03, true, tfFoxPro},
                      FormatCase{"FoxProBits30", 0x30, 0x03, true, tfFoxPro},
                      FormatCase{"FoxBaseWithMemo", 0xFB, 0x03, true, tfFoxPro},
                      FormatCase{"Unknown0", 0x00, 0x57, false, tfDBase4},
                      FormatCase{"Unknown1", 0x01, 0x57, false, tfDBase4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbfFile, RecognisesALevelSevenTable) {
  TempDir dir;
  const std::string path = dir.File("seven.dbf");
  // 68-byte header, one 48-byte descriptor, the terminator, one record.
  std::vector<uint8_t> b(68, 0);
  b[0] = 0x04;
  b[4] = 1;
  // The header size is a little-endian 16-bit value; 117 fits in the low byte, so byte 9 stays
  // zero. The same goes for the record size at byte 10, which is 1 flag byte + 4 bytes of integer.
  b[8] = 68 + 48 + 1;
  b[10] = 1 + 4;
  // Level 7 names its language driver in text at offset 32. The eight characters are copied
  // without a NUL because the buffer is already zeroed.
  std::memcpy(&b[32], "DBWINUS0", 8);
  std::vector<uint8_t> d(48, 0);
  std::memcpy(d.data(), "NUMERO", 6);
  d[32] = 'I';
  d[33] = 4;
  b.insert(b.end(), d.begin(), d.end());
  b.push_back(0x0D);
  // A level 7 integer is stored big-endian with its sign bit inverted, so 80 00 00 07 after the
  // flag byte reads as 7. Without the flip it would come out as a large negative number.
  for (int x : {0x20, 0x80, 0, 0, 7}) b.push_back(static_cast<uint8_t>(x));
  b.push_back(0x1A);
  WriteAll(path, b);
  TDbfFile f(path);
  f.OpenTable();
  EXPECT_EQ(f.Format(), tfDBase7);
  EXPECT_EQ(f.FileCodePage(), 1252);
  ASSERT_EQ(f.FieldDefs().Count(), 1);
  EXPECT_EQ(f.FieldDefs().Item(0).FieldName(), "NUMERO");
  std::vector<uint8_t> rec(5);
  f.LoadRecord(1, rec.data());
  int32_t v = 0;
  EXPECT_TRUE(f.ReadFieldValue(0, dkInteger, rec.data(), &v));
  EXPECT_EQ(v, 7);
}

TEST(DbfFile, RecordCountIsCorrectedAtOpenAndDated) {
  TempDir dir;
  const std::string path = dir.File("count.dbf");
  TableBytes t = SmallExamTable();
  // The header claims 7 records while the file holds 3; the size of the file wins.
  t.recordCount = 7;
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amExclusiveOpen);
  f.OpenTable();
  EXPECT_EQ(f.HeaderRecordCount(), 3u);
  // The file is read back only after the close, so the corrected count and the new date must be on
  // disk by then without any StoreHeader call from the test.
  f.CloseTable();
  const std::vector<uint8_t> after = ReadAll(path);
  const platform::LocalDateTime now = platform::LocalNow();
  EXPECT_EQ(after[4], 3);
  // The header keeps the year in one byte as an offset from 1900, so 2024 is stored as 124.
  EXPECT_EQ(after[1], now.year - 1900);
  EXPECT_EQ(after[2], now.month);
  EXPECT_EQ(after[3], now.day);
  EXPECT_EQ(after.back(), 0x1A);
}

TEST(DbfFile, ReadOnlyCountCorrectionStaysInMemory) {
  TempDir dir;
  const std::string path = dir.File("count.dbf");
  TableBytes t = SmallExamTable();
  t.recordCount = 1000;  // the file is shorter than its record count
  const std::vector<uint8_t> bytes = t.Build();
  WriteAll(path, bytes);
  {
    TDbfFile f(path);
    // No mode is set, so this also pins down that a table opened with the default mode leaves its
    // file untouched, even when the count had to be corrected.
    f.OpenTable();
    EXPECT_EQ(f.CountRecords(), 3);
  }
  EXPECT_EQ(ReadAll(path), bytes);
}

struct VersionCase {
  const char* name;
  uint8_t on_disk;
  uint8_t written;  // the version byte once the header is written again
};

class DbfFileVersionTest : public ::testing::TestWithParam<VersionCase> {};

// Without memo fields the memo bits are cleared in memory, and on disk at the next header
// write: a dBase IV memo version becomes 0x03, which every program reads.
TEST_P(DbfFileVersionTest, MemoBitsWithoutMemoFieldsAreClearedAtTheNextHeaderWrite) {
  const VersionCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("v.dbf");
  TableBytes t = SmallExamTable();
  t.version = c.on_disk;
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amExclusiveOpen);
  f.OpenTable();
  EXPECT_EQ(f.VersionByte(), c.written);
  // Read while the table is still open, to show that opening alone has not written the new version
  // byte.
  EXPECT_EQ(ReadAll(path)[0], c.on_disk);
  f.StoreHeader();
  f.CloseTable();
  EXPECT_EQ(ReadAll(path)[0], c.written);
}

// In each case the result is the disk byte without the bits 0x88: 0x8B and 0x0B both leave 0x03,
// 0x83 loses only 0x80, and 0x03 has nothing to lose.
INSTANTIATE_TEST_SUITE_P(Cases, DbfFileVersionTest,
                         ::testing::Values(VersionCase{"DbaseIvMemoVersion", 0x8B, 0x03},
                                           VersionCase{"DbaseIiiMemoVersion", 0x83, 0x03},
                                           VersionCase{"PlainVersion", 0x03, 0x03},
                                           VersionCase{"DbaseIvMemoBitsOnly", 0x0B, 0x03}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbfFile, TenCharacterNamesAndWideCharacterFields) {
  TempDir dir;
  const std::string path = dir.File("wide.dbf");
  TDbfFieldDefs defs;
  TDbfFieldDef& a = defs.AddFieldDef();
  a.SetFieldName("difference");
  a.SetNativeFieldType('N');
  a.SetSize(8);
  a.SetPrecision(2);
  TDbfFieldDef& b = defs.AddFieldDef();
  b.SetFieldName("LONGTEXTFIELD");  // cut to 10 characters
  b.SetNativeFieldType('C');
  b.SetSize(300);
  {
    TDbfFile f(path);
    // Creating takes two steps in this order: OpenTable in create mode, then CreateTable, which
    // lays out the header from the definitions. There is no CloseTable here, so the bytes checked
    // below must be on disk once the object is destroyed.
    f.SetMode(amExclusiveCreate);
    f.OpenTable();
    f.CreateTable(defs);
  }
  const std::vector<uint8_t> bytes = ReadAll(path);
  // The checks below index up to byte 96, the terminator after two descriptors, so a shorter file
  // has to stop the test here.
  ASSERT_GE(bytes.size(), 32u + 64 + 1);
  // The name slot is 11 bytes wide. The explicit length keeps the NUL in the expected string, and
  // the lower-case name is expected in upper case.
  EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 43), std::string("DIFFERENCE\0", 11));
  EXPECT_EQ(bytes[32 + 32 + 10], 0);   // the eleventh name byte
  EXPECT_EQ(bytes[32 + 32 + 16], 44);  // 300 = 1 x 256 + 44
  EXPECT_EQ(bytes[32 + 32 + 17], 1);
  EXPECT_EQ(bytes[32 + 64], 0x0D);
  TDbfFile f(path);
  f.OpenTable();
  ASSERT_EQ(f.FieldDefs().Count(), 2);
  EXPECT_EQ(f.FieldDefs().Item(0).FieldName(), "DIFFERENCE");
  EXPECT_EQ(f.FieldDefs().Item(1).FieldName(), "LONGTEXTFI");
  EXPECT_EQ(f.FieldDefs().Item(1).Size(), 300);
  // Byte 17 of this descriptor is 1 on disk, but for a C field it is the high half of the width.
  // It must not be reported as a number of decimals.
  EXPECT_EQ(f.FieldDefs().Item(1).Precision(), 0);
  EXPECT_EQ(f.RecordSize(), 1 + 8 + 300);
}

TEST(DbfFile, AppendToAnEmptyTableLeavesRecordOneAndTheEndByte) {
  TempDir dir;
  const std::string path = dir.File("empty.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.SetMode(amExclusiveOpen);
  f.OpenTable();
  EXPECT_EQ(f.CountRecords(), 0);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  // Blanking comes first, because WriteFieldValue fills only its own field. The date, the weight
  // and the logical field keep the spaces set here, as the last check shows.
  f.BlankRecord(rec.data());
  f.WriteFieldValue(0, dkString, "DURAND", rec.data());
  int16_t taille = 168;
  f.WriteFieldValue(2, dkSmallInt, &taille, rec.data());
  // AppendRecord returns the number given to the new record; numbering starts at 1, so an empty
  // table yields 1.
  EXPECT_EQ(f.AppendRecord(rec.data()), 1);
  EXPECT_EQ(f.CountRecords(), 1);
  EXPECT_EQ(f.HeaderRecordCount(), 1u);
  f.CloseTable();
  const std::vector<uint8_t> bytes = ReadAll(path);
  const size_t hs = static_cast<size_t>(t.ComputedHeaderSize());
  // Header, one 29-byte record and the end byte, nothing else. The old end byte must have been
  // overwritten by the record, or the file would be one byte longer.
  ASSERT_EQ(bytes.size(), hs + rec.size() + 1);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(hs), bytes.end() - 1),
            rec);
  EXPECT_EQ(bytes.back(), 0x1A);
  // The image by field: flag and name 11, blank date 8, number 3, blank number 6, blank logical 1,
  // together 29 bytes.
  EXPECT_EQ(std::string(rec.begin(), rec.end()),
            " DURAND    " + std::string(8, ' ') + "168" + std::string(6, ' ') + " ");
}

TEST(DbfFile, CreatedTableReadsBackFieldForField) {
  TempDir dir;
  const std::string path = dir.File("new.dbf");
  TDbfFieldDefs defs;
  auto add = [&](const char* name, char letter, int size, int precision) {
    TDbfFieldDef& d = defs.AddFieldDef();
    d.SetFieldName(name);
    d.SetSize(size);
    d.SetPrecision(precision);
    // The type letter is set after size and precision, the reverse of the order in the wide-field
    // test, so both orders are covered.
    d.SetNativeFieldType(letter);
  };
  add("NOM", 'C', 30, 0);
  add("EXAMEN", 'D', 8, 0);
  add("TAILLE", 'N', 3, 0);
  add("ACTUEL", 'N', 6, 2);
  add("OK", 'L', 1, 0);
  {
    TDbfFile f(path);
    f.SetMode(amExclusiveCreate);
    f.OpenTable();
    f.CreateTable(defs);
    EXPECT_EQ(f.LanguageDriverId(), 0x0E);  // code page 1252, French locale
    std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
    f.BlankRecord(rec.data());
    f.WriteFieldValue(0, dkString, "MARTIN", rec.data());
    // Dates pass through the interface as a 32-bit day number. Only the round trip is checked, so
    // the test does not depend on where the count starts.
    int32_t day = 739000;
    f.WriteFieldValue(1, dkDate, &day, rec.data());
    int16_t taille = 181;
    f.WriteFieldValue(2, dkSmallInt, &taille, rec.data());
    // As text with two decimals this is 80.25, five characters in a field of six, so nothing is
    // lost on the way to disk and back.
    double actuel = 80.25;
    f.WriteFieldValue(3, dkFloat, &actuel, rec.data());
    // Logical values use a 16-bit variable, not a bool; the type of the variable must match the
    // data type passed with it, as the pointer carries no size.
    int16_t ok = 1;
    f.WriteFieldValue(4, dkBoolean, &ok, rec.data());
    f.AppendRecord(rec.data());
  }
  TDbfFile f(path);
  f.OpenTable();
  EXPECT_EQ(f.Format(), tfDBase4);
  // A new table without memo fields gets the plain byte 0x03; it is the nonzero language driver
  // that makes it open as level 4.
  EXPECT_EQ(f.VersionByte(), 0x03);
  ASSERT_EQ(f.FieldDefs().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.FieldDefs().Item(i).FieldName(), defs.Item(i).FieldName());
    EXPECT_EQ(f.FieldDefs().Item(i).NativeFieldType(), defs.Item(i).NativeFieldType());
    EXPECT_EQ(f.FieldDefs().Item(i).Size(), defs.Item(i).Size());
    EXPECT_EQ(f.FieldDefs().Item(i).Precision(), defs.Item(i).Precision());
  }
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  ASSERT_EQ(f.LoadRecord(1, rec.data()), f.RecordSize());
  EXPECT_EQ(FieldText(f, rec, "NOM"), "MARTIN");
  int32_t day = 0;
  f.ReadFieldValue(1, dkDate, rec.data(), &day);
  EXPECT_EQ(day, 739000);
  int16_t taille = 0;
  f.ReadFieldValue(2, dkSmallInt, rec.data(), &taille);
  EXPECT_EQ(taille, 181);
  double actuel = 0;
  f.ReadFieldValue(3, dkFloat, rec.data(), &actuel);
  EXPECT_DOUBLE_EQ(actuel, 80.25);
  int16_t ok = 0;
  f.ReadFieldValue(4, dkBoolean, rec.data(), &ok);
  EXPECT_EQ(ok, 1);
}

TEST(DbfFile, MemoFieldsSetTheMemoVersionBits) {
  TempDir dir;
  const std::string path = dir.File("memo.dbf");
  TDbfFieldDefs defs;
  TDbfFieldDef& d = defs.AddFieldDef();
  d.SetFieldName("REMARQUES");
  d.SetNativeFieldType('M');
  TDbfFile f(path);
  f.SetMode(amExclusiveCreate);
  f.OpenTable();
  f.CreateTable(defs);
  // 0x03 plus the memo bits 0x88 gives 0x8B, the reverse of the clearing done for tables without
  // memo fields.
  EXPECT_EQ(f.VersionByte(), 0x8B);
  // 1 flag byte + 10 for the memo field. The test never sets a size, so the width of 10 comes from
  // the type letter.
  EXPECT_EQ(f.RecordSize(), 11);
}

TEST(DbfFile, HeaderOrRecordSizeZeroAbortsTheOpenSilently) {
  TempDir dir;
  const std::string path = dir.File("zero.dbf");
  // The first pass zeroes the header size, the second the record size. Either one alone must make
  // both sizes read as 0 and set AbortOpen, with no exception.
  for (int which = 0; which < 2; ++which) {
    TableBytes t = SmallExamTable();
    (which == 0 ? t.headerSize : t.recordSize) = 0;
    const std::vector<uint8_t> bytes = t.Build();
    WriteAll(path, bytes);
    TDbfFile f(path);
    // A writable mode, so the unchanged bytes after the close show that an aborted open does not
    // write a header of its own.
    f.SetMode(amSharedOpen);
    EXPECT_NO_THROW(f.OpenTable());
    EXPECT_TRUE(f.AbortOpen());
    EXPECT_EQ(f.HeaderSize(), 0);
    EXPECT_EQ(f.RecordSize(), 0);
    f.CloseTable();
    EXPECT_EQ(ReadAll(path), bytes);
  }
}

// One damaged file. The make function runs inside the test body and returns the complete file
// contents; the message is compared as a prefix, so it may be shorter than the real text.
struct DamageCase {
  const char* name;
  std::vector<uint8_t> (*make)();
  const char* message;  // the start of the error text
};

// 20 bytes still include both sizes at bytes 8 to 11 but not the whole 32-byte fixed header, so
// this is an error. A file cut before the record size only aborts the open, as tested further
// down.
std::vector<uint8_t> TruncatedHeader() {
  std::vector<uint8_t> b = SmallExamTable().Build();
  b.resize(20);
  return b;
}
std::vector<uint8_t> EmptyFile() { return {}; }
// 20 is less than the 32 bytes of the fixed header part, so there is no room for any descriptor.
std::vector<uint8_t> HeaderSizeTooSmall() {
  TableBytes t = SmallExamTable();
  t.headerSize = 20;
  return t.Build();
}
// 60000 still fits the 16-bit size field, and with the terminator left out no 0x0D marks the end
// of the descriptors.
std::vector<uint8_t> HeaderSizeBeyondTheFile() {
  TableBytes t = SmallExamTable();
  t.headerSize = 60000;
  t.terminator = false;
  return t.Build();
}
// The fields need 29 bytes but the header says 12. The name ends at byte 10, and the date at
// offset 11 already runs past the record.
std::vector<uint8_t> RecordSizeTooSmall() {
  TableBytes t = SmallExamTable();
  t.recordSize = 12;
  // The file holds records of the header's size, not of the fields' (whose size would be
  // read instead).
  for (std::string& r : t.records) r.resize(12);
  return t.Build();
}
// With the name at 250 the fields add up to 1 + 250 + 8 + 3 + 6 + 1 = 269 bytes against the 29 in
// the header.
std::vector<uint8_t> FieldWiderThanTheRecord() {
  TableBytes t = SmallExamTable();
  t.fields[0].width = 250;  // the descriptor lies, the record size does not
  t.recordSize = 29;
  return t.Build();
}
std::vector<uint8_t> NoDescriptors() {
  TableBytes t = SmallExamTable();
  t.fields.clear();
  // Set by hand so that the header still announces ordinary records and only the descriptors are
  // missing.
  t.recordSize = 29;
  return t.Build();
}
// The bad letter sits in the second descriptor, so a valid first field must not be enough to
// accept the table.
std::vector<uint8_t> UnknownTypeLetter() {
  TableBytes t = SmallExamTable();
  t.fields[1].type = 'Q';
  return t.Build();
}
std::vector<uint8_t> EmptyFieldName() {
  TableBytes t = SmallExamTable();
  t.fields[2].name = "";
  return t.Build();
}
// 2000 descriptors give a header of 32 + 64000 = 64032 bytes, which still fits in 16 bits. The
// file is then cut to 48032 bytes, after descriptor 1500, with no terminator to stop at.
std::vector<uint8_t> ManyDescriptorsNoTerminator() {
  TableBytes t;
  for (int i = 0; i < 2000; ++i) t.fields.push_back({"F" + std::to_string(i), 'C', 1});
  t.terminator = false;
  std::vector<uint8_t> b = t.Build();
  b.resize(32 + 32 * 1500);  // the file ends inside the descriptors
  return b;
}

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, RaisesAnErrorAndLeavesTheFileAlone) {
  const DamageCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("bad.dbf");
  const std::vector<uint8_t> bytes = c.make();
  WriteAll(path, bytes);
  {
    TDbfFile f(path);
    f.SetMode(amReadOnly);
    try {
      f.OpenTable();
      FAIL() << "the open should have failed";
    } catch (const EDbfError& e) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(ReadAll(path), bytes);
}

// Messages ending in a full stop pin the start of the text including that stop; the three without
// it leave room for further detail after the words.
INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    ::testing::Values(
        DamageCase{"TruncatedHeader", TruncatedHeader, "Invalid DBF file."},
        DamageCase{"EmptyFile", EmptyFile, "Invalid DBF file."},
        DamageCase{"HeaderSizeTooSmall", HeaderSizeTooSmall, "Invalid DBF file."},
        DamageCase{"HeaderSizeBeyondTheFile", HeaderSizeBeyondTheFile, "Invalid DBF file"},
        DamageCase{"RecordSizeTooSmall", RecordSizeTooSmall, "Invalid DBF file"},
        DamageCase{"FieldWiderThanTheRecord", FieldWiderThanTheRecord, "Invalid DBF file"},
        DamageCase{"NoDescriptors", NoDescriptors, "Invalid DBF file."},
        DamageCase{"UnknownTypeLetter", UnknownTypeLetter, "Invalid DBF file."},
        DamageCase{"EmptyFieldName", EmptyFieldName, "Invalid DBF file."},
        DamageCase{"ManyDescriptorsNoTerminator", ManyDescriptorsNoTerminator,
                   "Invalid DBF file."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbfFile, HeaderCutBeforeTheRecordSizeAbortsTheOpen) {
  TempDir dir;
  const std::string path = dir.File("cut.dbf");
  std::vector<uint8_t> bytes = SmallExamTable().Build();
  // The cut keeps the header size at bytes 8 and 9 but loses the record size at 10 and 11. The
  // open is then abandoned through AbortOpen, just as for a size of zero, and does not throw.
  bytes.resize(10);
  WriteAll(path, bytes);
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenTable();
  EXPECT_TRUE(f.AbortOpen());
  f.CloseTable();
  EXPECT_EQ(ReadAll(path), bytes);
}

TEST(DbfFile, FileShorterThanItsRecordsCountsWholeRecordsOnly) {
  TempDir dir;
  const std::string path = dir.File("short.dbf");
  std::vector<uint8_t> bytes = SmallExamTable().Build();
  bytes.resize(bytes.size() - 15);  // half of record 3 and the end byte are gone
  WriteAll(path, bytes);
  TDbfFile f(path);
  f.OpenTable();
  EXPECT_EQ(f.CountRecords(), 2);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  // The last 30 bytes were record 3 and the end byte, so 15 bytes of the record remain. LoadRecord
  // accepts a number beyond CountRecords and reports the partial read through its result, so
  // callers have to compare it with the record size.
  EXPECT_EQ(f.LoadRecord(3, rec.data()), 15);
}

TEST(DbfFile, MissingProductionIndexIsAskedAbout) {
  TempDir dir;
  const std::string path = dir.File("idx.dbf");
  TableBytes t = SmallExamTable();
  t.productionIndex = 1;
  WriteAll(path, t.Build());
  {
    // Without a handler the open goes on and the flag is dropped in memory. It has to stay set on
    // disk, or the second open below would have nothing to ask about.
    TDbfFile f(path);
    f.OpenTable();
    EXPECT_FALSE(f.AbortOpen());
    EXPECT_FALSE(f.ProductionIndexFlag());
  }
  TDbfFile f(path);
  bool asked = false;
  // The handler must be assigned before OpenTable, which calls it. Setting keep to false abandons
  // the open without an exception.
  f.onIndexMissing = [&](bool& keep) {
    asked = true;
    keep = false;
  };
  f.OpenTable();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(f.AbortOpen());
}

TEST(DbfFile, EditOfARecordLockedByAnotherProcessFails) {
  TempDir dir;
  const std::string path = dir.File("lock.dbf");
  WriteAll(path, SmallExamTable().Build());
  // The lock for record n is the single byte at kVirtualLockBase - n, so the helper holds record
  // 2. Its "ready" line has to be read first, or the edit below could win the lock.
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(amSharedOpen), path,
                                                std::to_string(kVirtualLockBase - 2), "1"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TDbfFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenTable();
  // Filled with 'x' so that any byte written to the buffer by the failed edit would be noticed.
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()), 'x');
  const std::vector<uint8_t> before = rec;
  try {
    f.LockRecordForEdit(2, rec.data());
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Record locked.");
  }
  EXPECT_EQ(rec, before);
  // Record 1 has its own lock byte and stays available. A successful lock also loads the record,
  // hence the 'D' of DUPONT, and keeps a copy of it as the previous image.
  f.LockRecordForEdit(1, rec.data());
  EXPECT_EQ(rec[1], 'D');
  EXPECT_EQ(f.PreviousImage(), rec);
  rec[0] = '*';
  f.NotifyDeletion(1, rec.data());
  f.WriteEditedRecord(1, rec.data());
  // A fresh buffer, so the '*' can come only from what LoadRecord delivers and not from the edited
  // copy.
  std::vector<uint8_t> back(rec.size());
  f.LoadRecord(1, back.data());
  EXPECT_EQ(back[0], '*');
}

TEST(DbfFile, TwoProcessesAppendingGetDifferentRecords) {
  TempDir dir;
  const std::string path = dir.File("shared.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  constexpr int kEach = 40;
  ChildProcess a(HelperPath("table_appender"), {path, std::to_string(kEach), "A"});
  ChildProcess b(HelperPath("table_appender"), {path, std::to_string(kEach), "B"});
  // Both helpers must be ready before either gets its "go", so that their appends overlap instead
  // of running one after the other.
  ASSERT_EQ(a.ReadLine(), "ready");
  ASSERT_EQ(b.ReadLine(), "ready");
  a.WriteLine("go");
  b.WriteLine("go");
  std::set<int> numbers;
  for (ChildProcess* p : {&a, &b}) {
    for (int i = 0; i < kEach; ++i) numbers.insert(std::stoi(p->ReadLine()));
    EXPECT_EQ(p->ReadLine(), "done");
  }
  // The set drops duplicates, so 80 distinct numbers with lowest 1 and highest 80 mean exactly 1
  // to 80, each handed out once.
  EXPECT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
  TDbfFile f(path);
  f.OpenTable();
  EXPECT_EQ(f.HeaderRecordCount(), 2u * kEach);
  EXPECT_EQ(f.CountRecords(), 2 * kEach);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  for (int n = 1; n <= 2 * kEach; ++n) {
    f.LoadRecord(n, rec.data());
    EXPECT_EQ(rec[0], ' ');
    // The first byte of the name field carries the tag of the appender, so a record that was
    // reserved but never filled would fail here.
    EXPECT_TRUE(rec[1] == 'A' || rec[1] == 'B');
  }
}

// Three appenders keep skipping numbers the others hold: every number up to the end is
// taken by one of them and written, none is left as a gap.
TEST(DbfFile, ThreeProcessesAppendingLeaveNoRecordUnwritten) {
  TempDir dir;
  const std::string path = dir.File("shared.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  constexpr int kEach = 60;
  const std::vector<std::string> tags = {"A", "B", "C"};
  std::vector<std::unique_ptr<ChildProcess>> appenders;
  for (const std::string& tag : tags) {
    appenders.push_back(std::make_unique<ChildProcess>(
        HelperPath("table_appender"), std::vector<std::string>{path, std::to_string(kEach), tag}));
  }
  for (auto& p : appenders) ASSERT_EQ(p->ReadLine(), "ready");
  for (auto& p : appenders) p->WriteLine("go");
  std::set<int> numbers;
  for (auto& p : appenders) {
    for (int i = 0; i < kEach; ++i) numbers.insert(std::stoi(p->ReadLine()));
    EXPECT_EQ(p->ReadLine(), "done");
  }
  const int total = static_cast<int>(tags.size()) * kEach;
  EXPECT_EQ(numbers.size(), static_cast<size_t>(total));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), total);
  // The bytes are taken before this process opens the table, so the count checked below is the one
  // left by the appenders and not one corrected at open.
  const std::vector<uint8_t> bytes = ReadAll(path);
  TDbfFile f(path);
  f.SetMode(amReadOnly);
  f.OpenTable();
  ASSERT_EQ(f.CountRecords(), total);
  // The header count as the appenders left it on disk, and the end-of-file byte after the
  // last record.
  EXPECT_EQ(DecodeFixed32(bytes.data() + 4), static_cast<uint32_t>(total));
  // With 180 records of 29 bytes this is 193 + 5220 + 1 = 5414 bytes; a gap, an extra record or a
  // second end byte would change it.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(f.HeaderSize() + total * f.RecordSize() + 1));
  EXPECT_EQ(bytes.back(), 0x1A);
  std::vector<uint8_t> rec(static_cast<size_t>(f.RecordSize()));
  for (int n = 1; n <= total; ++n) {
    f.LoadRecord(n, rec.data());
    EXPECT_EQ(rec[0], ' ') << "record " << n;
    EXPECT_TRUE(rec[1] == 'A' || rec[1] == 'B' || rec[1] == 'C') << "record " << n;
  }
}

// A process that read the header before others appended does not lower the count on disk
// when it writes its header (as a dataset does when it closes).
TEST(DbfFile, HeaderWrittenBySharedProcessKeepsOthersAppends) {
  TempDir dir;
  const std::string path = dir.File("shared.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  TDbfFile early(path);
  early.SetMode(amSharedOpen);
  // At this point the table is empty, so the count known to this object is 0 while the other
  // process appends.
  early.OpenTable();
  ChildProcess a(HelperPath("table_appender"), {path, "5", "A"});
  ASSERT_EQ(a.ReadLine(), "ready");
  a.WriteLine("go");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.ReadLine(), std::to_string(i + 1));
  EXPECT_EQ(a.ReadLine(), "done");
  // Waiting for the helper to exit makes sure that its last write comes before the header written
  // next.
  EXPECT_EQ(a.Finish(), 0);
  early.StoreHeader();
  const std::vector<uint8_t> bytes = ReadAll(path);
  EXPECT_EQ(DecodeFixed32(bytes.data() + 4), 5u);
  // 193 + 5 x 29 + 1 = 339 bytes: the header write must neither cut the file back to its empty
  // length nor move the end byte.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(early.HeaderSize() + 5 * early.RecordSize() + 1));
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST(DbfCursor, MovesInPhysicalOrder) {
  TempDir dir;
  const std::string path = dir.File("c.dbf");
  WriteAll(path, SmallExamTable().Build());
  TDbfFile f(path);
  f.OpenTable();
  // The cursor works through a pointer to the table, so the table is declared first and outlives
  // it.
  TDbfCursor c(&f);
  EXPECT_EQ(c.OrdinalCount(), 3);
  // A new cursor stands before the first record, which is why the first step lands on record 1.
  EXPECT_TRUE(c.StepNext());
  EXPECT_EQ(c.CurrentRecordNumber(), 1);
  EXPECT_TRUE(c.StepNext());
  EXPECT_TRUE(c.StepNext());
  EXPECT_FALSE(c.StepNext());
  // Running off the end parks the cursor at count + 1 = 4. Further steps fail without moving it,
  // so one StepPrior is enough to return to record 3.
  EXPECT_EQ(c.CurrentRecordNumber(), 4);
  EXPECT_FALSE(c.StepNext());
  EXPECT_EQ(c.CurrentRecordNumber(), 4);
  EXPECT_TRUE(c.StepPrior());
  EXPECT_EQ(c.CurrentOrdinal(), 3);
  c.MoveBeforeFirst();
  EXPECT_FALSE(c.StepPrior());
  // The position before the first record is 0, and a failed StepPrior stays there.
  EXPECT_EQ(c.CurrentBookmark(), 0);
  c.MoveAfterLast();
  EXPECT_EQ(c.CurrentRecordNumber(), 4);
  EXPECT_TRUE(c.MoveToBookmark(2));
  EXPECT_EQ(c.CurrentRecordNumber(), 2);
  // After an append the cursor is placed just before the new record, 4 - 1 = 3. No record is
  // really added; only the notification is tested.
  c.RecordAppended(4, nullptr);
  EXPECT_EQ(c.CurrentRecordNumber(), 3);
}

TEST(DbfCursor, EmptyTableHasNoPositionAfterTheLast) {
  TempDir dir;
  const std::string path = dir.File("e.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  TDbfFile f(path);
  f.OpenTable();
  TDbfCursor c(&f);
  c.MoveAfterLast();
  // With no records, MoveAfterLast gives 0 and not count + 1. The failed StepNext is what then
  // moves the cursor to 1, so code that tests for the end must not rely on one fixed value here.
  EXPECT_EQ(c.CurrentRecordNumber(), 0);
  EXPECT_FALSE(c.StepNext());
  EXPECT_EQ(c.CurrentRecordNumber(), 1);
}

}  // namespace
}  // namespace dbf
