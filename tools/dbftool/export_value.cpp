// Reading field values for export, in the same forms dump shows them.
#include "tools/dbftool/export_value.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/dbftool/json.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {

using namespace dbf;

// Decided from the field definition alone, so a column has one type whatever its records hold. The
// kind of a value can differ: an N field without decimals gets an integer column, yet
// ReadExportValue may return it as kReal, which the SQLite writer allows for.
ColumnType ColumnTypeOf(const TDbfFieldDef& field) {
  if (field.IsMemoLike()) return ColumnType::kText;
  switch (field.FieldType()) {
    case dkSmallInt:
    case dkInteger:
    case dkLargeInt:
    case dkAutoInc:
      return ColumnType::kInteger;
    case dkFloat:
    case dkCurrency:
      // Only the numbers written as text say by their decimals that they are whole.
      return (field.NativeFieldType() == 'N' || field.NativeFieldType() == 'F') &&
                     field.Precision() == 0
                 ? ColumnType::kInteger
                 : ColumnType::kReal;
    case dkBoolean:
      return ColumnType::kBoolean;
    case dkDate:
      return ColumnType::kDate;
    case dkDateTime:
      return ColumnType::kDateTime;
    default:
      return ColumnType::kText;
  }
}

std::string IsoDate(const CivilDate& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buf;
}

std::string RealText(double value) { return JsonNumber(value); }

namespace {

ExportValue Text(std::string text) {
  ExportValue v;
  v.kind = ExportValue::Kind::kText;
  v.text = std::move(text);
  return v;
}

ExportValue Integer(int64_t n) {
  ExportValue v;
  v.kind = ExportValue::Kind::kInteger;
  v.integer = n;
  return v;
}

}  // namespace

// `v` starts as null and is returned as such whenever a value cannot be read, so bad data in one
// field does not stop the export. The memo test comes first because such a field holds a block
// number in the record, not its text.
ExportValue ReadExportValue(TDbfFile& table, int index, const uint8_t* record) {
  const TDbfFieldDef& field = table.FieldDefs().Item(index);
  const DataKind kind = field.FieldType();
  ExportValue v;
  if (field.IsMemoLike()) {
    int32_t block = 0;
    // A block number of zero or less means there is no memo to load.
    if (!table.ReadFieldValue(index, dkInteger, record, &block) || block <= 0) return v;
    if (table.MemoFile() == nullptr) return v;
    std::string memo;
    table.MemoFile()->LoadMemo(block, memo);
    return Text(TextToUtf8(table, memo));
  }
  switch (kind) {
    case dkString: {
      // One byte more than the field, for the terminating zero. The result of the read is not
      // tested, so a character field gives a text, possibly empty, and not null.
      std::vector<char> text(static_cast<size_t>(field.Size()) + 1);
      table.ReadFieldValue(index, dkString, record, text.data());
      return Text(TextToUtf8(table, text.data()));
    }
    // The local variable has the width of the kind asked for, 16, 32 or 64 bits, as ReadFieldValue
    // writes through its address; Integer then widens it.
    case dkSmallInt: {
      int16_t n = 0;
      return table.ReadFieldValue(index, kind, record, &n) ? Integer(n) : v;
    }
    case dkInteger:
    case dkAutoInc: {
      int32_t n = 0;
      return table.ReadFieldValue(index, kind, record, &n) ? Integer(n) : v;
    }
    case dkLargeInt: {
      int64_t n = 0;
      return table.ReadFieldValue(index, kind, record, &n) ? Integer(n) : v;
    }
    case dkFloat:
    case dkCurrency: {
      double d = 0;
      // NaN and infinity count as null.
      if (!table.ReadFieldValue(index, kind, record, &d) || !std::isfinite(d)) return v;
      v.kind = ExportValue::Kind::kReal;
      v.real = d;
      return v;
    }
    case dkBoolean: {
      int16_t b = 0;
      if (!table.ReadFieldValue(index, kind, record, &b)) return v;
      v.kind = ExportValue::Kind::kBoolean;
      v.boolean = b != 0;
      return v;
    }
    case dkDate: {
      int32_t day = 0;
      if (!table.ReadFieldValue(index, kind, record, &day)) return v;
      // The kind is set only once the day number has proved to be a date; until then `v` still
      // reads as null.
      if (!DateOfDayNumber(day, v.date)) return v;
      v.kind = ExportValue::Kind::kDate;
      return v;
    }
    case dkDateTime: {
      double ms = 0;
      if (!table.ReadFieldValue(index, kind, record, &ms)) return v;
      // The limit also keeps the day count within 32 bits: 1e15 ms is about 11.6 million days.
      if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return v;  // no date of the calendar
      const int64_t whole = static_cast<int64_t>(ms);
      CivilDate d;
      if (!DateOfDayNumber(static_cast<int32_t>(whole / kMillisecondsPerDay), d)) return v;
      // The remainder is the time within the day, and fractions of a second are dropped:
      // 45,296,789 ms gives 45,296 s, written 12:34:56.
      const int64_t seconds = whole % kMillisecondsPerDay / 1000;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                    static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
      v.kind = ExportValue::Kind::kDateTime;
      v.text = buf;
      return v;
    }
    // A kind without a case is exported as null, though ColumnTypeOf gives its column the type
    // text.
    default:
      return v;
  }
}

}  // namespace dbftool
