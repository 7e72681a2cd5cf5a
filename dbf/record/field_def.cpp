// TDbfFieldDef: the letter-to-kind mapping, its reverse and the width rules.
#include "dbf/record/field_def.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dbf/base/errors.h"

namespace dbf {

// Keeps a field's type letter, value kind, width and precision in step under the rules of the
// table's format. Setting the letter derives the kind, setting the kind derives the letter, and
// both then run the width rules, which go by the letter. The format comes from the owning
// collection through Rules(), so one letter can mean different things: B is a double in a FoxPro
// table and a blob elsewhere. Changing only the size or precision does not derive the kind again,
// so for N and F these must be set before the letter.
void TDbfFieldDef::Assign(const TDbfFieldDef& other) {
  fieldName_ = other.fieldName_;
  fieldType_ = other.fieldType_;
  nativeFieldType_ = other.nativeFieldType_;
  size_ = other.size_;
  precision_ = other.precision_;
  required_ = other.required_;
  valueBuffers_ = other.valueBuffers_;
  hasDefault_ = other.hasDefault_;
  hasMin_ = other.hasMin_;
  hasMax_ = other.hasMax_;
  autoIncPosition_ = other.autoIncPosition_;
  // Only copyFrom_ takes the source's index. index_ and collection_ stay as they are, so the copy
  // reads its format rules from its own collection.
  copyFrom_ = other.index_;
  offset_ = other.offset_;
  nextAutoInc_ = other.nextAutoInc_;
  isLockField_ = other.isLockField_;
  isSystemField_ = other.isSystemField_;
  nullable_ = other.nullable_;
  nullFlagsOffset_ = other.nullFlagsOffset_;
  nullBit_ = other.nullBit_;
  varLengthBit_ = other.varLengthBit_;
}

bool TDbfFieldDef::UseFloatFields() const {
  return collection_ ? collection_->UseFloatFields() : true;
}

TableFormat TDbfFieldDef::Format() const { return Rules().format; }

const TFormatRules& TDbfFieldDef::Rules() const {
  // Static because Rules() returns a reference, which must outlive the call.
  static const TFormatRules kDbase4 = TFormatRules::Of(tfDBase4);
  return collection_ ? collection_->Rules() : kDbase4;
}

bool TDbfFieldDef::IsFoxProForm() const {
  switch (nativeFieldType_) {
    case 'I':
    case 'B':
    case 'V':
    case 'Q':
      return Rules().foxProForms;
    case 'Y':
      return Rules().foxProForms || Rules().borrowedForms;
    case 'T':
      return Rules().foxProForms || (Rules().borrowedForms && size_ == 8);
    case 'M':
    case 'G':
    case 'W':
    case 'P':
      // A wider memo field, such as the 10-byte one, is not a binary form and goes through the
      // text reader instead.
      return Rules().foxProForms && size_ == 4;
    default:
      return false;
  }
}

// The letters a dBase III table gives no meaning of its own, in the forms other readers give
// them (those of FoxPro); false for a letter that reads as in the other formats.
bool TDbfFieldDef::DeriveBorrowedKind() {
  if (nativeFieldType_ == 'Y') {
    fieldType_ = dkCurrency;
    return true;
  }
  // A T field of another width still becomes dkDateTime in the common switch, but IsFoxProForm is
  // false for it and its value is read as text.
  if (nativeFieldType_ == 'T' && size_ == 8) {
    fieldType_ = dkDateTime;
    return true;
  }
  return false;
}

void TDbfFieldDef::SetNativeFieldType(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  nativeFieldType_ = letter;
  // The kind comes first because an unknown letter is cleared to 0 here, and the width rules then
  // leave the size alone.
  DeriveKindFromLetter();
  ApplyWidthRules();
}

// The FoxPro forms; false for a letter that reads as in the other formats.
bool TDbfFieldDef::DeriveFoxProKind() {
  switch (nativeFieldType_) {
    case 'I':
      fieldType_ = dkInteger;
      return true;
    case 'Y':
      fieldType_ = dkCurrency;
      return true;
    case 'B':
      fieldType_ = dkFloat;
      return true;
    case 'T':
      fieldType_ = dkDateTime;
      return true;
    case 'V':
    case 'Q':
    case '0':
      fieldType_ = dkString;
      return true;
    case 'W':
    case 'P':
      fieldType_ = dkBlob;
      return true;
    default:
      return false;
  }
}

void TDbfFieldDef::DeriveKindFromLetter() {
  // The format's own meanings go first; a false result falls through to the common letters.
  // Without this order a FoxPro B would become dkBlob.
  if (Rules().foxProForms && DeriveFoxProKind()) return;
  if (Rules().borrowedForms && DeriveBorrowedKind()) return;
  switch (nativeFieldType_) {
    case 'C':
      fieldType_ = dkString;
      break;
    case 'D':
      fieldType_ = dkDate;
      break;
    case 'L':
      fieldType_ = dkBoolean;
      break;
    case 'M':
      fieldType_ = dkMemo;
      break;
    case 'B':
      fieldType_ = dkBlob;
      break;
    case 'G':
      fieldType_ = dkOle;
      break;
    case 'N':
    case 'F':
      if (precision_ != 0) {
        fieldType_ = dkFloat;
      } else if (size_ <= 4) {
        fieldType_ = dkSmallInt;
      } else if (UseFloatFields()) {
        fieldType_ = dkFloat;
      } else {
        // Nine digits reach 999999999, which fits an int32; ten digits could pass 2147483647 and
        // need 64 bits.
        fieldType_ = size_ <= 9 ? dkInteger : dkLargeInt;
      }
      break;
    case 'I':
      fieldType_ = dkInteger;
      break;
    case '+':
      fieldType_ = dkAutoInc;
      break;
    case 'O':
      fieldType_ = dkFloat;
      break;
    case '@':
    case 'T':
      fieldType_ = dkDateTime;
      break;
    default:
      fieldType_ = dkUnknown;
      nativeFieldType_ = 0;
      break;
  }
}

void TDbfFieldDef::SetFieldType(DataKind kind) {
  fieldType_ = kind;
  switch (kind) {
    case dkString:
    case dkFixedChar:
    case dkWideString:
      nativeFieldType_ = 'C';
      break;
    case dkSmallInt:
    case dkWord:
    case dkFloat:
    case dkCurrency:
    case dkLargeInt:
      nativeFieldType_ = 'N';
      break;
    case dkInteger:
      nativeFieldType_ = Format() == tfDBase7 ? 'I' : 'N';
      break;
    case dkBoolean:
      nativeFieldType_ = 'L';
      break;
    case dkDate:
      nativeFieldType_ = 'D';
      break;
    case dkDateTime:
      nativeFieldType_ = '@';
      break;
    case dkAutoInc:
      nativeFieldType_ = '+';
      break;
    case dkBlob:
      nativeFieldType_ = 'B';
      break;
    case dkMemo:
      nativeFieldType_ = 'M';
      break;
    case dkOle:
      nativeFieldType_ = 'G';
      break;
    default: {
      nativeFieldType_ = 0;
      char number[16];
      std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(kind));
      throw EDbfError("Cannot use field type $" + std::string(number) + " for field \"" +
                      fieldName_ + "\".");
    }
  }
  ApplyWidthRules();
}

void TDbfFieldDef::SetSize(int32_t size) {
  size_ = size;
  ApplyWidthRules();
}

void TDbfFieldDef::SetPrecision(int32_t precision) {
  precision_ = precision;
  ApplyWidthRules();
}

void TDbfFieldDef::ApplyWidthRules() {
  // The FoxPro binary forms and memo fields keep the width the file gives them (Visual
  // FoxPro memo fields are 4 bytes wide, its B fields 8).
  if (Rules().foxProForms && nativeFieldType_ != 0 &&
      std::string_view("IYBTVQ0WPMG").find(nativeFieldType_) != std::string_view::npos) {
    return;
  }
  switch (nativeFieldType_) {
    case 'C':
      size_ = std::clamp(size_, 0, 65534);
      precision_ = 0;
      break;
    case 'N':
    case 'F':
      size_ = std::clamp(size_, 0, 20);
      // Uses the size just clamped and leaves room for a digit and the point: Size 10 allows up to
      // 8 decimals, while Size 1 gives -1, raised to 0.
      precision_ = std::max(0, std::min(precision_, size_ - 2));
      break;
    case 'D':
    case '@':
    case 'O':
      size_ = 8;
      precision_ = 0;
      break;
    case 'L':
      size_ = 1;
      precision_ = 0;
      break;
    case 'M':
    case 'B':
    case 'G':
      size_ = 10;
      precision_ = 0;
      break;
    case 'I':
    case '+':
      size_ = 4;
      precision_ = 0;
      break;
    default:
      break;
  }
}

bool TDbfFieldDef::IsMemoLike() const {
  if (Rules().foxProForms) {
    return nativeFieldType_ == 'M' || nativeFieldType_ == 'G' || nativeFieldType_ == 'W' ||
           nativeFieldType_ == 'P';
  }
  return nativeFieldType_ == 'M' || nativeFieldType_ == 'B' || nativeFieldType_ == 'G';
}

bool TDbfFieldDef::IsReadOnlyForm() const {
  // Writing a value changes only the field's own bytes and not its bit in _NullFlags, so a
  // nullable field is refused whatever its letter.
  if (nullable_ || isSystemField_) return true;
  if (Rules().borrowedForms && (nativeFieldType_ == 'Y' || nativeFieldType_ == 'T')) {
    // Y passes, and T only when 8 bytes wide; a T field of another width stays writable as text.
    return IsFoxProForm();
  }
  if (!Rules().foxProForms) return false;
  switch (nativeFieldType_) {
    case 'I':
    case 'Y':
    case 'B':
    case 'T':
    case 'V':
    case 'Q':
    case '0':
    case 'W':
    case 'P':
      return true;
    case 'M':
    case 'G':
      return size_ == 4;
    default:
      return false;
  }
}

void TDbfFieldDef::ApplyKindWidth(TableFormat format) {
  switch (fieldType_) {
    case dkSmallInt:
    case dkWord:
      size_ = 4;
      precision_ = 0;
      break;
    case dkInteger:
      size_ = format == tfDBase7 ? 4 : 9;
      precision_ = 0;
      break;
    case dkFloat:
      size_ = 18;
      precision_ = 9;
      break;
    case dkCurrency:
      size_ = 16;
      precision_ = 2;
      break;
    case dkDate:
    case dkDateTime:
      size_ = 8;
      precision_ = 0;
      break;
    case dkLargeInt:
      size_ = 18;
      precision_ = 0;
      break;
    default:
      break;
  }
  // The letter has the last word over the widths chosen by kind: a dkFloat under N keeps 18 and 9,
  // but under O it goes back to 8 and 0.
  ApplyWidthRules();
}

void TDbfFieldDef::SetDefaultValue(const uint8_t* bytes) {
  const size_t width = size_ > 0 ? static_cast<size_t>(size_) : 0;
  // With Size 10 the buffer has 30 bytes, the default in the first 10. It is rebuilt with zeros
  // only when the width has changed, so otherwise the minimum and maximum bytes survive.
  if (valueBuffers_.size() != 3 * width) valueBuffers_.assign(3 * width, 0);
  hasDefault_ = bytes != nullptr;
  if (bytes && width > 0) std::memcpy(valueBuffers_.data(), bytes, width);
}

TDbfFieldDef& TDbfFieldDefs::AddFieldDef() {
  // Each definition is allocated on its own, so the returned reference stays valid while the list
  // grows, until Clear or the end of the collection.
  items_.push_back(std::make_unique<TDbfFieldDef>(this));
  items_.back()->index_ = static_cast<int32_t>(items_.size()) - 1;
  return *items_.back();
}

}  // namespace dbf
