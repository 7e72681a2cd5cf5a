// The table parser: field holders, SetExpression, EvaluateRecord, result length, filters.
#include "dbf/expr/dbf_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"
#include "dbf/record/field_value.h"
#include "dbf/table/dbf_key_parser.h"

namespace dbf {
namespace {

// One row of the field list below. The constructor reads size as bytes in the record and adds it
// up to place the next field; precision is the number of decimals of a numeric field.
struct FieldShape {
  const char* name;
  char letter;
  int size;
  int precision;
};

// A table of the exam fields and a few others, code page 850, built field by field.
class ParserTable {
 public:
  // Builds the definitions, then the table over them, then a blank record, in that order: the
  // table gets the address of fields_, and Blank asks the table for the record size. The members
  // are declared in the same order, so table_ is destroyed before the definitions it was given.
  ParserTable() {
    fields_.SetUseFloatFields(false);
    const FieldShape shapes[] = {
        {"NOM", 'C', 30, 0},   {"PRENOM", 'C', 30, 0},    {"NAISSANCE", 'D', 8, 0},
        {"EXAMEN", 'D', 8, 0}, {"TAILLE", 'N', 3, 0},     {"ACTUEL", 'N', 6, 2},
        {"VILLE", 'C', 41, 0}, {"ACTIF", 'L', 1, 0},      {"COMPTE", 'N', 12, 0},
        {"NUMERO", 'N', 7, 0}, {"REMARQUES", 'M', 10, 0},
    };
    // Byte 0 of a dBase record holds the deletion mark, so fields start at 1. Adding up the sizes
    // puts NOM at 1, PRENOM at 31, NAISSANCE at 61 and so on, up to REMARQUES at 147.
    int offset = 1;
    for (const FieldShape& shape : shapes) {
      TDbfFieldDef& f = fields_.AddFieldDef();
      f.SetFieldName(shape.name);
      f.SetSize(shape.size);
      f.SetPrecision(shape.precision);
      f.SetNativeFieldType(shape.letter);
      f.SetOffset(offset);
      offset += shape.size;
    }
    table_ = std::make_unique<TFieldDefsTable>(&fields_, 850);
    Blank();
  }

  // The fixture keeps ownership. Tests declare the ParserTable before their parsers, so that the
  // table outlives them.
  const TParserTable* Table() const { return table_.get(); }
  const TDbfFieldDefs& Fields() const { return fields_; }
  // Points into record_ itself, so a later SetText or SetNumber changes the bytes a caller already
  // sees through it.
  const uint8_t* Record() const { return record_.data(); }

  // The zero fill gives the buffer its size and a known content; BlankRecord then writes the blank
  // form of the fields. Needs table_, so it cannot run before the constructor has made it.
  void Blank() {
    record_.assign(static_cast<size_t>(table_->RecordSize()), 0);
    table_->BlankRecord(record_.data());
  }
  // The pointer found is dereferenced at once, so the name has to be one of those the constructor
  // added.
  const TDbfFieldDef& Field(const char* name) const { return *table_->FindFieldDef(name); }
  // Stores the bytes as given, with no code page translation, and pads with blanks: "JEAN" in
  // PRENOM becomes four letters and 26 blanks. The text must not be longer than the field, since
  // the copy goes by the length of the text and would run into the next field.
  void SetText(const char* name, const std::string& bytes) {
    const TDbfFieldDef& f = Field(name);
    std::memset(&record_[static_cast<size_t>(f.Offset())], ' ', static_cast<size_t>(f.Size()));
    std::memcpy(&record_[static_cast<size_t>(f.Offset())], bytes.data(), bytes.size());
  }
  // The value is handed over as a double whatever the numeric kind of the field; dkFloat describes
  // the source, and the writer turns it into the field's own form. 5000000000 for COMPTE is still
  // exact in a double.
  void SetNumber(const char* name, double value) {
    WriteFieldValue(Field(name), dkFloat, &value, record_.data(), record_.size());
  }
  void SetDate(const char* name, int y, int m, int d) {
    // With dkDate the writer is given a 32-bit day number, so the date is converted before the
    // call.
    const int32_t day = DayNumber(y, m, d);
    WriteFieldValue(Field(name), dkDate, &day, record_.data(), record_.size());
  }

 private:
  TDbfFieldDefs fields_;
  std::unique_ptr<TFieldDefsTable> table_;
  std::vector<uint8_t> record_;
};

// Goes by the length and not by a closing zero: a raw field points into the middle of a record,
// where the next field follows directly.
std::string Text(const TExprValue& v) {
  return std::string(reinterpret_cast<const char*>(v.data), static_cast<size_t>(v.length));
}

// The kind of an N field follows from its width and decimals: 3 digits fit 16 bits, 7 digits fit
// 32, 12 digits need 64, and two decimals make it a float.
TEST(DbfParserFields, KindsOfTheTestTable) {
  ParserTable t;
  EXPECT_EQ(t.Field("TAILLE").FieldType(), dkSmallInt);
  EXPECT_EQ(t.Field("ACTUEL").FieldType(), dkFloat);
  EXPECT_EQ(t.Field("COMPTE").FieldType(), dkLargeInt);
  EXPECT_EQ(t.Field("NUMERO").FieldType(), dkInteger);
  EXPECT_EQ(t.Field("ACTIF").FieldType(), dkBoolean);
}

// One filter tried on one record. The name becomes part of the test name, so it has to be unique
// and made of letters and digits.
struct FilterCase {
  const char* name;
  const char* prenom_bytes;  // PRENOM as stored (code page 850), padded with blanks
  const char* expression;
  bool raw;
  bool ignore_case;
  bool passes;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// Both settings come before SetExpression because changing one clears the expression already set.
TEST_P(FilterTest, Passes) {
  const FilterCase& c = GetParam();
  ParserTable t;
  t.SetText("PRENOM", c.prenom_bytes);
  TDbfParser parser(t.Table());
  parser.SetRawFieldText(c.raw);
  parser.SetIgnoreCase(c.ignore_case);
  parser.SetExpression(c.expression);
  // Stops here if the text was refused. A parser without an expression lets no record pass, so the
  // cases expecting false would otherwise succeed for the wrong reason.
  ASSERT_EQ(parser.ResultKind(), ekBoolean) << parser.LastCompileError();
  EXPECT_EQ(parser.RecordPasses(t.Record()), c.passes);
}

// Translated text loses its trailing blanks, but a field of nothing but blanks keeps one, hence '
// ' matches and '' does not. Raw text is compared over its 30 bytes. Byte 82 hex is é in code page
// 850 and E9 hex is é in the Windows code page, so the translated case expects the second and the
// raw case the first. In LessByCollation é sorts with E and so before F, although its byte value
// is higher than that of F.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    ::testing::Values(
        FilterCase{"TranslatedJeanWithBlanks", "JEAN", "PRENOM ='JEAN'", false, false, true},
        FilterCase{"TranslatedJeanne", "JEANNE", "PRENOM ='JEAN'", false, false, false},
        FilterCase{"TranslatedJea", "JEA", "PRENOM ='JEAN'", false, false, false},
        FilterCase{"TranslatedLowerCase", "jean", "PRENOM ='JEAN'", false, false, false},
        FilterCase{"TranslatedIgnoringCase", "jean", "PRENOM ='JEAN'", false, true, true},
        FilterCase{"RawJeanWithBlanksCountsThem", "JEAN", "PRENOM ='JEAN'", true, false, false},
        FilterCase{"RawFullWidth", "JEAN", "PRENOM = 'JEAN                          '", true, false,
                   true},
        FilterCase{"BlankFieldIsOneBlank", "", "PRENOM = ' '", false, false, true},
        FilterCase{"BlankFieldIsNotEmpty", "", "PRENOM = ''", false, false, false},
        FilterCase{"LeadingBlanksKept", "  JEAN", "PRENOM = '  JEAN'", false, false, true},
        FilterCase{"LeadingBlanksNotDropped", "  JEAN", "PRENOM = 'JEAN'", false, false, false},
        FilterCase{"TranslatedToAnsi", "\x82LISE", "PRENOM = '\xE9LISE'", false, false, true},
        FilterCase{"RawIsUntranslated", "\x82LISE", "SUBSTR(PRENOM, 1, 5) = '\x82LISE'", true,
                   false, true},
        FilterCase{"NameAndFirstName", "JEAN", "NOM = 'DUPONT' AND PRENOM = 'JEAN'", false, false,
                   false},
        FilterCase{"LessByCollation", "\x82MILE", "PRENOM < 'F'", false, false, true},
        FilterCase{"Or", "JEAN", "PRENOM = 'X' OR PRENOM = 'JEAN'", false, false, true},
        FilterCase{"Not", "JEAN", "NOT PRENOM = 'JEAN'", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A field named alone is not compiled: the parser hands out the address of the field inside the
// record. The key therefore has no closing zero and lives no longer than the record buffer.
TEST(DbfParser, SingleFieldKeyIsTheRawField) {
  ParserTable t;
  t.SetText("NOM", "DUPONT");
  TDbfParser parser(t.Table());
  parser.SetExpression("NOM");
  EXPECT_FALSE(parser.IsCompiledExpression());
  EXPECT_EQ(parser.ResultKind(), ekString);
  EXPECT_EQ(parser.ResultLength(), 30);
  const uint8_t* key = parser.EvaluateRecord(t.Record());
  EXPECT_EQ(key, t.Record() + t.Field("NOM").Offset());  // nothing copied
  const TExprValue value = parser.EvaluateValue(t.Record());
  EXPECT_EQ(Text(value), "DUPONT" + std::string(24, ' '));
  parser.SetExpression("nom");  // a field name whatever its case
  EXPECT_FALSE(parser.IsCompiledExpression());
}

// No setting is changed here, so this also shows that raw text is the starting mode: each field
// brings its blanks, 30 + 30 = 60 bytes.
TEST(DbfParser, RawConcatenationKeepsBothWidths) {
  ParserTable t;
  t.SetText("NOM", "DUPONT");
  t.SetText("PRENOM", "JEAN");
  TDbfParser parser(t.Table());
  parser.SetExpression("NOM + PRENOM");
  EXPECT_TRUE(parser.IsCompiledExpression());
  EXPECT_EQ(parser.ResultLength(), 60);
  EXPECT_EQ(Text(parser.EvaluateValue(t.Record())),
            "DUPONT" + std::string(24, ' ') + "JEAN" + std::string(26, ' '));
}

// Without raw text the length of a result varies with the record. ResultLength does not follow the
// record just evaluated: it says 2 while the text has 10 characters.
TEST(DbfParser, TranslatedConcatenationJoinsTrimmedTexts) {
  ParserTable t;
  t.SetText("NOM", "DUPONT");
  t.SetText("PRENOM", "JEAN");
  TDbfParser parser(t.Table());
  parser.SetRawFieldText(false);
  parser.SetExpression("NOM + PRENOM");
  EXPECT_EQ(Text(parser.EvaluateValue(t.Record())), "DUPONTJEAN");
  EXPECT_EQ(parser.ResultLength(), 2);  // two blanks on a blank record
}

// One expression with its expected kind, which decides whether text or number is compared; the
// other one is left null or zero.
struct ValueCase {
  const char* expression;
  ExprKind kind;
  const char* text;  // for strings
  double number;     // for numbers (as double)
};

// One record serves the whole list. Integers are padded with zeros by STR and floats with blanks:
// 172 in five places is "00172", 72.5 in six with two decimals is " 72.50". EXAMEN is never set,
// so its date counts as day 0, which is 18991230. Sums take the wider kind of their operands: an
// integer with a float gives 72.5 + 172 = 244.5 as a float.
TEST(DbfParser, Values) {
  ParserTable t;
  t.SetText("NOM", "dupont");
  t.SetNumber("TAILLE", 172);
  t.SetNumber("ACTUEL", 72.5);
  // Above 4294967296, so a result cut to 32 bits would show.
  t.SetNumber("COMPTE", 5000000000.0);
  t.SetNumber("NUMERO", 41);
  // Comes back as 29358, the days from 30 December 1899 to 17 May 1980.
  t.SetDate("NAISSANCE", 1980, 5, 17);
  t.SetText("ACTIF", "T");
  const ValueCase cases[] = {
      {"STR(TAILLE, 3)", ekString, "172", 0},
      {"STR(TAILLE, 5)", ekString, "00172", 0},
      {"STR(ACTUEL, 6, 2)", ekString, " 72.50", 0},
      {"STR(ACTUEL, 5, 1)", ekString, " 72.5", 0},
      {"DTOS(NAISSANCE)", ekString, "19800517", 0},
      {"DTOS(EXAMEN)", ekString, "18991230", 0},
      {"UPPER(NOM)", ekString, "DUPONT                        ", 0},
      {"SUBSTR(NOM, 1, 3)", ekString, "dup", 0},
      {"UPPER(SUBSTR(NOM, 2, 3)) + DTOS(NAISSANCE)", ekString, "UPO19800517", 0},
      {"ACTIF", ekString, "T", 0},
      {"TAILLE", ekInteger, nullptr, 172},
      {"TAILLE + 1", ekInteger, nullptr, 173},
      {"NUMERO + TAILLE", ekInteger, nullptr, 213},
      {"ACTUEL", ekFloat, nullptr, 72.5},
      {"ACTUEL + TAILLE", ekFloat, nullptr, 244.5},
      {"COMPTE", ekLargeInt, nullptr, 5000000000.0},
      {"COMPTE + NUMERO", ekLargeInt, nullptr, 5000000041.0},
      {"NAISSANCE", ekDateTime, nullptr, 29358},
      {"ACTUEL > TAILLE", ekBoolean, nullptr, 0},
      {"COMPTE > ACTUEL", ekBoolean, nullptr, 1},
      {"ACTIF = 'T'", ekBoolean, nullptr, 1},
  };
  for (const ValueCase& c : cases) {
    TDbfParser parser(t.Table());
    parser.SetExpression(c.expression);
    // The switch below reads the bytes by the expected kind, so a wrong kind has to end the test
    // before they are read.
    ASSERT_EQ(parser.ResultKind(), c.kind) << c.expression << ": " << parser.LastCompileError();
    const TExprValue v = parser.EvaluateValue(t.Record());
    switch (c.kind) {
      case ekString:
        EXPECT_EQ(Text(v), c.text) << c.expression;
        break;
      case ekBoolean:
        // A boolean result is one byte, 0 or 1.
        EXPECT_EQ(v.data[0], c.number) << c.expression;
        break;
      case ekInteger: {
        int32_t i;
        // Copied out instead of read through a cast pointer, because the result is a byte pointer
        // with no promise of alignment for wider types.
        std::memcpy(&i, v.data, 4);
        EXPECT_EQ(i, c.number) << c.expression;
        EXPECT_EQ(parser.ResultLength(), 4);
        break;
      }
      case ekLargeInt: {
        int64_t l;
        std::memcpy(&l, v.data, 8);
        // The expected numbers are held as doubles; they lie far below 2 to the power of 53, so
        // the conversion loses nothing.
        EXPECT_EQ(static_cast<double>(l), c.number) << c.expression;
        break;
      }
      // Floats and dates both arrive here: a date result is a double holding the day number.
      default: {
        double d;
        std::memcpy(&d, v.data, 8);
        EXPECT_DOUBLE_EQ(d, c.number) << c.expression;
        EXPECT_EQ(parser.ResultLength(), 8);
      }
    }
  }
}

struct RefusedCase {
  const char* expression;
  const char* error;
};

// Compile errors are kept for LastCompileError instead of being thrown. The minus sign is no word
// of this parser, so it is looked up like a field name and reported as one. A date has no
// comparison with a number, and a memo field cannot serve as an operand.
TEST(DbfParser, RefusedTextsDoNotCompileAndRaiseNothing) {
  ParserTable t;
  const RefusedCase cases[] = {
      {"TAILLE - 1", "Index based on unknown field \"-\"."},
      {"EXAMEN > 0", "Argument type mismatch"},
      {"INCONNU = 'x'", "Index based on unknown field \"INCONNU\"."},
      {"REMARQUES = 'x'", "Field \"REMARQUES\" is an invalid field type to base index on."},
      {"NOM = ", "Function or operand has too few arguments"},
  };
  for (const RefusedCase& c : cases) {
    TDbfParser parser(t.Table());
    EXPECT_NO_THROW(parser.SetExpression(c.expression)) << c.expression;
    EXPECT_EQ(parser.ResultKind(), ekUnknown) << c.expression;
    EXPECT_EQ(parser.LastCompileError(), c.error) << c.expression;
    // The refused text is still kept, so a caller can show it beside the message.
    EXPECT_EQ(parser.ExpressionText(), c.expression);
  }
}

// Counterpart of the refused texts above: a field named alone skips the compiler, so its error is
// thrown to the caller and not recorded.
TEST(DbfParser, SingleFieldErrorsReachTheCaller) {
  ParserTable t;
  TDbfParser parser(t.Table());
  try {
    parser.SetExpression("REMARQUES");
    // Reached only when nothing was thrown; without it a missing exception would go unnoticed.
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Field \"REMARQUES\" is an invalid field type to base index on.");
  }
  // The throw leaves no half-set expression behind: the kind is unknown and records are turned
  // away.
  EXPECT_EQ(parser.ResultKind(), ekUnknown);
  EXPECT_FALSE(parser.RecordPasses(t.Record()));
}

// One text tried on a table whose fields UPPER and STR share their names with functions.
struct FunctionNameCase {
  const char* name;
  const char* expression;
  bool compiles;
  const char* error;  // the message of the failure (thrown for a single field)
};

class DbfParserFunctionName : public ::testing::TestWithParam<FunctionNameCase> {};

// A field named like a function with arguments cannot be read in an expression; the message
// names the field and says why. The function itself still works.
TEST_P(DbfParserFunctionName, NamesTheField) {
  const FunctionNameCase& c = GetParam();
  TDbfFieldDefs fields;
  int offset = 1;
  for (const char* name : {"UPPER", "STR", "NOM"}) {
    TDbfFieldDef& f = fields.AddFieldDef();
    f.SetFieldName(name);
    f.SetSize(10);
    f.SetNativeFieldType('C');
    f.SetOffset(offset);
    offset += 10;
  }
  TFieldDefsTable table(&fields, 850);
  TDbfParser parser(&table);
  // Gathers the message from either way of failing: thrown for a lone field, recorded for a longer
  // expression. It stays empty when the text compiles, which is what the last two cases expect.
  std::string error;
  try {
    parser.SetExpression(c.expression);
    error = parser.LastCompileError();
  } catch (const EDbfError& e) {
    error = e.what();
  }
  EXPECT_EQ(parser.ResultKind() != ekUnknown, c.compiles) << error;
  EXPECT_EQ(error, c.error);
}

// The name is refused where it stands as an operand. Followed by its arguments it is the function,
// and inside quotes it is plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfParserFunctionName,
    ::testing::Values(
        FunctionNameCase{"SingleField", "UPPER", false,
                         "Field \"UPPER\" cannot be used in an expression: its name is that of a "
                         "function."},
        FunctionNameCase{"InAFilter", "NOM = 'A' AND STR = 'x'", false,
                         "Field \"STR\" cannot be used in an expression: its name is that of a "
                         "function."},
        FunctionNameCase{"TheFunctionItself", "UPPER(NOM) = 'A'", true, ""},
        FunctionNameCase{"InsideQuotes", "NOM = 'UPPER'", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit lies between the two texts: 30 + 30 + 41 = 101 is refused by an exception, 30 + 30 +
// 40 = 100 is taken. The second text goes to the same parser, which must still work after the
// throw.
TEST(DbfParser, ResultOf101CharactersIsTooLong) {
  ParserTable t;
  TDbfParser parser(t.Table());
  try {
    parser.SetExpression("NOM + PRENOM + VILLE");
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(),
                 "Index result for \"NOM + PRENOM + VILLE\" too long, >100 characters (101).");
  }
  parser.SetExpression("NOM + PRENOM + SUBSTR(VILLE, 1, 40)");
  EXPECT_EQ(parser.ResultLength(), 100);
}

TEST(DbfParser, FailedFilterLetsNoRecordPass) {
  ParserTable t;
  t.SetText("PRENOM", "JEAN");
  TDbfParser parser(t.Table());
  parser.SetRawFieldText(false);
  parser.SetExpression("PRENOM = 'JEAN'");
  // Shows first that the record passes, so the refusal below comes from the failed text and not
  // from the data.
  ASSERT_TRUE(parser.RecordPasses(t.Record()));
  parser.SetExpression("PRENOM = ");
  EXPECT_FALSE(parser.RecordPasses(t.Record()));
  // Even without an expression the result is a readable pointer, here to a zero byte, so callers
  // need no null check.
  EXPECT_EQ(parser.EvaluateRecord(t.Record())[0], 0);
}

// A caller who changes a setting has to set the expression again. Until then the text is empty and
// no record passes; afterwards the new rule holds, and 'jean' no longer equals 'JEAN'.
TEST(DbfParser, ChangingASettingClearsTheExpression) {
  ParserTable t;
  t.SetText("PRENOM", "jean");
  TDbfParser parser(t.Table());
  parser.SetRawFieldText(false);
  parser.SetExpression("PRENOM = 'JEAN'");
  EXPECT_TRUE(parser.RecordPasses(t.Record()));  // IgnoreCase starts on
  parser.SetIgnoreCase(false);
  EXPECT_EQ(parser.ExpressionText(), "");
  EXPECT_FALSE(parser.RecordPasses(t.Record()));
  parser.SetExpression("PRENOM = 'JEAN'");
  EXPECT_FALSE(parser.RecordPasses(t.Record()));
}

// Alternates between a text and a boolean result on one parser, so that anything left over from
// the previous expression would show in the kind.
TEST(DbfParser, ManyExpressionsOnOneParser) {
  ParserTable t;
  t.SetText("NOM", "DUPONT");
  TDbfParser parser(t.Table());
  for (int i = 0; i < 200; ++i) {
    parser.SetExpression(i % 2 == 0 ? "NOM + PRENOM" : "UPPER(NOM) = 'DUPONT'");
    const TExprValue v = parser.EvaluateValue(t.Record());
    EXPECT_EQ(v.kind, i % 2 == 0 ? ekString : ekBoolean);
  }
}

// The built-in words are common to the parsers while field words belong to one of them. Freeing a
// parser, or switching its case rule, must therefore leave the words that another one's compiled
// steps use.
TEST(DbfParser, ParsersShareTheBuiltInWordsAndOwnTheirFields) {
  ParserTable t;
  t.SetText("NOM", "dupont");
  // Held by pointer so that it can be freed in mid-test, before the last parser is made.
  auto kept = std::make_unique<TDbfParser>(t.Table());
  kept->SetRawFieldText(false);
  kept->SetExpression("UPPER(NOM) = 'DUPONT' AND NOT LOWER(PRENOM) = 'x'");
  {
    // Others made, used, switched to another case rule and freed meanwhile.
    TDbfParser other(t.Table());
    other.SetExpression("UPPER(NOM) + PRENOM");
    EXPECT_EQ(other.ResultKind(), ekString);
    other.SetIgnoreCase(false);
    other.SetExpression("NOM = 'dupont'");
    EXPECT_EQ(other.ResultKind(), ekBoolean);
    TDbfParser third(t.Table());
    third.SetExpression("NOM");
  }
  // PRENOM is blank here, so its comparison with 'x' is false and NOT makes it true; the filter
  // passes as long as its words are still alive.
  EXPECT_TRUE(kept->RecordPasses(t.Record()));
  kept->SetExpression("LOWER(NOM) = 'dupont'");
  EXPECT_TRUE(kept->RecordPasses(t.Record()));
  kept.reset();
  TDbfParser last(t.Table());
  last.SetRawFieldText(false);
  last.SetExpression("UPPER(NOM) = 'DUPONT'");
  EXPECT_TRUE(last.RecordPasses(t.Record()));
}

// With no table a lone name is merely unknown and nothing is thrown, while expressions of
// constants still compile.
TEST(DbfParser, NoTableKnowsNoFields) {
  TDbfParser parser(static_cast<const TParserTable*>(nullptr));
  parser.SetExpression("NOM");
  EXPECT_EQ(parser.ResultKind(), ekUnknown);
  parser.SetExpression("'a' + 'b'");
  EXPECT_EQ(parser.ResultKind(), ekString);
}

// Throws random token rows at one parser and evaluates whatever compiles. The seed is fixed, so a
// failure comes back in the same round on every run.
TEST(DbfParser, RandomTextsOnRandomRecords) {
  ParserTable t;
  const char* tokens[] = {"NOM",   "PRENOM", "NAISSANCE", "EXAMEN",    "TAILLE",  "ACTUEL", "VILLE",
                          "ACTIF", "COMPTE", "NUMERO",    "REMARQUES", "INCONNU", "(",      ")",
                          ",",     "+",      "=",         "<",         ">=",      "NOT",    "AND",
                          "OR",    "STR",    "DTOS",      "SUBSTR",    "UPPER",   "LOWER",  "'x'",
                          "1",     "2.5",    "$FF",       "-",         "'",       "\"y\"",  "\t"};
  const size_t count = sizeof tokens / sizeof tokens[0];
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so they are dropped before the
    // remainder is taken.
    return seed >> 8;
  };
  TDbfParser parser(t.Table());
  for (int round = 0; round < 2000; ++round) {
    // Raw text is on from round 0, off from 500, on from 1000 and off from 1500. It is switched
    // before SetExpression, as the change clears the expression.
    if (round % 500 == 0) parser.SetRawFieldText(round % 1000 == 0);
    std::string text;
    const int length = 1 + static_cast<int>(next() % 10);
    for (int i = 0; i < length; ++i) text += std::string(tokens[next() % count]) + " ";
    try {
      parser.SetExpression(text);
    } catch (const EDbfError&) {
      continue;  // a field without holder named alone, or a result longer than 100 bytes
    }
    std::string bytes;
    // Any byte may occur, zero included; 60 of them fill NOM and PRENOM exactly, 30 each.
    for (int i = 0; i < 60; ++i) bytes += static_cast<char>(next() % 256);
    t.SetText("NOM", bytes.substr(0, 30));
    t.SetText("PRENOM", bytes.substr(30));
    const TExprValue v = parser.EvaluateValue(t.Record());
    if (parser.ResultKind() == ekUnknown) {
      EXPECT_FALSE(parser.RecordPasses(t.Record())) << text;
    } else {
      EXPECT_NE(v.data, nullptr) << text;
    }
  }
}

// The key parser reduces the expression kinds to those an index distinguishes. Dates, booleans and
// refused texts come out as kOther, and "NOM +" is refused without an exception.
TEST(DbfKeyParser, KindsAnIndexSees) {
  ParserTable t;
  t.SetText("NOM", "DUPONT");
  TDbfKeyParser keys(t.Table());
  const std::pair<const char*, TKeyValueKind> cases[] = {
      {"NOM", TKeyValueKind::kString},      {"NOM + PRENOM", TKeyValueKind::kString},
      {"TAILLE", TKeyValueKind::kInteger},  {"COMPTE", TKeyValueKind::kLargeInt},
      {"ACTUEL", TKeyValueKind::kFloat},    {"NAISSANCE", TKeyValueKind::kOther},
      {"NOM = 'A'", TKeyValueKind::kOther}, {"NOM +", TKeyValueKind::kOther},
  };
  for (const auto& [text, kind] : cases) {
    keys.SetExpression(text);
    EXPECT_EQ(keys.ResultKind(), kind) << text;
  }
  keys.SetExpression("NOM");
  EXPECT_EQ(keys.ResultLength(), 30);
  // Ten bytes are compared, six letters and four blanks, to show that the key keeps the padding of
  // the field.
  EXPECT_EQ(std::memcmp(keys.EvaluateRecord(t.Record()), "DUPONT    ", 10), 0);
}

}  // namespace
}  // namespace dbf
