// Texts of field values as the user sees and types them: numbers, dates, the locale's settings.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/base/day_number.h"

namespace dbf {

// The regional settings come from platform::CurrentLocaleSettings() (tests replace them with
// platform::ScopedLocaleSettings).
char DecimalSeparator();

// General format with 15 significant digits: fixed notation without trailing zeros, the
// locale's separator, exponent form ("1,5E-5", "1E20") below 0.0001 and beyond 15 digits.
std::string FormatGeneral(double value, char decimal_separator);
std::string FormatGeneral(double value);

// Text to number with the locale's separator (leading and trailing blanks allowed, optional
// sign and exponent). False when the text is not a number.
bool TryParseFloat(const std::string& text, char decimal_separator, double* value);
// Decimal integer with optional sign, blanks around allowed. False when not an integer.
bool TryParseInteger(const std::string& text, int64_t* value);

// Day numbers (dbf/day_number.h): 1 January of year 1 is day 1.
int32_t Today();

// A day number in the short date format, and back (false when the text is not a date).
std::string FormatDate(int32_t day_number);
bool TryParseDate(const std::string& text, int32_t* day_number);
// A date as a user types it, day, month and year in the order of the short date format. A
// year of one or two digits is taken in the hundred years that end 49 years after this year
// (by the clock of platform/system_services.h; in 2026: 85 is 1985, 25 is 2025, 75 is 2075,
// 76 is 1976); a year of three digits or more is that very year (0001 stays year 1). Day and
// month alone take this year. False when the text is no valid date.
bool TryParseUserDate(const std::string& text, int32_t* day_number);
// The year a two-digit year stands for in `this_year`: the one of the hundred years that end
// 49 years after it.
int WindowedYear(int two_digit_year, int this_year);

// Milliseconds form of a date and time: day number × 86 400 000 + milliseconds of the day.
std::string FormatDateTime(double milliseconds);
bool TryParseDateTime(const std::string& text, double* milliseconds);

}  // namespace dbf
