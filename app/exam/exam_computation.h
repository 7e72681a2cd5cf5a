// The six figures of an exam (ideal, minimal, maximal weight, difference, percentage, ratio),
// computed from the texts of the height and weight fields and written back as texts.
#pragma once

#include <string>

namespace app {

// The fields of the exam sheet that the computation reads and writes.
enum class ExamField {
  kTaille,
  kActuel,
  kIdeal,
  kMinimal,
  kMaximal,
  kDifference,
  kPourcent,
  kRapport
};

// The texts of the exam sheet's fields as the computation sees them. The main window
// implements it over its edits; each write is seen at once on the screen, so that the texts
// already written stay when a later step fails.
class ExamFieldTexts {
 public:
  virtual ~ExamFieldTexts() = default;
  virtual std::string Text(ExamField field) const = 0;
  virtual void SetText(ExamField field, const std::string& text) = 0;
};

// Body-mass indexes of the ideal, minimal and maximal weights.
inline constexpr long double kIdealIndex = 21.75L;
inline constexpr long double kMinimalIndex = 18.5L;
inline constexpr int kMaximalIndex = 25;

// Fills in the figures from the height and the weight, in extended precision:
//   empty height -> "000", empty weight -> "00" + separator + "00";
//   t = height as a 32-bit whole number, s = t * t (32-bit);
//   IDEAL = s * 21.75 / 10000, MINIMAL = s * 18.5 / 10000, MAXIMAL = (s * 25) / 10000;
//   a = weight text, i = IDEAL text, both read back as doubles;
//   DIFFERENCE = a - i, POURCENT = (a - i) / a * 100, RAPPORT = a / i.
// Conversion errors throw EConvertError, the divisions EMathError; the texts written before
// the failing step stay written.
void ComputeWeightFigures(ExamFieldTexts& fields, char separator);

}  // namespace app
