// Conversion between the bytes of a field in a record buffer and a value in memory.
//
// Field forms by letter:
//   I, +  4 bytes, big-endian, the value with its sign bit inverted; all zero: no value
//   @     8 bytes, the double most significant byte first; all zero: no value
//   O     8 bytes, most significant first: a value >= 0 stored as its negation, a negative
//         value as the bitwise inverse of its pattern, so the bytes sort as the numbers
//   other text: numbers right-aligned with "." as decimal point, dates YYYYMMDD,
//         logicals T/F (read: T, t, Y, y true; F, f, N, n false; "?" or blank no value),
//         blanks for no value
//   FoxPro forms (I, Y, B, T, V, Q, 4-byte memo numbers): see field_def.h; read only, a
//         write raises EDbfError. A field whose bit in _NullFlags is set has no value.
//
// In-memory forms: see data_kind.h. A number whose text does not fit the field is refused
// with EDbfError naming the field and the value; nothing is ever written outside the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf/base/data_kind.h"
#include "dbf/record/field_def.h"

namespace dbf {

// Reads `field` from `record` (`recordSize` bytes) as `kind` into `destination` (the kind's
// in-memory form; for dkString Size() + 1 bytes), or with no destination only reports
// whether the field has a value. Returns whether it has one. No record: no value.
bool ReadFieldValue(const TDbfFieldDef& field, DataKind kind, const uint8_t* record,
                    size_t recordSize, void* destination);

// Writes the value `source` (of kind `kind`), or blanks when `source` is null, into `field`
// of `record`. dkString text longer than the field is cut at its width.
void WriteFieldValue(const TDbfFieldDef& field, DataKind kind, const void* source, uint8_t* record,
                     size_t recordSize);

// True when the record's _NullFlags field marks `field` as null (Visual FoxPro tables).
bool IsNullInRecord(const TDbfFieldDef& field, const uint8_t* record, size_t recordSize);

// The exact bytes of a FoxPro varchar or varbinary field (V, Q): the whole field, or the
// length its last byte gives when its length bit is set. False when it holds null.
bool ReadVariableBytes(const TDbfFieldDef& field, const uint8_t* record, size_t recordSize,
                       std::string& out);

// A record for a new row: every byte a blank (the deletion flag included), binary fields
// (+, @, I, O) zero bytes, then the dBase 7 default values.
void BlankRecord(const TDbfFieldDefs& fields, uint8_t* record, size_t recordSize);

}  // namespace dbf
