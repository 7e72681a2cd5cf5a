// Field holders: connect a variable word of an expression to one field of the record.
//
//   holder               value the variable reads              LoadFrom(record)
//   TRawStringFieldVar   pointer into the record buffer        points at the field's first
//                                                              byte; nothing is copied
//   TAnsiStringFieldVar  own buffer of width + 1 bytes         copies the field, drops
//                                                              trailing blanks (not below 1),
//                                                              terminates, converts table
//                                                              code page -> text code page
//                                                              (ANSI by default) in place
//   TIntegerFieldVar     32-bit integer                        0, then the field's value
//   TLargeIntFieldVar    64-bit integer                        the value, 0 when none
//   TFloatFieldVar       double                                the value, 0 when none
//   TDateTimeFieldVar    double, days since 30 December 1899   the value, 0 when none
#pragma once

#include <cstdint>
#include <memory>

#include "dbf/expr/expr_kind.h"
#include "dbf/expr/parser_table.h"
#include "dbf/record/field_def.h"

namespace dbf {

class TFieldVar {
 public:
  TFieldVar(const TDbfFieldDef* field, const TParserTable* table)
      : FieldDef(field), TableFile(table) {}
  virtual ~TFieldVar() = default;
  TFieldVar(const TFieldVar&) = delete;
  TFieldVar& operator=(const TFieldVar&) = delete;

  // Address of the value the variable word reads (for strings: of the character pointer).
  virtual void* ValueRef() = 0;
  virtual ExprKind ResultKind() const = 0;
  virtual void LoadFrom(const uint8_t* record) = 0;

  const TDbfFieldDef* const FieldDef;
  const TParserTable* const TableFile;
};

class TStringFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* ValueRef() override { return &chars_; }
  ExprKind ResultKind() const override { return ekString; }
  // The characters the variable currently reads.
  char* Chars() const { return chars_; }

 protected:
  char* chars_ = nullptr;
};

class TRawStringFieldVar : public TStringFieldVar {
 public:
  using TStringFieldVar::TStringFieldVar;
  void LoadFrom(const uint8_t* record) override;
};

class TAnsiStringFieldVar : public TStringFieldVar {
 public:
  // `text_code_page`: the page the text is converted into (0: the system's ANSI code page).
  TAnsiStringFieldVar(const TDbfFieldDef* field, const TParserTable* table, int text_code_page = 0);
  void LoadFrom(const uint8_t* record) override;

 private:
  std::unique_ptr<char[]> buffer_;
  int text_code_page_;
};

class TIntegerFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* ValueRef() override { return &value_; }
  ExprKind ResultKind() const override { return ekInteger; }
  void LoadFrom(const uint8_t* record) override;

 private:
  int32_t value_ = 0;
};

class TLargeIntFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* ValueRef() override { return &value_; }
  ExprKind ResultKind() const override { return ekLargeInt; }
  void LoadFrom(const uint8_t* record) override;

 private:
  int64_t value_ = 0;
};

class TFloatFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* ValueRef() override { return &value_; }
  ExprKind ResultKind() const override { return ekFloat; }
  void LoadFrom(const uint8_t* record) override;

 private:
  double value_ = 0;
};

class TDateTimeFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* ValueRef() override { return &value_; }
  ExprKind ResultKind() const override { return ekDateTime; }
  void LoadFrom(const uint8_t* record) override;

 private:
  double value_ = 0;
};

}  // namespace dbf
