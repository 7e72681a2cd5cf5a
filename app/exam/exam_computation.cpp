// The exam computation over the field texts.
#include "app/exam/exam_computation.h"

#include <cstdint>

#include "app/exam/number_text.h"

namespace app {

// Turns the height and weight texts into the six figures, one step at a time through the field
// interface, so a step that throws leaves the earlier texts shown. The last three figures start
// from the ideal weight as written, rounded to 15 digits, not from the value in memory. With
// height 170, s is 28900 and the ideal weight 62.8575.
void ComputeWeightFigures(ExamFieldTexts& fields, char separator) {
  if (fields.Text(ExamField::kTaille).empty()) fields.SetText(ExamField::kTaille, "000");
  if (fields.Text(ExamField::kActuel).empty()) {
    fields.SetText(ExamField::kActuel, std::string("00") + separator + "00");
  }
  const int32_t t = TextToInt32(fields.Text(ExamField::kTaille));
  // 32-bit integer arithmetic, wrapping as the platform's does.
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(t) * static_cast<uint32_t>(t));

  const long double ideal = static_cast<long double>(s) * kIdealIndex / 10000.0L;
  fields.SetText(ExamField::kIdeal, FormatGeneral(ideal, separator));
  const long double minimal = static_cast<long double>(s) * kMinimalIndex / 10000.0L;
  fields.SetText(ExamField::kMinimal, FormatGeneral(minimal, separator));
  // Unlike the two products above, this one stays in 32 bits and can wrap although s itself fits:
  // that starts at height 9269.
  const int32_t s25 = static_cast<int32_t>(static_cast<uint32_t>(s) * uint32_t{kMaximalIndex});
  const long double maximal = static_cast<long double>(s25) / 10000.0L;
  fields.SetText(ExamField::kMaximal, FormatGeneral(maximal, separator));

  const long double a = TextToDouble(fields.Text(ExamField::kActuel), separator);
  const long double i = TextToDouble(fields.Text(ExamField::kIdeal), separator);
  fields.SetText(ExamField::kDifference, FormatGeneral(a - i, separator));
  fields.SetText(ExamField::kPourcent, FormatGeneral(CheckedDivide(a - i, a) * 100.0L, separator));
  fields.SetText(ExamField::kRapport, FormatGeneral(CheckedDivide(a, i), separator));
}

}  // namespace app
