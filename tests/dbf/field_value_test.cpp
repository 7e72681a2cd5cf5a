// Field definitions and value conversion: letters, kinds, widths, and both directions.
#include "dbf/record/field_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"
#include "dbf/record/field_def.h"

namespace dbf {
namespace {

// A one-field record: the deletion flag, then the field at offset 1.
struct OneField {
  TDbfFieldDefs defs;
  TDbfFieldDef* field;
  std::vector<uint8_t> record;
  // The order of the calls matters: setting the letter derives the kind from the size, the
  // precision and the float flag already given, and may correct them. Set afterwards, a size of 3
  // for a D field would no longer be turned into 8.
  OneField(char letter, int size, int precision, bool useFloat = true) {
    defs.SetUseFloatFields(useFloat);
    field = &defs.AddFieldDef();
    field->SetFieldName("F");
    field->SetSize(size);
    field->SetPrecision(precision);
    field->SetNativeFieldType(letter);
    field->SetOffset(1);
    // Sized from the field's own Size(), since the letter may have changed the width asked for: D
    // with size 3 becomes 8, so the record has 9 bytes. Every byte starts as a blank, the deletion
    // flag too.
    record.assign(static_cast<size_t>(1 + field->Size()), ' ');
  }
  // The bytes must fill the field exactly. On a wrong length ASSERT_EQ leaves only this helper,
  // before the copy, so the calling test goes on with the record as it was.
  void Set(const std::string& bytes) {
    ASSERT_EQ(bytes.size(), record.size() - 1);
    std::memcpy(record.data() + 1, bytes.data(), bytes.size());
  }
  // Built from iterators and not from a C string, so the zero bytes of binary fields are kept. It
  // runs to the end of the record, so it would include any byte appended after the field.
  std::string Bytes() const { return std::string(record.begin() + 1, record.end()); }
  // The result tells whether the field holds a value. A null dst asks just that question, without
  // fetching the value.
  bool Read(DataKind kind, void* dst) {
    return ReadFieldValue(*field, kind, record.data(), record.size(), dst);
  }
  void Write(DataKind kind, const void* src) {
    WriteFieldValue(*field, kind, src, record.data(), record.size());
  }
};

struct KindCase {
  // Becomes part of the test's name through the lambda at the instantiation, so it must be unique
  // in its table and made of characters GoogleTest accepts there, such as letters and digits.
  const char* name;
  char letter;
  int size;
  int precision;
  // Decides the kind of wider numbers without decimals: N of width 8 gives dkFloat when true and
  // dkInteger when false. Widths 3 and 4 give dkSmallInt under either setting.
  bool useFloat;
  DataKind kind;
  // Expected letter once set: a lower-case c comes back as C, and a letter that isn't recognized
  // comes back as 0 while size and precision stay as given.
  char letterAfter;
  int sizeAfter;
  int precisionAfter;
};

class LetterToKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(LetterToKind, DerivesKindAndWidth) {
  const KindCase& c = GetParam();
  OneField f(c.letter, c.size, c.precision, c.useFloat);
  EXPECT_EQ(f.field->FieldType(), c.kind);
  EXPECT_EQ(f.field->NativeFieldType(), c.letterAfter);
  EXPECT_EQ(f.field->Size(), c.sizeAfter);
  EXPECT_EQ(f.field->Precision(), c.precisionAfter);
}

// The inputs are often wrong on purpose, to show the correction. Fixed-width letters override the
// size, as with D (3 to 8) and M (4 to 10). Text is capped at 65534 and numbers at 20. Decimals
// must leave room for a digit and the point, so N of width 4 with 3 decimals keeps 2. With the
// float flag off, width 8 fits a 32-bit integer but width 10 needs dkLargeInt, as ten digits can
// exceed 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Letters, LetterToKind,
    ::testing::Values(KindCase{"C", 'C', 30, 3, true, dkString, 'C', 30, 0},
                      KindCase{"LowerCaseC", 'c', 10, 0, true, dkString, 'C', 10, 0},
                      KindCase{"WideC", 'C', 70000, 0, true, dkString, 'C', 65534, 0},
                      KindCase{"D", 'D', 3, 2, true, dkDate, 'D', 8, 0},
                      KindCase{"L", 'L', 5, 0, true, dkBoolean, 'L', 1, 0},
                      KindCase{"M", 'M', 4, 0, true, dkMemo, 'M', 10, 0},
                      KindCase{"B", 'B', 10, 0, true, dkBlob, 'B', 10, 0},
                      KindCase{"G", 'G', 10, 0, true, dkOle, 'G', 10, 0},
                      KindCase{"NWithDecimals", 'N', 6, 2, false, dkFloat, 'N', 6, 2},
                      KindCase{"NSmall", 'N', 3, 0, true, dkSmallInt, 'N', 3, 0},
                      KindCase{"N8Float", 'N', 8, 0, true, dkFloat, 'N', 8, 0},
                      KindCase{"N8Integer", 'N', 8, 0, false, dkInteger, 'N', 8, 0},
                      KindCase{"N10LargeInt", 'N', 10, 0, false, dkLargeInt, 'N', 10, 0},
                      KindCase{"FSmall", 'F', 4, 0, false, dkSmallInt, 'F', 4, 0},
                      KindCase{"NTooWide", 'N', 25, 1, true, dkFloat, 'N', 20, 1},
                      KindCase{"NTooManyDecimals", 'N', 4, 3, true, dkFloat, 'N', 4, 2},
                      KindCase{"I", 'I', 9, 0, true, dkInteger, 'I', 4, 0},
                      KindCase{"AutoInc", '+', 9, 0, true, dkAutoInc, '+', 4, 0},
                      KindCase{"O", 'O', 1, 0, true, dkFloat, 'O', 8, 0},
                      KindCase{"At", '@', 1, 0, true, dkDateTime, '@', 8, 0},
                      KindCase{"T", 'T', 14, 0, true, dkDateTime, 'T', 14, 0},
                      KindCase{"Unknown", 'X', 7, 1, true, dkUnknown, 0, 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindLetterCase {
  const char* name;
  DataKind kind;
  TableFormat format;
  char letter;
};

class KindToLetter : public ::testing::TestWithParam<KindLetterCase> {};

TEST_P(KindToLetter, DerivesTheLetter) {
  const KindLetterCase& c = GetParam();
  TDbfFieldDefs defs;
  defs.SetFormat(c.format);
  TDbfFieldDef& f = defs.AddFieldDef();
  f.SetFieldType(c.kind);
  EXPECT_EQ(f.NativeFieldType(), c.letter);
}

// Several kinds share a letter, so the mapping can't be reversed: dkWord and dkCurrency both give
// N, and setting N derives a kind from the width instead. Only dkInteger is listed under two
// formats.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindToLetter,
    ::testing::Values(KindLetterCase{"String", dkString, tfDBase4, 'C'},
                      KindLetterCase{"FixedChar", dkFixedChar, tfDBase4, 'C'},
                      KindLetterCase{"WideString", dkWideString, tfDBase4, 'C'},
                      KindLetterCase{"SmallInt", dkSmallInt, tfDBase4, 'N'},
                      KindLetterCase{"Word", dkWord, tfDBase4, 'N'},
                      KindLetterCase{"Float", dkFloat, tfDBase4, 'N'},
                      KindLetterCase{"Currency", dkCurrency, tfDBase4, 'N'},
                      KindLetterCase{"LargeInt", dkLargeInt, tfDBase4, 'N'},
                      KindLetterCase{"IntegerLevel4", dkInteger, tfDBase4, 'N'},
                      KindLetterCase{"IntegerLevel7", dkInteger, tfDBase7, 'I'},
                      KindLetterCase{"Boolean", dkBoolean, tfDBase4, 'L'},
                      KindLetterCase{"Date", dkDate, tfDBase4, 'D'},
                      KindLetterCase{"DateTime", dkDateTime, tfDBase4, '@'},
                      KindLetterCase{"AutoInc", dkAutoInc, tfDBase4, '+'},
                      KindLetterCase{"Blob", dkBlob, tfDBase4, 'B'},
                      KindLetterCase{"Memo", dkMemo, tfDBase4, 'M'},
                      KindLetterCase{"Ole", dkOle, tfDBase4, 'G'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldDef, KindWithoutLetterNamesFieldAndKind) {
  TDbfFieldDefs defs;
  TDbfFieldDef& f = defs.AddFieldDef();
  f.SetFieldName("POIDS");
  try {
    f.SetFieldType(dkUnknown);
    // Reached only if nothing was thrown. FAIL returns from the test, so the check after the catch
    // block runs only when the error came.
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_NE(std::string(e.what()).find("POIDS"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("$00"), std::string::npos);
  }
  // A refused kind leaves the definition without a letter, the same 0 that an unrecognized letter
  // gives.
  EXPECT_EQ(f.NativeFieldType(), 0);
}

// One definition is reused for all three kinds, so ApplyKindWidth must replace what the kind
// before left behind: 18 with 9 decimals becomes 16 with 2, and then 9.
TEST(FieldDef, KindWidthsForNewTables) {
  TDbfFieldDefs defs;
  TDbfFieldDef& f = defs.AddFieldDef();
  f.SetFieldType(dkFloat);
  f.ApplyKindWidth(tfDBase4);
  EXPECT_EQ(f.Size(), 18);
  EXPECT_EQ(f.Precision(), 9);
  f.SetFieldType(dkCurrency);
  f.ApplyKindWidth(tfDBase4);
  EXPECT_EQ(f.Size(), 16);
  EXPECT_EQ(f.Precision(), 2);
  f.SetFieldType(dkInteger);
  f.ApplyKindWidth(tfDBase4);
  EXPECT_EQ(f.Size(), 9);
}

TEST(FieldDef, AssignCopiesEverything) {
  TDbfFieldDefs defs;
  TDbfFieldDef& a = defs.AddFieldDef();
  // The reference a is still used after this second AddFieldDef, so the collection must not move
  // its existing definitions when it grows.
  TDbfFieldDef& b = defs.AddFieldDef();
  b.SetFieldName("NOM");
  b.SetSize(30);
  b.SetNativeFieldType('C');
  b.SetOffset(5);
  b.SetRequired(true);
  a.Assign(b);
  EXPECT_EQ(a.FieldName(), "NOM");
  EXPECT_EQ(a.Size(), 30);
  EXPECT_EQ(a.FieldType(), dkString);
  EXPECT_EQ(a.Offset(), 5);
  EXPECT_TRUE(a.Required());
  // b was added second, so its position counted from zero is 1, and Assign records that number in
  // a.
  EXPECT_EQ(a.CopyFrom(), 1);
}

// ---- Reading text fields ----

struct ReadCase {
  const char* name;
  char letter;
  int size;
  int precision;
  std::string bytes;
  DataKind kind;
  bool hasValue;
  // A double holds whole numbers exactly up to 2^53, so one member can carry the expected value
  // for the 64-bit cases too, such as 12345678901.
  double number;     // integer, boolean, float and date kinds (date: day number)
  std::string text;  // dkString
};

class ReadText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadText, Converts) {
  const ReadCase& c = GetParam();
  OneField f(c.letter, c.size, c.precision);
  f.Set(c.bytes);
  // Asking with a null destination must give the same answer as the real read below.
  EXPECT_EQ(f.Read(c.kind, nullptr), c.hasValue);
  union {
    char text[64];
    int16_t i16;
    int32_t i32;
    int64_t i64;
    double d;
  } v;
  // The fill has no zero byte, so the text comparison works only if the read writes its own
  // terminator, and a numeric read that stores nothing can't pass by finding a leftover zero.
  std::memset(&v, 0x5A, sizeof v);
  EXPECT_EQ(f.Read(c.kind, &v), c.hasValue);
  switch (c.kind) {
    case dkString:
      // Checked even when there is no value: a blank text field must still store an empty string.
      // The numeric kinds below are compared only when a value is expected.
      EXPECT_EQ(std::string(v.text), c.text);
      break;
    case dkSmallInt:
    // Booleans are passed as 16-bit integers, 1 or 0, so they share the member used for
    // dkSmallInt. A caller's buffer for them needs two bytes, not one.
    case dkBoolean:
      if (c.hasValue) {
        EXPECT_EQ(v.i16, c.number);
      }
      break;
    case dkInteger:
    case dkDate:
      if (c.hasValue) {
        EXPECT_EQ(v.i32, c.number);
      }
      break;
    case dkLargeInt:
      if (c.hasValue) {
        EXPECT_EQ(v.i64, static_cast<int64_t>(c.number));
      }
      break;
    default:
      if (c.hasValue) {
        EXPECT_DOUBLE_EQ(v.d, c.number);
      }
      break;
  }
}

// Computed with the library's own function, so the leap day case checks that reading a date field
// and DayNumber agree. The fixed numbers in the KnownDays test anchor DayNumber itself.
const double kDay2004_02_29 = DayNumber(2004, 2, 29);

// Blank and unreadable are different: blanks give no value, while " 1x" has a value and reads as
// 0. A date with numeric parts that doesn't exist, such as 30 February, reads as 693594
// (1899-12-30). Parts that are not numbers each read as 1, which gives 1 January of year 1, day 1.
// Date-times are milliseconds, the day number times 86400000 plus the time of day: 01:02:03 is
// 3723 seconds, so 3723000. A question mark means no value in a logical field only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadText,
    ::testing::Values(
        ReadCase{"StringKeepsLeadingBlanks", 'C', 6, 0, "  AB  ", dkString, true, 0, "  AB"},
        ReadCase{"StringOfBlanksIsEmpty", 'C', 4, 0, "    ", dkString, false, 0, ""},
        ReadCase{"NumberOfBlanksHasNoValue", 'N', 3, 0, "   ", dkSmallInt, false, 0, ""},
        ReadCase{"SmallInt", 'N', 3, 0, "  7", dkSmallInt, true, 7, ""},
        ReadCase{"NegativeInteger", 'N', 6, 0, "   -42", dkInteger, true, -42, ""},
        ReadCase{"NotANumberReadsZero", 'N', 3, 0, " 1x", dkSmallInt, true, 0, ""},
        ReadCase{"LargeInt", 'N', 12, 0, " 12345678901", dkLargeInt, true, 12345678901.0, ""},
        ReadCase{"Float", 'N', 6, 2, " 72.46", dkFloat, true, 72.46, ""},
        ReadCase{"NegativeFloat", 'N', 7, 2, " -12.50", dkFloat, true, -12.5, ""},
        ReadCase{"FloatNotANumber", 'N', 6, 2, "  7,46", dkFloat, true, 0, ""},
        // Y is true as in the tables other programs write (T/F is what this engine writes).
        ReadCase{"LogicalY", 'L', 1, 0, "Y", dkBoolean, true, 1, ""},
        ReadCase{"LogicalLowerY", 'L', 1, 0, "y", dkBoolean, true, 1, ""},
        ReadCase{"LogicalUpperT", 'L', 1, 0, "T", dkBoolean, true, 1, ""},
        ReadCase{"LogicalLowerT", 'L', 1, 0, "t", dkBoolean, true, 1, ""},
        ReadCase{"LogicalF", 'L', 1, 0, "F", dkBoolean, true, 0, ""},
        ReadCase{"LogicalLowerF", 'L', 1, 0, "f", dkBoolean, true, 0, ""},
        ReadCase{"LogicalN", 'L', 1, 0, "N", dkBoolean, true, 0, ""},
        ReadCase{"LogicalLowerN", 'L', 1, 0, "n", dkBoolean, true, 0, ""},
        ReadCase{"LogicalQuestionMarkHasNoValue", 'L', 1, 0, "?", dkBoolean, false, 0, ""},
        ReadCase{"LogicalQuestionMarkAsTextIsEmpty", 'L', 1, 0, "?", dkString, false, 0, ""},
        ReadCase{"LogicalBlank", 'L', 1, 0, " ", dkBoolean, false, 0, ""},
        ReadCase{"QuestionMarkInTextIsText", 'C', 1, 0, "?", dkString, true, 0, "?"},
        ReadCase{"LeapDay", 'D', 8, 0, "20040229", dkDate, true, kDay2004_02_29, ""},
        ReadCase{"ThirtiethFebruary", 'D', 8, 0, "20040230", dkDate, true, 693594, ""},
        ReadCase{"PartsNotNumbersReadAsOne", 'D', 8, 0, "ABCDEFGH", dkDate, true, 1, ""},
        ReadCase{"MonthThirteen", 'D', 8, 0, "20041301", dkDate, true, 693594, ""},
        ReadCase{"BlankDate", 'D', 8, 0, "        ", dkDate, false, 0, ""},
        ReadCase{"DateAsDateTime", 'D', 8, 0, "18991230", dkDateTime, true, 693594.0 * 86400000.0,
                 ""},
        ReadCase{"TextDateTime", 'T', 14, 0, "18991230010203", dkDateTime, true,
                 693594.0 * 86400000.0 + 3723000.0, ""},
        ReadCase{"MemoBlockNumber", 'M', 10, 0, "        12", dkInteger, true, 12, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFieldValue, NoRecordNoValue) {
  OneField f('C', 4, 0);
  // A null record of length zero means that there is no value and is not an error, unlike a field
  // that lies outside a real record.
  EXPECT_FALSE(ReadFieldValue(*f.field, dkString, nullptr, 0, nullptr));
}

TEST(ReadFieldValue, FieldOutsideTheRecordIsAnError) {
  OneField f('C', 4, 0);
  // The record was sized for offset 1 and has 5 bytes. From offset 3 the four bytes would end at
  // 7, past its end, and the read must throw even with a null destination.
  f.field->SetOffset(3);
  EXPECT_THROW(f.Read(dkString, nullptr), EDbfError);
}

// ---- Writing text fields ----

struct WriteCase {
  const char* name;
  char letter;
  int size;
  int precision;
  DataKind kind;
  double number;
  const char* text;  // dkString source
  std::string bytes;
};

class WriteText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteText, Converts) {
  const WriteCase& c = GetParam();
  OneField f(c.letter, c.size, c.precision);
  // The guard counts in the size passed to the write, so a bounds check against the record would
  // not notice one byte too many. Only the comparison of the last byte does.
  f.record.push_back('#');  // a guard byte after the field
  int16_t i16 = static_cast<int16_t>(c.number);
  int32_t i32 = static_cast<int32_t>(c.number);
  int64_t i64 = static_cast<int64_t>(c.number);
  double d = c.number;
  const void* src = nullptr;
  switch (c.kind) {
    case dkString:
      src = c.text;
      break;
    case dkSmallInt:
    case dkBoolean:
      src = &i16;
      break;
    case dkInteger:
    case dkDate:
      src = &i32;
      break;
    case dkLargeInt:
      src = &i64;
      break;
    // dkUnknown with a null source stands for writing no value, which leaves the field blank.
    case dkUnknown:
      src = nullptr;
      break;
    default:
      src = &d;
      break;
  }
  f.Write(c.kind, src);
  EXPECT_EQ(std::string(f.record.begin() + 1, f.record.end() - 1), c.bytes);
  // The deletion flag in front belongs to the record, so writing a field must leave it alone.
  EXPECT_EQ(f.record.front(), ' ');
  EXPECT_EQ(f.record.back(), '#');
}

// Integers are padded with zeros after the sign (-42 in width 5 is -0042), floats with blanks in
// front. Text too long is cut, whereas numbers too long are refused, as the next suite shows.
// Rounding comes before the sign is settled, so -0.01 with one decimal is 0.0 without a minus. In
// binary 99.565 lies just below the tie, yet its 15-digit text ends in 5, so it becomes 99.57.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteText,
    ::testing::Values(
        WriteCase{"FloatRounded", 'N', 5, 1, dkFloat, 72.46, nullptr, " 72.5"},
        WriteCase{"SmallIntZeroPadded", 'N', 4, 0, dkSmallInt, 3, nullptr, "0003"},
        WriteCase{"NegativeIntegerZeroPadded", 'N', 5, 0, dkInteger, -42, nullptr, "-0042"},
        WriteCase{"IntegerZeroPadded", 'N', 5, 0, dkInteger, 42, nullptr, "00042"},
        WriteCase{"LargeInt", 'N', 12, 0, dkLargeInt, 12345678901.0, nullptr, "012345678901"},
        WriteCase{"StringCut", 'C', 10, 0, dkString, 0, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
        WriteCase{"StringPadded", 'C', 6, 0, dkString, 0, "AB", "AB    "},
        WriteCase{"NoValueIntoDate", 'D', 8, 0, dkUnknown, 0, nullptr, "        "},
        WriteCase{"Date", 'D', 8, 0, dkDate, static_cast<double>(DayNumber(2026, 12, 20)), nullptr,
                  "20261220"},
        WriteCase{"DateTimeText", 'T', 14, 0, dkDateTime, 693594.0 * 86400000.0 + 3723000.0,
                  nullptr, "18991230010203"},
        WriteCase{"True", 'L', 1, 0, dkBoolean, 1, nullptr, "T"},
        WriteCase{"False", 'L', 1, 0, dkBoolean, 0, nullptr, "F"},
        WriteCase{"NegativeFloat", 'N', 7, 2, dkFloat, -3.14159, nullptr, "  -3.14"},
        WriteCase{"TinyNegativeRoundsToZero", 'N', 5, 1, dkFloat, -0.01, nullptr, "  0.0"},
        WriteCase{"FloatExactWidth", 'N', 6, 2, dkFloat, 123.456, nullptr, "123.46"},
        // Ties go away from zero, judged on the value's 15-digit decimal text.
        WriteCase{"TieRoundsUp", 'N', 6, 2, dkFloat, 41.625, nullptr, " 41.63"},
        WriteCase{"TieBelowInBinaryRoundsUp", 'N', 6, 2, dkFloat, 99.565, nullptr, " 99.57"},
        WriteCase{"NegativeTieRoundsAwayFromZero", 'N', 7, 2, dkFloat, -41.625, nullptr, " -41.63"},
        WriteCase{"TieInTheThousandths", 'N', 6, 2, dkFloat, 1.005, nullptr, "  1.01"},
        WriteCase{"TieToAWholeNumber", 'N', 3, 0, dkFloat, 2.5, nullptr, "  3"},
        WriteCase{"CarryThroughNines", 'N', 6, 2, dkFloat, 9.995, nullptr, " 10.00"},
        WriteCase{"SmallTieRoundsUp", 'N', 4, 1, dkFloat, 0.05, nullptr, " 0.1"},
        WriteCase{"BelowHalfOfTheLastPlace", 'N', 6, 1, dkFloat, 0.04, nullptr, "   0.0"},
        WriteCase{"LargeWholeValue", 'N', 20, 2, dkFloat, 1e15, nullptr, " 1000000000000000.00"},
        WriteCase{"Zero", 'N', 5, 2, dkFloat, 0.0, nullptr, " 0.00"},
        WriteCase{"NegativeZero", 'N', 5, 2, dkFloat, -0.0, nullptr, " 0.00"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoFitCase {
  const char* name;
  char letter;
  int size;
  int precision;
  DataKind kind;
  double number;
  // The number as it would have been written, after rounding, which the error message must quote.
  const char* valueText;
};

class NumberDoesNotFit : public ::testing::TestWithParam<NoFitCase> {};

TEST_P(NumberDoesNotFit, IsRefusedAndNothingIsWritten) {
  const NoFitCase& c = GetParam();
  OneField f(c.letter, c.size, c.precision);
  // Replaces the name F from the helper, since a single letter could turn up in the message by
  // chance.
  f.field->SetFieldName("TAILLE");
  // Taken before the write, so that the last check can show that a refused value changes no byte,
  // not even by blanking the field first.
  const std::vector<uint8_t> before = f.record;
  int16_t i16 = static_cast<int16_t>(c.number);
  int32_t i32 = static_cast<int32_t>(c.number);
  double d = c.number;
  // The table uses just these three kinds. A row of another kind would pass the address of the
  // double, so a new kind needs its own branch here.
  const void* src = c.kind == dkSmallInt  ? static_cast<const void*>(&i16)
                    : c.kind == dkInteger ? static_cast<const void*>(&i32)
                                          : static_cast<const void*>(&d);
  try {
    f.Write(c.kind, src);
    FAIL() << "the value should have been refused";
  } catch (const EDbfError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("TAILLE"), std::string::npos) << message;
    // The fit is judged on the rounded text: 99.999 with two decimals becomes 100.00, six
    // characters for a field of five, although the whole part of the value has only two digits.
    EXPECT_NE(message.find(c.valueText), std::string::npos) << message;
  }
  EXPECT_EQ(f.record, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberDoesNotFit,
    ::testing::Values(NoFitCase{"IntegerTooWide", 'N', 3, 0, dkSmallInt, 1750, "1750"},
                      NoFitCase{"NegativeTooWide", 'N', 3, 0, dkInteger, -100, "-100"},
                      NoFitCase{"FloatTooWide", 'N', 6, 2, dkFloat, 1234.5, "1234.50"},
                      NoFitCase{"FloatRoundsUpTooWide", 'N', 5, 2, dkFloat, 99.999, "100.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A C++ locale whose decimal separator is a comma.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(WriteFieldValue, CommaLocaleStillWritesAndReadsAPoint) {
  // The locale object takes ownership of the CommaPunct facet, so nothing deletes it here. A
  // locale built this way has no name, so making it global can't be relied on to change the C
  // library's locale, which is set separately below.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const char* c = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string savedC = c ? c : "C";
  // Where the machine has a comma locale for the C library too, use it as well.
  if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  OneField f('N', 6, 2);
  double d = 72.46;
  f.Write(dkFloat, &d);
  const std::string written = f.Bytes();
  double back = 0;
  const bool has = f.Read(dkFloat, &back);
  f.Set("  7,46");
  // Starts at -1 so that the 0 expected below must have been stored by the read.
  double comma = -1;
  f.Read(dkFloat, &comma);
  // Both locales are put back before the checks, so that neither failure messages nor later tests
  // run with a decimal comma. The results were kept in local variables for that reason.
  std::setlocale(LC_NUMERIC, savedC.c_str());
  std::locale::global(previous);
  EXPECT_EQ(written, " 72.46");
  EXPECT_TRUE(has);
  EXPECT_DOUBLE_EQ(back, 72.46);
  EXPECT_EQ(comma, 0);  // a comma is no decimal point in a data file
}

// ---- Binary fields ----

TEST(BinaryFields, IntegerStoresTheValueWithItsSignBitInverted) {
  // Bytes are stored most significant first with the top bit flipped: 1 becomes 80 00 00 01 and -1
  // becomes 7F FF FF FF. Compared as plain bytes, negative numbers therefore come before positive
  // ones.
  OneField f('I', 4, 0);
  int32_t v = 1;
  f.Write(dkInteger, &v);
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  EXPECT_EQ(f.Bytes(), std::string("\x80\x00\x00\x01", 4));
  v = -1;
  f.Write(dkInteger, &v);
  EXPECT_EQ(f.Bytes(), std::string("\x7F\xFF\xFF\xFF", 4));
  int32_t back = 0;
  EXPECT_TRUE(f.Read(dkInteger, &back));
  EXPECT_EQ(back, -1);
  // Four zero bytes mean no value. In this encoding they are also the pattern of -2147483648, so
  // that number can't be told from an empty field.
  f.Set(std::string(4, '\0'));
  EXPECT_FALSE(f.Read(dkInteger, &back));
}

TEST(BinaryFields, DoubleRoundTripsAndSortsAsBytes) {
  OneField f('O', 8, 0);
  std::vector<std::string> stored;
  // The values must stay in ascending order, as the loop below compares neighbours. Two negatives
  // are needed: flipping the sign bit alone would put them before the positives but leave -1000.5
  // after -2.0.
  for (double v : {-1000.5, -2.0, 0.5, 3.0, 1e10}) {
    f.Write(dkFloat, &v);
    stored.push_back(f.Bytes());
    double back = 0;
    ASSERT_TRUE(f.Read(dkFloat, &back));
    EXPECT_DOUBLE_EQ(back, v);
  }
  // std::string compares its characters as unsigned bytes, so this is the order that a bytewise
  // comparison of the stored fields would give.
  for (size_t i = 1; i < stored.size(); ++i) EXPECT_LT(stored[i - 1], stored[i]);
}

TEST(BinaryFields, TimestampIsTheDoubleMostSignificantByteFirst) {
  OneField f('@', 8, 0);
  double v = 1.0;
  f.Write(dkDateTime, &v);
  // 1.0 is 3FF0000000000000 as an IEEE double, and the bytes appear unchanged. With an inverted
  // sign bit, the first byte would be BF.
  EXPECT_EQ(f.Bytes(), std::string("\x3F\xF0\0\0\0\0\0\0", 8));
  double back = 0;
  EXPECT_TRUE(f.Read(dkDateTime, &back));
  EXPECT_EQ(back, 1.0);
}

TEST(BlankRecord, BlanksTextAndZeroesBinaryFields) {
  TDbfFieldDefs defs;
  TDbfFieldDef& c = defs.AddFieldDef();
  c.SetSize(3);
  c.SetNativeFieldType('C');
  c.SetOffset(1);
  TDbfFieldDef& i = defs.AddFieldDef();
  i.SetNativeFieldType('I');
  i.SetOffset(4);
  // The fill is neither a blank nor a zero, so any byte that BlankRecord skips shows up, the
  // deletion flag included.
  std::vector<uint8_t> record(8, 0x77);
  BlankRecord(defs, record.data(), record.size());
  EXPECT_EQ(record, (std::vector<uint8_t>{' ', ' ', ' ', ' ', 0, 0, 0, 0}));
}

struct LeapCase {
  // Free text with blanks is fine here, as it is only shown by SCOPED_TRACE and never becomes part
  // of a test name.
  const char* name;
  int year;
  bool leap;
};

TEST(DayNumber, LeapYearsOfTheGregorianCalendar) {
  const LeapCase cases[] = {
      {"every fourth year", 2004, true}, {"a century is not", 1900, false},
      {"nor is 2100", 2100, false},      {"every fourth century is", 2000, true},
      {"an ordinary year", 2026, false}, {"the year 4", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsLeapYear(c.year), c.leap);
    EXPECT_EQ(IsValidDate(c.year, 2, 29), c.leap);
    // From 28 February to 1 March is two days when the 29th exists and one when it doesn't, so the
    // day count must follow the same rule as IsLeapYear.
    EXPECT_EQ(DayNumber(c.year, 3, 1) - DayNumber(c.year, 2, 28), c.leap ? 2 : 1);
  }
}

TEST(DayNumber, KnownDays) {
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  EXPECT_EQ(DayNumber(1899, 12, 30), 693594);
  CivilDate d;
  // Chosen at the edges: in year 1, days 59 and 60 are 28 February and 1 March, and 365 and 366
  // are its last day and the first of year 2. The last number is 31 December 9999.
  for (int32_t n : {1, 59, 60, 365, 366, 693594, 730000, 3652059}) {
    ASSERT_TRUE(DateOfDayNumber(n, d));
    EXPECT_EQ(DayNumber(d.year, d.month, d.day), n);
  }
  // Day numbers run from 1 to 3652059. One step outside at either end is reported by the return
  // value and not by an exception.
  EXPECT_FALSE(DateOfDayNumber(0, d));
  EXPECT_FALSE(DateOfDayNumber(3652060, d));
  EXPECT_EQ(DayNumber(9999, 12, 31), 3652059);
}

}  // namespace
}  // namespace dbf
