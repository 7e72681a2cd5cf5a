// Field definitions and field objects of the record-set framework: a row's values by name.
//
// A field object reads and writes its value in the dataset's active row through the storage
// back end (TDataSet::GetFieldData / SetFieldData) in the native form of its type:
//
//   ftString                  text bytes, zero-terminated (Size + 1 bytes)
//   ftSmallint, ftWord        16-bit integer          ftBoolean   16-bit, 1 true / 0 false
//   ftInteger, ftAutoInc      32-bit integer          ftDate      32-bit day number
//   ftLargeint                64-bit integer          ftDateTime  double, milliseconds
//   ftFloat, ftCurrency       double                  ftMemo ...  through a blob stream
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dbf/recordset/byte_stream.h"

namespace dbf {

class TDataSet;

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftLargeint,
  ftFloat,
  ftCurrency,
  ftBoolean,
  ftDate,
  ftDateTime,
  ftAutoInc,
  ftMemo,
  ftBlob,
  ftOle,
};

// Bytes of the native form of a value of the type (0 for the blob types).
size_t FieldDataSize(TFieldType type, int size);
bool IsBlobType(TFieldType type);

// A value handed to locate or read as a variant: none, text, integer, number or logical.
using TVariant = std::variant<std::monostate, std::string, int64_t, double, bool>;

// One field of the storage as the framework describes it.
struct TFieldDef {
  std::string name;
  TFieldType data_type = TFieldType::ftUnknown;
  int size = 0;       // width of text fields, 0 otherwise
  int precision = 0;  // decimals of numeric fields
  int field_no = 0;   // from 1, in storage order
  bool required = false;
  bool read_only = false;
  bool hidden = false;
};

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A stream over the content of a blob field, handed out by the dataset and given back with
// Release (never deleted by its user).
class TBlobStream : public TByteStream {
 public:
  virtual void Release() = 0;
};

struct TBlobStreamRelease {
  void operator()(TBlobStream* stream) const {
    if (stream) stream->Release();
  }
};
using TBlobStreamHolder = std::unique_ptr<TBlobStream, TBlobStreamRelease>;

class TField {
 public:
  TField(TDataSet* dataset, const TFieldDef& def);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  const std::string& FieldName() const { return def_.name; }
  TFieldType DataType() const { return def_.data_type; }
  int Size() const { return def_.size; }
  int Precision() const { return def_.precision; }
  int FieldNo() const { return def_.field_no; }
  int Index() const { return index_; }
  bool Required() const { return def_.required; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  // Text fields convert between the storage's code page and the program's (on by default).
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }
  bool IsBlob() const { return IsBlobType(def_.data_type); }

  // Value reading in the active row.
  bool IsNull() const;
  std::string AsString() const;     // text, numbers with the locale's separator
  std::string DisplayText() const;  // as shown by a control that does not edit
  std::string Text() const;         // as shown by a control that edits
  double AsFloat() const;           // 0 for none; text fields are converted
  int64_t AsInteger() const;
  bool AsBoolean() const;
  TVariant AsVariant() const;

  // Value writing in the active row (edit or insert state; a browsing dataset refuses).
  void SetText(const std::string& text);  // as the user types it; empty text clears
  void SetAsString(const std::string& text) { SetText(text); }
  void SetAsFloat(double value);
  void SetAsInteger(int64_t value);
  void SetAsBoolean(bool value);
  void SetAsDate(int32_t day_number);
  void Clear();

  // Raised after every change of this field's value (before the data links are told).
  std::function<void(TField&)> OnChange;

  // For the dataset.
  void SetIndex(int index) { index_ = index; }
  void Changed();

 private:
  bool GetData(void* dest) const;
  void SetData(const void* src);
  void CheckCanWrite() const;
  std::string RawText() const;
  void WriteString(const std::string& text);
  void WriteBlobText(const std::string& text);

  TDataSet* dataset_;
  TFieldDef def_;
  int index_ = -1;
  bool read_only_ = false;
  bool visible_ = true;
  bool transliterate_ = true;
};

}  // namespace dbf
