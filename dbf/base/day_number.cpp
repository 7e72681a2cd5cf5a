// Day-number arithmetic for the date fields.
#include "dbf/base/day_number.h"

namespace dbf {
namespace {

// Column 0 is padding, so that months index the row directly as 1 to 12; row 1 is for leap years.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
constexpr int kDaysInMonth[2][13] = {{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                     {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int32_t DaysBeforeYear(int year) {
  const int32_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDaysInMonth[IsLeapYear(year) ? 1 : 0][month];
}

// Checks nothing: the month indexes the table directly, so it must be 1 to 12. For 30 December
// 1899 the sum is 693230 + 334 + 30 = 693594.
int32_t DayNumber(int year, int month, int day) {
  return DaysBeforeYear(year) + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month] + day;
}

bool DateOfDayNumber(int32_t dayNumber, CivilDate& date) {
  // On failure the caller's date is left untouched.
  if (dayNumber < 1 || dayNumber > DayNumber(9999, 12, 31)) return false;
  // Estimate the year, then correct it by at most one in either direction.
  int year = static_cast<int>((static_cast<int64_t>(dayNumber) * 400) / 146097) + 1;
  while (year > 1 && DaysBeforeYear(year) >= dayNumber) --year;
  while (DaysBeforeYear(year + 1) < dayNumber) ++year;
  int rest = dayNumber - DaysBeforeYear(year);
  const int leap = IsLeapYear(year) ? 1 : 0;
  // Walks back to the last month with fewer than rest days before it; rest is at least 1, so
  // January stops the loop. Day 60 is 29 February in a leap year, otherwise 1 March.
  int month = 12;
  while (kDaysBeforeMonth[leap][month] >= rest) --month;
  date.year = year;
  date.month = month;
  date.day = rest - kDaysBeforeMonth[leap][month];
  return true;
}

}  // namespace dbf
