// Numbers as the user sees them: the 15-digit general format and the text-to-number conversions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/base/math_error.h"
#include "dbf/recordset/db_errors.h"

namespace app {

// A text that is not a number of the expected kind ("'%s' n'est pas une valeur ... correcte"):
// the same error the engine raises for a field text that does not convert.
using dbf::EConvertError;

inline constexpr const char* kZeroDivideText = "Division par zéro en virgule flottante";
inline constexpr const char* kInvalidOpText = "Opération en virgule flottante incorrecte";

// The general format with 15 significant digits: fixed notation without thousands separators,
// trailing zeros removed, no separator for whole values, "-" for negatives; exponent form
// ("1,5E-5", "1E20") below 0.0001 or beyond 15 integer digits. `separator` is the locale's
// decimal separator (one character, ASCII).
std::string FormatGeneral(long double value, char separator);

// Whole number: optional sign then decimal digits, within 32 bits; anything else throws
// EConvertError "'%s' n'est pas une valeur entière correcte".
int32_t TextToInt32(const std::string& text);

// Decimal number with the locale's separator (a dot is not a separator when it is not the
// locale's): blanks around, optional sign, digits, separator and digits, optional exponent.
// Anything else throws EConvertError "'%s' n'est pas une valeur en virgule flottante correcte".
double TextToDouble(const std::string& text, char separator);

// a / b with the floating-point faults the platform would raise: b == 0 gives "Division par
// zéro en virgule flottante", or "Opération en virgule flottante incorrecte" when a is 0 too.
long double CheckedDivide(long double a, long double b);

}  // namespace app
