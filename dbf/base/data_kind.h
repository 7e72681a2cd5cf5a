// DataKind: the value kinds under which the dataset sees a field, and their in-memory forms.
#pragma once

#include <cstdint>

namespace dbf {

// In-memory form of a value of each kind (what ReadFieldValue stores and WriteFieldValue
// takes through its untyped pointer):
//
//   kind                        C++ type          notes
//   dkString                    char[Size + 1]    zero-terminated, at most Size characters
//   dkSmallInt                  int16_t
//   dkInteger, dkAutoInc        int32_t
//   dkWord                      uint16_t          only as a source kind when creating a table
//   dkLargeInt                  int64_t
//   dkFloat, dkCurrency         double
//   dkBoolean                   int16_t           1 for true, 0 for false
//   dkDate                      int32_t           day number: 1 January of year 1 is day 1,
//                                                 30 December 1899 is day 693594
//   dkDateTime                  double            day number x 86 400 000 + milliseconds
//   dkBlob, dkMemo, dkOle       -                 not converted: the field holds a memo block
//                                                 number (read it with dkInteger)
//   dkFixedChar, dkWideString   -                 only as source kinds when creating a table
//   dkUnknown                   -                 no valid kind
enum DataKind : uint8_t {
  dkUnknown = 0,
  dkString,
  dkSmallInt,
  dkInteger,
  dkWord,
  dkLargeInt,
  dkFloat,
  dkCurrency,
  dkBoolean,
  dkDate,
  dkDateTime,
  dkAutoInc,
  dkBlob,
  dkMemo,
  dkOle,
  dkFixedChar,
  dkWideString,
};

// Milliseconds in a day, for the dkDateTime form.
inline constexpr int64_t kMillisecondsPerDay = 86400000;
// The day number of 30 December 1899, the date an invalid date text reads as.
inline constexpr int32_t kInvalidDateDay = 693594;

}  // namespace dbf
