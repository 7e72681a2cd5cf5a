// Day numbers of the proleptic Gregorian calendar: 1 January of year 1 is day 1.
#pragma once

#include <cstdint>

namespace dbf {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsLeapYear(int year);
// True for a date between 1 January 1 and 31 December 9999.
bool IsValidDate(int year, int month, int day);
// The day number of a valid date.
int32_t DayNumber(int year, int month, int day);
// The date of a day number; false when it lies outside years 1 to 9999.
bool DateOfDayNumber(int32_t dayNumber, CivilDate& date);

}  // namespace dbf
