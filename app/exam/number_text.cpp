// The 15-digit general number format and the checked text-to-number conversions.
#include "app/exam/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace app {

namespace {

// Converts between numbers and the texts of the fields, with the decimal separator passed in by
// the caller. Formatting first reduces a value to its significant digits and a power of ten, then
// lays these out in exponent, small or ordinary form. Parsing checks the text character by
// character and throws EConvertError at the first thing that does not fit.
constexpr int kPrecision = 15;

// Decimal digits of |value| rounded to 15 significant digits, trailing zeros removed, and the
// power of ten of the first digit.
void SignificantDigits(long double value, std::string* digits, int* exponent) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Le", kPrecision - 1, value);
  // buffer holds d.dddddddddddddde[+-]XX
  std::string text(buffer);
  const size_t e = text.find('e');
  digits->clear();
  // Only digits are kept, so the decimal point that snprintf takes from the C locale does not
  // matter.
  for (size_t i = 0; i < e; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits->push_back(text[i]);
  }
  *exponent = std::atoi(text.c_str() + e + 1);
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
}

}  // namespace

std::string FormatGeneral(long double value, char separator) {
  if (value == 0 || std::isnan(value) || std::isinf(value)) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    return "0";
  }
  std::string out = value < 0 ? "-" : "";
  std::string digits;
  int exponent = 0;
  SignificantDigits(std::fabs(value), &digits, &exponent);
  // The exponent is taken after rounding, so 999999999999999.9 becomes 1 with exponent 15 and
  // prints as "1E15".
  if (std::fabs(value) < 0.0001L || exponent >= kPrecision) {
    out += digits[0];
    if (digits.size() > 1) {
      out += separator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += separator;
    // For 0.05 the digits are "5" and the exponent -2, so one zero goes between the separator and
    // the 5. Smaller values have left above, so at most three zeros are added.
    out += std::string(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // 62.8575 has digits "628575" and exponent 1, so two digits stand before the separator. 100 has
  // the single digit "1" and gets back the two zeros that were stripped.
  const size_t whole = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits + std::string(whole - digits.size(), '0');
  } else {
    out += digits.substr(0, whole);
    out += separator;
    out += digits.substr(whole);
  }
  return out;
}

int32_t TextToInt32(const std::string& text) {
  const std::string error = "'" + text + "' n'est pas une valeur entière correcte";
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Catches both an empty text and a lone sign. Blanks are refused further down, unlike in
  // TextToDouble.
  if (i == text.size()) throw EConvertError(error);
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw EConvertError(error);
    value = value * 10 + (text[i] - '0');
    // The bound is one above the largest int32 so that -2147483648 gets through. Testing after
    // each digit also keeps the 64-bit value from overflowing on long texts.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) throw EConvertError(error);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) throw EConvertError(error);
  return static_cast<int32_t>(value);
}

double TextToDouble(const std::string& text, char separator) {
  const std::string error = "'" + text + "' n'est pas une valeur en virgule flottante correcte";
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string plain;  // the number with "." as its separator, for the C conversion
  size_t i = begin;
  if (i < end && (text[i] == '-' || text[i] == '+')) {
    // A leading plus is dropped because std::from_chars does not accept one; it does accept a plus
    // in the exponent.
    if (text[i] == '-') plain += '-';
    ++i;
  }
  // Counts digits on both sides of the separator, so ",5" and "5," pass with a comma as separator,
  // but "," alone does not.
  size_t digits = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) plain += text[i];
  if (i < end && text[i] == separator) {
    plain += '.';
    for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) plain += text[i];
  }
  if (digits == 0) throw EConvertError(error);
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < end && (text[i] == '-' || text[i] == '+')) plain += text[i++];
    size_t exponent_digits = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++exponent_digits) plain += text[i];
    if (exponent_digits == 0) throw EConvertError(error);
  }
  if (i != end) throw EConvertError(error);
  double value = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A number too large for a double, such as 1E400, is refused rather than turned into infinity.
  if (result.ec != std::errc() || std::isinf(value)) throw EConvertError(error);
  return value;
}

long double CheckedDivide(long double a, long double b) {
  if (b == 0) throw EMathError(a == 0 ? kInvalidOpText : kZeroDivideText);
  return a / b;
}

}  // namespace app
