// TDbfFieldDef and TDbfFieldDefs: the fields of a table, their type letters and value kinds.
//
// Type letters and value kinds. Setting NativeFieldType upper-cases a-z, then derives
// FieldType:
//
//   C -> dkString   D -> dkDate   L -> dkBoolean   M -> dkMemo   B -> dkBlob   G -> dkOle
//   N, F: Precision != 0 -> dkFloat; Precision 0 and Size <= 4 -> dkSmallInt;
//         Precision 0 and Size > 4: dkFloat with UseFloatFields, otherwise dkInteger up to
//         Size 9 and dkLargeInt beyond
//   I -> dkInteger   + -> dkAutoInc   O -> dkFloat   @, T -> dkDateTime   (binary but T)
//   any other letter -> dkUnknown, and the letter becomes 0
//
// FoxPro tables (tfFoxPro) have forms of their own, all binary and little-endian:
//
//   I -> dkInteger (int32)   Y -> dkCurrency (int64 / 10 000)   B -> dkFloat (double)
//   T -> dkDateTime (Julian day number and milliseconds, two int32)
//   V -> dkString (varchar)  Q -> dkString (varbinary)   W, P -> dkBlob (memo-like)
//   0 -> dkString: the hidden _NullFlags field (one bit per nullable field; a V or Q field
//        has one more, before its null bit, set when the value is shorter than the field
//        and its length is in the field's last byte)
//   M, G, W 4 bytes wide (Visual FoxPro): the memo block number as an unsigned int32
// These keep the width the file gives them. A dBase III table, whose format gives Y no meaning
// and T none of 8 bytes, reads them in the FoxPro forms (Y currency, T date-time), read-only.
//
// Setting FieldType derives the letter the other way (dkInteger is I in a dBase 7 table and
// N otherwise); a kind without a letter raises EDbfError naming the field and the kind.
//
// Width rules, applied after every change of the letter, the kind, Size or Precision:
//
//   C: Size 0..65534, Precision 0      N, F: Size 0..20, Precision 0..Size-2
//   D: 8, 0   L: 1, 0   M, B, G: 10, 0   I, +: 4, 0   @, O: 8, 0   other: unchanged
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/base/data_kind.h"
#include "dbf/base/format_rules.h"
#include "dbf/base/table_format.h"

namespace dbf {

class TDbfFieldDefs;

class TDbfFieldDef {
 public:
  explicit TDbfFieldDef(TDbfFieldDefs* collection = nullptr) : collection_(collection) {}

  // Copies every item of another definition, value buffers included; the index becomes the
  // other's index in its collection.
  void Assign(const TDbfFieldDef& other);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name) { fieldName_ = name; }
  const std::string& DisplayName() const { return fieldName_; }

  DataKind FieldType() const { return fieldType_; }
  void SetFieldType(DataKind kind);
  // The type letter; 0 when not valid.
  char NativeFieldType() const { return nativeFieldType_; }
  void SetNativeFieldType(char letter);
  int32_t Size() const { return size_; }
  void SetSize(int32_t size);
  int32_t Precision() const { return precision_; }
  void SetPrecision(int32_t precision);
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }

  // Position of the field in the record, counted from 1 (byte 0 is the deletion flag).
  int32_t Offset() const { return offset_; }
  void SetOffset(int32_t offset) { offset_ = offset; }
  // The definition's index in its collection when it was copied (-1 initially).
  int32_t CopyFrom() const { return copyFrom_; }
  int32_t Index() const { return index_; }
  bool IsLockField() const { return isLockField_; }
  void SetIsLockField(bool value) { isLockField_ = value; }

  // B, G and M (and W, P in FoxPro tables, where B is a double): the field keeps its
  // contents in the memo file.
  bool IsMemoLike() const;
  // A FoxPro form this engine reads but does not write (see above), a memo field with a
  // 4-byte binary block number, or a field that may hold null.
  bool IsReadOnlyForm() const;
  TableFormat Format() const;
  // The rules of the table's format (those of dBase IV without a collection).
  const TFormatRules& Rules() const;
  // A FoxPro binary form, or a form borrowed from FoxPro by a dBase III table (Y, T of 8
  // bytes): read by the FoxPro rules, never written.
  bool IsFoxProForm() const;

  // Cuts the width to `size` bytes without the width rules (a record shorter than its fields).
  void CutSize(int32_t size) { size_ = size; }

  // Visual FoxPro descriptor flags (byte 18): 0x01 system field (hidden), 0x02 may hold null.
  bool IsSystemField() const { return isSystemField_; }
  void SetIsSystemField(bool value) { isSystemField_ = value; }
  bool Nullable() const { return nullable_; }
  void SetNullable(bool value) { nullable_ = value; }
  // The bits of the record's _NullFlags field that this field uses (-1: none) and the offset
  // of that field in the record (0: the table has none).
  int32_t NullBit() const { return nullBit_; }
  int32_t VarLengthBit() const { return varLengthBit_; }
  int32_t NullFlagsOffset() const { return nullFlagsOffset_; }
  void SetNullFlags(int32_t offset, int32_t nullBit, int32_t varLengthBit) {
    nullFlagsOffset_ = offset;
    nullBit_ = nullBit;
    varLengthBit_ = varLengthBit;
  }
  // The width and decimals a kind gives a definition copied for a new table (dkSmallInt 4,
  // dkInteger 9 or 4 in dBase 7, dkFloat 18.9, dkCurrency 16.2, dates 8, dkLargeInt 18).
  void ApplyKindWidth(TableFormat format);

  // dBase 7 field properties: default, minimum and maximum value, each Size bytes.
  bool HasDefault() const { return hasDefault_; }
  bool HasMin() const { return hasMin_; }
  bool HasMax() const { return hasMax_; }
  const uint8_t* DefaultValue() const { return hasDefault_ ? valueBuffers_.data() : nullptr; }
  void SetDefaultValue(const uint8_t* bytes);  // Size bytes, or nullptr for none
  int32_t AutoIncPosition() const { return autoIncPosition_; }
  void SetAutoIncPosition(int32_t position) { autoIncPosition_ = position; }
  int32_t NextAutoInc() const { return nextAutoInc_; }
  void SetNextAutoInc(int32_t value) { nextAutoInc_ = value; }

 private:
  friend class TDbfFieldDefs;
  bool UseFloatFields() const;
  void DeriveKindFromLetter();
  bool DeriveFoxProKind();
  bool DeriveBorrowedKind();
  void ApplyWidthRules();

  TDbfFieldDefs* collection_;
  std::string fieldName_;
  DataKind fieldType_ = dkUnknown;
  char nativeFieldType_ = 0;
  int32_t size_ = 0;
  int32_t precision_ = 0;
  bool required_ = false;
  std::vector<uint8_t> valueBuffers_;  // 3 x Size: default, minimum, maximum
  bool hasDefault_ = false;
  bool hasMin_ = false;
  bool hasMax_ = false;
  int32_t autoIncPosition_ = 0;
  int32_t copyFrom_ = -1;
  int32_t offset_ = 0;
  int32_t nextAutoInc_ = 0;
  bool isLockField_ = false;
  bool isSystemField_ = false;
  bool nullable_ = false;
  int32_t nullFlagsOffset_ = 0;
  int32_t nullBit_ = -1;
  int32_t varLengthBit_ = -1;
  int32_t index_ = -1;
};

// The ordered field definitions of a table, with the settings the derivations read.
class TDbfFieldDefs {
 public:
  explicit TDbfFieldDefs(void* owner = nullptr) : owner_(owner) {}
  TDbfFieldDefs(const TDbfFieldDefs&) = delete;
  TDbfFieldDefs& operator=(const TDbfFieldDefs&) = delete;

  TDbfFieldDef& AddFieldDef();
  TDbfFieldDef& Item(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TDbfFieldDef& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

  void* Owner() const { return owner_; }
  TableFormat Format() const { return rules_.format; }
  // The rules of a format (a new table's): TFormatRules::Of.
  void SetFormat(TableFormat format) { rules_ = TFormatRules::Of(format); }
  // The rules recognised when the table was opened.
  const TFormatRules& Rules() const { return rules_; }
  void SetRules(const TFormatRules& rules) { rules_ = rules; }
  // Whole-number N and F fields wider than 4 read as dkFloat (true by default).
  bool UseFloatFields() const { return useFloatFields_; }
  void SetUseFloatFields(bool value) { useFloatFields_ = value; }

 private:
  void* owner_;
  TFormatRules rules_;
  bool useFloatFields_ = true;
  std::vector<std::unique_ptr<TDbfFieldDef>> items_;
};

}  // namespace dbf
