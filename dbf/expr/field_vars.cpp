// Field holders: loading one field of a record into the value an expression variable reads.
#include "dbf/expr/field_vars.h"

#include <cmath>
#include <cstring>

#include "dbf/base/coding.h"
#include "dbf/base/data_kind.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/base/translate_text.h"
#include "dbf/record/field_value.h"

namespace dbf {

namespace {

// Decodes one field of a record into a value at an address that stays the same, so a linked
// expression can be run again for another record. LoadFrom has to be called for each record before
// the expression runs. Text holders locate their bytes through FieldBytes; the others go through
// ReadFieldValue and fall back to 0 when it reports no value. The record buffer must span the
// table's full RecordSize.
size_t RecordSizeOf(const TParserTable* table) { return static_cast<size_t>(table->RecordSize()); }

// The field's bytes inside the record; the layout must lie inside the record.
const uint8_t* FieldBytes(const TDbfFieldDef* field, const TParserTable* table,
                          const uint8_t* record) {
  CheckRange(RecordSizeOf(table), static_cast<size_t>(field->Offset()),
             static_cast<size_t>(field->Size()), "field");
  return record + field->Offset();
}

}  // namespace

// The pointer is good only as long as the record buffer. The field has no terminator of its own,
// so the variable reading it needs a fixed length.
void TRawStringFieldVar::LoadFrom(const uint8_t* record) {
  chars_ = reinterpret_cast<char*>(const_cast<uint8_t*>(FieldBytes(FieldDef, TableFile, record)));
}

TAnsiStringFieldVar::TAnsiStringFieldVar(const TDbfFieldDef* field, const TParserTable* table,
                                         int text_code_page)
    : TStringFieldVar(field, table),
      buffer_(new char[static_cast<size_t>(field->Size()) + 1]()),
      text_code_page_(text_code_page) {
  chars_ = buffer_.get();
}

// A field of width 5 holding "ab" and three blanks becomes "ab" with a terminator at index 2; an
// all-blank field keeps one blank.
void TAnsiStringFieldVar::LoadFrom(const uint8_t* record) {
  const uint8_t* bytes = FieldBytes(FieldDef, TableFile, record);
  int32_t length = FieldDef->Size();
  std::memcpy(buffer_.get(), bytes, static_cast<size_t>(length));
  while (length > 1 && buffer_[static_cast<size_t>(length) - 1] == ' ') --length;
  buffer_[static_cast<size_t>(length)] = 0;
  const int target = text_code_page_ > 0 ? text_code_page_ : TDbfGlobals::Instance().AnsiCodePage();
  const int table_page = TableFile->UseCodePage();
  if (length > 0 && table_page != 0 && table_page != target) {
    const int n = TranslateText(table_page, target, buffer_.get(), length, buffer_.get());
    // A conversion can shorten the text, so the terminator moves up to the new end.
    if (n > 0 && n <= length) buffer_[static_cast<size_t>(n)] = 0;  // 0: left as stored
  }
  chars_ = buffer_.get();
}

void TIntegerFieldVar::LoadFrom(const uint8_t* record) {
  // Cleared first, so a field without a value does not keep the previous record's number.
  value_ = 0;
  const size_t size = RecordSizeOf(TableFile);
  if (FieldDef->FieldType() == dkSmallInt) {
    int16_t small = 0;  // sign-extended into the 32-bit holder
    if (ReadFieldValue(*FieldDef, dkSmallInt, record, size, &small)) value_ = small;
    return;
  }
  int32_t value = 0;
  if (ReadFieldValue(*FieldDef, FieldDef->FieldType(), record, size, &value)) value_ = value;
}

void TLargeIntFieldVar::LoadFrom(const uint8_t* record) {
  int64_t value = 0;
  value_ =
      ReadFieldValue(*FieldDef, dkLargeInt, record, RecordSizeOf(TableFile), &value) ? value : 0;
}

void TFloatFieldVar::LoadFrom(const uint8_t* record) {
  double value = 0;
  value_ = ReadFieldValue(*FieldDef, FieldDef->FieldType(), record, RecordSizeOf(TableFile), &value)
               ? value
               : 0;
}

void TDateTimeFieldVar::LoadFrom(const uint8_t* record) {
  double millis = 0;
  if (!ReadFieldValue(*FieldDef, dkDateTime, record, RecordSizeOf(TableFile), &millis)) {
    // No value reads the same as midnight on 30 December 1899.
    value_ = 0;
    return;
  }
  // Day number x 86 400 000 + milliseconds, as days since 30 December 1899.
  const int64_t whole = std::llround(millis);
  // Subtracting as 64-bit integers keeps the milliseconds exact until the division: 129 600 000 ms
  // past the base day gives 1.5.
  value_ = static_cast<double>(whole - int64_t{kInvalidDateDay} * kMillisecondsPerDay) /
           static_cast<double>(kMillisecondsPerDay);
}

}  // namespace dbf
