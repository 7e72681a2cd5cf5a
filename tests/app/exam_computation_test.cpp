// The exam computation, the number format and the conversions, without any window.
#include "app/exam/exam_computation.h"

#include <gtest/gtest.h>

#include <map>

#include "app/exam/number_text.h"

namespace app {
namespace {

// Keeps the field texts in a map: a test fills in the two inputs, runs ComputeWeightFigures on the
// object and reads back what it wrote. A field that was never written has no entry, which is how
// the failure tests tell "not reached" from "empty".
class MapFields : public ExamFieldTexts {
 public:
  std::string Text(ExamField field) const override {
    // Looks up with find, since the method is const and a mere read must not create an entry that
    // would pass for a written field. A missing field reads as empty text.
    auto it = texts.find(field);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(ExamField field, const std::string& text) override { texts[field] = text; }
  std::map<ExamField, std::string> texts;
};

// Holds texts on both sides, the two inputs and the six expected results, so a wrong separator or
// a digit too many fails as surely as a wrong figure.
struct FigureCase {
  const char* name;
  const char* taille;
  const char* actuel;
  const char* ideal;
  const char* minimal;
  const char* maximal;
  const char* difference;
  const char* pourcent;
  const char* rapport;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class FigureTest : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureTest, TextsWrittenUnderCommaLocale) {
  const FigureCase& c = GetParam();
  MapFields fields;
  fields.texts[ExamField::kTaille] = c.taille;
  fields.texts[ExamField::kActuel] = c.actuel;
  ComputeWeightFigures(fields, ',');
  // A field left unwritten reads as empty text here, which fails the comparison because no
  // expected text is empty.
  EXPECT_EQ(fields.texts[ExamField::kIdeal], c.ideal);
  EXPECT_EQ(fields.texts[ExamField::kMinimal], c.minimal);
  EXPECT_EQ(fields.texts[ExamField::kMaximal], c.maximal);
  EXPECT_EQ(fields.texts[ExamField::kDifference], c.difference);
  EXPECT_EQ(fields.texts[ExamField::kPourcent], c.pourcent);
  EXPECT_EQ(fields.texts[ExamField::kRapport], c.rapport);
}

// For h160_w60 the squared height is 1.6 * 1.6 = 2.56, and the expected texts are 21.75 * 2.56 =
// 55.68, 18.5 * 2.56 = 47.36 and 25 * 2.56 = 64. The difference is 60 - 55.68 = 4.32, the
// percentage is taken on the actual weight, 4.32 / 60 * 100 = 7.2, and the ratio is 60 / 55.68.
// h150_w45 lies below its ideal, so its difference and percentage are negative.
INSTANTIATE_TEST_SUITE_P(
    Exams, FigureTest,
    ::testing::Values(FigureCase{"h160_w60", "160", "60", "55,68", "47,36", "64", "4,32", "7,2",
                                 "1,07758620689655"},
                      FigureCase{"h175_w70", "175", "70", "66,609375", "56,65625", "76,5625",
                                 "3,390625", "4,84375", "1,05090311986864"},
                      FigureCase{"h150_w45", "150", "45", "48,9375", "41,625", "56,25", "-3,9375",
                                 "-8,75", "0,919540229885057"},
                      FigureCase{"h180_w85_5", "180", "85,5", "70,47", "59,94", "81", "15,03",
                                 "17,5789473684211", "1,21328224776501"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  const char* taille;
  const char* actuel;
  const char* message;
  std::map<ExamField, std::string> written;  // texts that must be in place after the failure
  // These fields must have no entry at all; even an empty text written there fails the case.
  std::vector<ExamField> unwritten;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, StopsWithMessageKeepingEarlierTexts) {
  const FailureCase& c = GetParam();
  MapFields fields;
  fields.texts[ExamField::kTaille] = c.taille;
  fields.texts[ExamField::kActuel] = c.actuel;
  try {
    ComputeWeightFigures(fields, ',');
    // FAIL returns from the test body, so the checks below the handler run only after an
    // exception.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
  // The indexing can add an entry for the field it reads, so a field must not stand in both lists
  // of a case.
  for (const auto& [field, text] : c.written) EXPECT_EQ(fields.texts[field], text);
  for (ExamField field : c.unwritten) EXPECT_EQ(fields.texts.count(field), 0u);
}

// The figures are written one by one, and each case shows how far that gets. With both inputs
// empty the difference is 0 and the percentage is 0 / 0, an invalid operation. With only the
// height empty the percentage is 70 / 70 * 100 = 100 and the ratio 70 / 0 is the division by zero.
// A malformed weight still leaves the ideal in place, while a malformed height stops before it.
INSTANTIATE_TEST_SUITE_P(
    Exams, FailureTest,
    ::testing::Values(FailureCase{"empty_height_and_weight",
                                  "",
                                  "",
                                  "Opération en virgule flottante incorrecte",
                                  {{ExamField::kTaille, "000"},
                                   {ExamField::kActuel, "00,00"},
                                   {ExamField::kIdeal, "0"},
                                   {ExamField::kMinimal, "0"},
                                   {ExamField::kMaximal, "0"},
                                   {ExamField::kDifference, "0"}},
                                  {ExamField::kPourcent, ExamField::kRapport}},
                      FailureCase{"empty_height_weight_70",
                                  "",
                                  "70",
                                  "Division par zéro en virgule flottante",
                                  {{ExamField::kIdeal, "0"},
                                   {ExamField::kMinimal, "0"},
                                   {ExamField::kMaximal, "0"},
                                   {ExamField::kDifference, "70"},
                                   {ExamField::kPourcent, "100"}},
                                  {ExamField::kRapport}},
                      FailureCase{
                          "zero_weight",
                          "170",
                          "0",
                          "Division par zéro en virgule flottante",
                          {{ExamField::kIdeal, "62,8575"}, {ExamField::kDifference, "-62,8575"}},
                          {ExamField::kPourcent}},
                      FailureCase{"doubled_separator_impossible_dot_twice",
                                  "160",
                                  "60..5",
                                  "'60..5' n'est pas une valeur en virgule flottante correcte",
                                  {{ExamField::kIdeal, "55,68"}},
                                  {ExamField::kDifference}},
                      FailureCase{"dot_under_comma_locale",
                                  "160",
                                  "60.5",
                                  "'60.5' n'est pas une valeur en virgule flottante correcte",
                                  {{ExamField::kMaximal, "64"}},
                                  {ExamField::kDifference}},
                      FailureCase{"height_with_separator",
                                  "16,",
                                  "60",
                                  "'16,' n'est pas une valeur entière correcte",
                                  {},
                                  {ExamField::kIdeal}}),
    [](const auto& info) { return std::string(info.param.name); });

// Same figures as h180_w85_5: the separator passed in governs both the reading of the weight and
// the writing of the results.
TEST(ComputationTest, DotLocaleUsesDot) {
  MapFields fields;
  fields.texts[ExamField::kTaille] = "180";
  fields.texts[ExamField::kActuel] = "85.5";
  ComputeWeightFigures(fields, '.');
  EXPECT_EQ(fields.texts[ExamField::kIdeal], "70.47");
  EXPECT_EQ(fields.texts[ExamField::kPourcent], "17.5789473684211");
}

TEST(ComputationTest, EmptyWeightUnderDotLocale) {
  MapFields fields;
  fields.texts[ExamField::kTaille] = "160";
  // The weight has no entry, so it reads as empty and is replaced by 00.00 before the percentage
  // divides by it. That replacement stays in the field after the throw.
  EXPECT_THROW(ComputeWeightFigures(fields, '.'), EMathError);
  EXPECT_EQ(fields.texts[ExamField::kActuel], "00.00");
}

struct FormatCase {
  const char* name;
  // Kept as long double so that 2.0L / 3.0L is not first rounded to a double where the wider type
  // has more digits.
  long double value;
  const char* text;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, GeneralFormat) {
  EXPECT_EQ(FormatGeneral(GetParam().value, ','), GetParam().text);
}

// At most 15 significant digits are kept. 1234567890123456 has 16, so it turns to exponent form
// and its last digits 56 round up to 6. On the small side 0.0001 is still fixed and 0.00005 is
// not. The exponent has no plus sign and no padding.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatTest,
    ::testing::Values(FormatCase{"zero", 0.0L, "0"}, FormatCase{"whole", 64.0L, "64"},
                      FormatCase{"negative", -3.9375L, "-3,9375"},
                      FormatCase{"small_fixed", 0.0001L, "0,0001"},
                      FormatCase{"below_limit", 0.00005L, "5E-5"},
                      FormatCase{"below_limit_digits", -0.000012345L, "-1,2345E-5"},
                      FormatCase{"fifteen_integer_digits", 123456789012345.0L, "123456789012345"},
                      FormatCase{"sixteen_integer_digits", 1234567890123456.0L,
                                 "1,23456789012346E15"},
                      FormatCase{"power", 1e20L, "1E20"},
                      FormatCase{"rounded_to_fifteen", 2.0L / 3.0L, "0,666666666666667"},
                      FormatCase{"thousands", 12345.5L, "12345,5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionTest, WholeNumbers) {
  // This is the text the computation puts in place of an empty height, so it has to convert.
  EXPECT_EQ(TextToInt32("000"), 0);
  EXPECT_EQ(TextToInt32("175"), 175);
  EXPECT_EQ(TextToInt32("-12"), -12);
  EXPECT_THROW(TextToInt32(""), EConvertError);
  EXPECT_THROW(TextToInt32("1.5"), EConvertError);
  // This is 2 to the power 32, whose low 32 bits are zero: a conversion that merely truncated
  // would return 0 without an error.
  EXPECT_THROW(TextToInt32("4294967296"), EConvertError);
}

TEST(ConversionTest, DecimalNumbers) {
  EXPECT_DOUBLE_EQ(TextToDouble("85,5", ','), 85.5);
  // Blanks around the number are accepted, and 00,00 is the text put in place of an empty weight.
  EXPECT_DOUBLE_EQ(TextToDouble(" 00,00 ", ','), 0.0);
  EXPECT_DOUBLE_EQ(TextToDouble("1,5E2", ','), 150.0);
  EXPECT_DOUBLE_EQ(TextToDouble("85.5", '.'), 85.5);
  EXPECT_THROW(TextToDouble("", ','), EConvertError);
  // A separator without a digit on either side is not a number, unlike 00,00 above.
  EXPECT_THROW(TextToDouble(",", ','), EConvertError);
  EXPECT_THROW(TextToDouble("1,2,3", ','), EConvertError);
}

}  // namespace
}  // namespace app
