// The value of one field of one record as the export formats take it: the same value `dump`
// shows, with its kind, and the column type a field gets in a database.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/base/day_number.h"
#include "dbf/table/dbf_file.h"

namespace dbftool {

// The type of a field's column: C and memo fields are text, N and F fields without decimals
// and the integer forms are integers, with decimals reals; D dates, L booleans.
enum class ColumnType { kText, kInteger, kReal, kDate, kDateTime, kBoolean };

struct ExportValue {
  enum class Kind { kNull, kText, kInteger, kReal, kBoolean, kDate, kDateTime };
  Kind kind = Kind::kNull;
  std::string text;      // kText: UTF-8; kDateTime: "YYYY-MM-DDTHH:MM:SS"
  int64_t integer = 0;   // kInteger
  double real = 0;       // kReal
  bool boolean = false;  // kBoolean
  dbf::CivilDate date;   // kDate
};

ColumnType ColumnTypeOf(const dbf::TDbfFieldDef& field);

// Field `index` of `record`; memo fields read from the memo file, text converted to UTF-8.
ExportValue ReadExportValue(dbf::TDbfFile& table, int index, const uint8_t* record);

// "YYYY-MM-DD".
std::string IsoDate(const dbf::CivilDate& date);
// A real as dump writes it: the shortest text that reads back as the same value.
std::string RealText(double value);

}  // namespace dbftool
