// Field objects: a field's value in the active row as text, number or variant, and back.
#include "dbf/recordset/field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dbf/recordset/dataset.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/recordset/db_format.h"

namespace dbf {

// Gives the size of the buffer a value travels in. A text field takes one byte more than its width
// for the closing zero, so width 10 needs 11 bytes, and a negative width counts as 0. Blob types
// and ftUnknown give 0, so callers that allocate raise the size to at least 1.
size_t FieldDataSize(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
      return static_cast<size_t>(size < 0 ? 0 : size) + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return 8;
    default:
      return 0;
  }
}

bool IsBlobType(TFieldType type) {
  return type == TFieldType::ftMemo || type == TFieldType::ftBlob || type == TFieldType::ftOle;
}

namespace {

// Copies the bytes instead of casting the pointer, which keeps alignment and aliasing rules. T
// must be no wider than what FieldDataSize gave for the field's type, since the vector's length is
// not tested here.
template <typename T>
T Load(const std::vector<uint8_t>& bytes) {
  T v{};
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

// The bytes of one value as the dataset's field buffers hold it (at most 8), on the stack.
struct ValueBytes {
  uint8_t bytes[8] = {};
  const uint8_t* data() const { return bytes; }
};

template <typename T>
ValueBytes Store(T v) {
  static_assert(sizeof v <= sizeof(ValueBytes::bytes));
  ValueBytes out;
  std::memcpy(out.bytes, &v, sizeof v);
  return out;
}

bool IsIntegerType(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftLargeint || t == TFieldType::ftAutoInc;
}

}  // namespace

// The flags start from the definition and then live on their own: SetReadOnly and SetVisible leave
// def_ as it was.
TField::TField(TDataSet* dataset, const TFieldDef& def) : dataset_(dataset), def_(def) {
  read_only_ = def.read_only;
  visible_ = !def.hidden;
}

bool TField::GetData(void* dest) const { return dataset_->GetFieldDataFor(this, dest); }

void TField::SetData(const void* src) { dataset_->SetFieldDataFor(this, src); }

// Tests this field's own flag only. Each public setter calls it first, so a read-only field is
// reported before any conversion error.
void TField::CheckCanWrite() const {
  if (read_only_) throw EDatabaseError(FormatMessage(msg::kFieldReadOnly, def_.name));
}

// Calling an empty std::function throws, hence the test. SetData does not raise the event itself;
// the dataset calls this.
void TField::Changed() {
  if (OnChange) OnChange(*this);
}

// A blob counts as null when its text is empty, which means reading its content. Other types pass
// a null destination, asking only whether a value is there.
bool TField::IsNull() const {
  if (IsBlob()) return RawText().empty();
  return !GetData(nullptr);
}

// Reads from the stream's current position: with 100 bytes and position 30 the text is the last
// 70. A position past the end gives empty text, because the min keeps the subtraction from
// wrapping around. The holder releases the stream on every way out.
std::string TField::RawText() const {
  if (IsBlob()) {
    if (!dataset_->Active()) return {};
    TBlobStreamHolder stream =
        dataset_->CreateBlobStream(const_cast<TField*>(this), TBlobStreamMode::bmRead);
    if (!stream) return {};
    // Read to the end, as any reader of the stream does (the position then stands after
    // the text, which a later save keeps).
    std::string text(stream->Size() - std::min(stream->Position(), stream->Size()), '\0');
    if (!text.empty()) stream->Read(text.data(), text.size());
    return text;
  }
  return {};
}

std::string TField::AsString() const {
  const TFieldType t = def_.data_type;
  if (IsBlob()) return RawText();
  // At least one byte, so that back() and data() are valid even for a type of size 0.
  std::vector<uint8_t> data(std::max<size_t>(FieldDataSize(t, def_.size), 1), 0);
  if (!GetData(data.data())) return {};
  switch (t) {
    case TFieldType::ftString: {
      // Forces a terminator into the last byte, so building the string stops inside the buffer
      // even when the text fills the whole width.
      data.back() = 0;
      std::string s(reinterpret_cast<const char*>(data.data()));
      return transliterate_ ? dataset_->Translate(s, false) : s;
    }
    case TFieldType::ftSmallint:
      return std::to_string(Load<int16_t>(data));
    case TFieldType::ftWord:
      return std::to_string(Load<uint16_t>(data));
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return std::to_string(Load<int32_t>(data));
    case TFieldType::ftLargeint:
      return std::to_string(Load<int64_t>(data));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return FormatGeneral(Load<double>(data));
    case TFieldType::ftBoolean:
      return Load<int16_t>(data) != 0 ? "True" : "False";
    case TFieldType::ftDate:
      return FormatDate(Load<int32_t>(data));
    case TFieldType::ftDateTime:
      return FormatDateTime(Load<double>(data));
    default:
      return {};
  }
}

std::string TField::DisplayText() const { return AsString(); }
std::string TField::Text() const { return AsString(); }

// A missing value and an empty text both read as 0; use IsNull to tell none from zero. Dates come
// out as day numbers, date-times as milliseconds.
double TField::AsFloat() const {
  const TFieldType t = def_.data_type;
  if (t == TFieldType::ftString || IsBlob()) {
    const std::string s = AsString();
    if (s.empty()) return 0;
    double v;
    if (!TryParseFloat(s, DecimalSeparator(), &v))
      throw EConvertError(FormatMessage(msg::kInvalidFloat, s));
    return v;
  }
  std::vector<uint8_t> data(std::max<size_t>(FieldDataSize(t, def_.size), 1), 0);
  if (!GetData(data.data())) return 0;
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
      return Load<int16_t>(data);
    case TFieldType::ftWord:
      return Load<uint16_t>(data);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
      return Load<int32_t>(data);
    case TFieldType::ftLargeint:
      return static_cast<double>(Load<int64_t>(data));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return Load<double>(data);
    default:
      return 0;
  }
}

int64_t TField::AsInteger() const {
  const TFieldType t = def_.data_type;
  if (t == TFieldType::ftString) {
    const std::string s = AsString();
    if (s.empty()) return 0;
    int64_t v;
    if (!TryParseInteger(s, &v)) throw EConvertError(FormatMessage(msg::kInvalidInteger, s));
    return v;
  }
  return static_cast<int64_t>(std::llround(AsFloat()));
}

bool TField::AsBoolean() const {
  if (def_.data_type == TFieldType::ftBoolean) return AsFloat() != 0;
  return AsFloat() != 0;
}

TVariant TField::AsVariant() const {
  // Tested first, because AsFloat would turn a missing value into 0. Dates and date-times match
  // none of the cases below and leave as double.
  if (IsNull()) return std::monostate{};
  const TFieldType t = def_.data_type;
  if (t == TFieldType::ftString || IsBlob()) return AsString();
  if (t == TFieldType::ftBoolean) return AsFloat() != 0;
  if (IsIntegerType(t)) return static_cast<int64_t>(AsFloat());
  return AsFloat();
}

void TField::WriteString(const std::string& text) {
  // Translation comes before the cut, because the width counts bytes of the stored form. With
  // width 10, a result of 14 bytes keeps its first 10, which with the zero fill the 11 bytes of
  // FieldDataSize.
  std::string s = transliterate_ ? dataset_->Translate(text, true) : text;
  if (def_.size >= 0 && s.size() > static_cast<size_t>(def_.size))
    s.resize(static_cast<size_t>(def_.size));
  SetData(s.c_str());
}

void TField::WriteBlobText(const std::string& text) {
  TBlobStreamHolder stream = dataset_->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  if (!stream) return;
  stream->WriteText(text);
}

void TField::SetText(const std::string& text) {
  CheckCanWrite();
  const TFieldType t = def_.data_type;
  // Blob and text fields take the text as it is, blanks included; an empty text is written as such
  // and does not go through Clear.
  if (IsBlob()) {
    WriteBlobText(text);
    return;
  }
  if (t == TFieldType::ftString) {
    WriteString(text);
    return;
  }
  // Only spaces are trimmed, and a text of nothing else clears the field. The error messages quote
  // the untrimmed text.
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  if (trimmed.empty()) {
    Clear();
    return;
  }
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: {
      int64_t v;
      if (!TryParseInteger(trimmed, &v))
        throw EConvertError(FormatMessage(msg::kInvalidInteger, text));
      // The range is tested there: "70000" parses, but is refused for an ftSmallint field.
      SetAsInteger(v);
      return;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      double v;
      if (!TryParseFloat(trimmed, DecimalSeparator(), &v))
        throw EConvertError(FormatMessage(msg::kInvalidFloat, text));
      SetAsFloat(v);
      return;
    }
    case TFieldType::ftBoolean: {
      std::string u;
      // The cast matters: toupper is undefined for negative char values, which accented letters
      // can have.
      for (char c : trimmed) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (u == "T" || u == "TRUE" || u == "Y" || u == "O" || u == "OUI" || u == "VRAI") {
        SetAsBoolean(true);
      } else if (u == "F" || u == "FALSE" || u == "N" || u == "NON" || u == "FAUX") {
        SetAsBoolean(false);
      } else {
        throw EConvertError(FormatMessage(msg::kInvalidBoolean, text));
      }
      return;
    }
    case TFieldType::ftDate: {
      int32_t day;
      if (!TryParseDate(trimmed, &day)) throw EConvertError(FormatMessage(msg::kInvalidDate, text));
      SetAsDate(day);
      return;
    }
    case TFieldType::ftDateTime: {
      double ms;
      if (!TryParseDateTime(trimmed, &ms))
        throw EConvertError(FormatMessage(msg::kInvalidDateTime, text));
      const ValueBytes data = Store<double>(ms);
      SetData(data.data());
      return;
    }
    default:
      return;
  }
}

void TField::SetAsFloat(double value) {
  CheckCanWrite();
  const TFieldType t = def_.data_type;
  if (t == TFieldType::ftString || IsBlob()) {
    SetText(FormatGeneral(value));
    return;
  }
  if (t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftDateTime) {
    const ValueBytes data = Store<double>(value);
    SetData(data.data());
    return;
  }
  // Integer, logical and date fields get the rounded value, 12.5 as 13, and the range test of
  // SetAsInteger.
  SetAsInteger(static_cast<int64_t>(std::llround(value)));
}

void TField::SetAsInteger(int64_t value) {
  CheckCanWrite();
  const TFieldType t = def_.data_type;
  ValueBytes data;
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
      // Tested before the narrowing cast, which would turn 40000 into -25536.
      if (value < -32768 || value > 32767)
        throw EConvertError(FormatMessage(msg::kInvalidInteger, std::to_string(value)));
      data = Store<int16_t>(static_cast<int16_t>(value));
      break;
    case TFieldType::ftWord:
      if (value < 0 || value > 65535)
        throw EConvertError(FormatMessage(msg::kInvalidInteger, std::to_string(value)));
      data = Store<uint16_t>(static_cast<uint16_t>(value));
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
      if (value < INT32_MIN || value > INT32_MAX)
        throw EConvertError(FormatMessage(msg::kInvalidInteger, std::to_string(value)));
      data = Store<int32_t>(static_cast<int32_t>(value));
      break;
    case TFieldType::ftLargeint:
      data = Store<int64_t>(value);
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      data = Store<double>(static_cast<double>(value));
      break;
    default:
      // Text, blob and unknown types end here. SetText handles them without calling back, so the
      // two cannot loop.
      SetText(std::to_string(value));
      return;
  }
  SetData(data.data());
}

void TField::SetAsBoolean(bool value) {
  CheckCanWrite();
  if (def_.data_type == TFieldType::ftString) {
    SetText(value ? "True" : "False");
    return;
  }
  SetAsInteger(value ? 1 : 0);
}

void TField::SetAsDate(int32_t day_number) {
  CheckCanWrite();
  if (def_.data_type == TFieldType::ftDate) {
    const ValueBytes data = Store<int32_t>(day_number);
    SetData(data.data());
  } else if (def_.data_type == TFieldType::ftDateTime) {
    // Midnight of that day in milliseconds: day 2 becomes 172800000.
    SetAsFloat(static_cast<double>(day_number) * 86400000.0);
  } else {
    SetText(FormatDate(day_number));
  }
}

void TField::Clear() {
  CheckCanWrite();
  if (IsBlob()) {
    WriteBlobText(std::string());
    return;
  }
  // A null source stands for no value. Blobs get an empty text above instead, which IsNull also
  // reports as null.
  SetData(nullptr);
}

}  // namespace dbf
