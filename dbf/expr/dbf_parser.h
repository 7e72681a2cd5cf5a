// TDbfParser: the expression parser bound to one table, for index keys and record filters.
//
// Every field name met in an expression becomes a variable fed from the record being
// evaluated, through a field holder (field_vars.h) that the field's kind calls for:
//
//   dkString, dkBoolean           character holder: raw (RawFieldText, the default) or
//                                 translated; logical fields are characters of width 1
//   dkSmallInt, dkInteger,        32-bit integer (a small integer is sign-extended)
//   dkAutoInc
//   dkFloat                       float
//   dkDate, dkDateTime            date-time
//   dkLargeInt                    64-bit integer
//   other kinds                   refused: "Field "%s" is an invalid field type to base index on."
//
// A raw holder reads the field's bytes inside the record buffer, full width, untranslated:
// what index keys use. A translated holder reads the field's text without its trailing blanks
// (one blank for an empty field), converted from the table's code page to the parser's text
// code page: what the record filter uses.
//
// Text code page: the code page of every text the expression handles (its string constants,
// translated character fields, text results; string comparisons collate in it). By default
// (0) the system's ANSI code page, into which translated fields are converted; a table whose
// page holds characters the ANSI page does not (1251, 866, 1250, ...) is compared by its
// characters when the text code page is the table's own (TextCodePageOfTable): nothing is
// converted, and the expression text must then be given in that page.
//
// Use by an index (key expression):
//
//   TDbfParser parser(&tableFile);        // RawFieldText and IgnoreCase are on by default
//   parser.SetExpression("NOM");          // raises EDbfError for a bad field or a result
//                                         // longer than 100 bytes; a text that does not
//                                         // compile raises nothing: ResultKind is ekUnknown
//   parser.ResultKind();                  // ekString: a character key of ResultLength bytes;
//                                         // ekInteger, ekLargeInt, ekFloat: a numeric key
//   TExprValue key = parser.EvaluateValue(record);   // key.data, key.length, key.kind
//
// An index file reaches it through TIndexKeyParser: TDbfKeyParser (dbf_key_parser.h) wraps
// one, so a table file's CreateKeyParser can return std::make_unique<TDbfKeyParser>(this).
//
// Use by a record filter:
//
//   parser.SetRawFieldText(false);        // translated, trimmed text
//   parser.SetIgnoreCase(option);         // string comparisons ignoring case or not
//   parser.SetExpression(filterText);
//   bool shown = parser.RecordPasses(record);
//
// Changing IgnoreCase, RawFieldText or TextCodePage rebuilds the word list and clears the
// expression: set the expression again afterwards. A parser whose text failed to compile lets no
// record pass and gives a zeroed result area (no value from an earlier expression is left over).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbf/expr/expr_parser.h"
#include "dbf/expr/field_vars.h"
#include "dbf/expr/parser_table.h"

namespace dbf {

class TDbfFile;

// Longest result of an expression of a table parser (the longest key).
inline constexpr int32_t kMaxExpressionResult = 100;

// One evaluated value as raw bytes.
struct TExprValue {
  ExprKind kind = ekUnknown;
  const uint8_t* data = nullptr;
  // Bytes of the value: 1 boolean, 4 integer, 8 large integer, float and date-time; for a
  // string the characters (without terminator): the field's width for a single character
  // field, else up to the terminator.
  int32_t length = 0;
};

class TDbfParser : public TCustomExpressionParser {
 public:
  // The table may be none until an expression is set.
  explicit TDbfParser(const TParserTable* table);
  // Bound to an open table file, which must outlive the parser.
  explicit TDbfParser(const TDbfFile* file);
  ~TDbfParser() override;

  void FillWordList() override;
  void DefineUnknownName(const std::string& name) override;
  std::string ExpressionText() const override { return Expression; }
  ExprKind ResultKind() const override;
  void ClearCompiled() override;

  // Replaces the expression entirely (holders, variables, steps). Raises EDbfError when the
  // whole text is a field without holder, or when the result is longer than 100 bytes;
  // any other failure leaves the parser without a compiled list (ResultKind ekUnknown).
  virtual void SetExpression(const std::string& text);
  // Loads every holder from `record` (RecordSize bytes) and computes the value; returns its
  // address: a boolean is the first byte (not 0 is true), a string its characters
  // (terminated when compiled; for a single raw character field the field's bytes in the
  // record, ResultLength of them, not terminated), numbers and dates their binary forms.
  virtual const uint8_t* EvaluateRecord(const uint8_t* record);
  // EvaluateRecord with the kind and the length of the value.
  TExprValue EvaluateValue(const uint8_t* record);
  // A record filter's answer: the first byte of the value is not 0. False when nothing is
  // compiled.
  bool RecordPasses(const uint8_t* record);

  // Binds the parser to another table; the expression is cleared (set it again).
  void SetTable(const TParserTable* table) {
    ClearCompiled();
    if (table != owned_table_.get()) owned_table_.reset();
    TableFile = table;
  }
  const TParserTable* Table() const { return TableFile; }
  bool IgnoreCase() const { return ignore_case_; }
  void SetIgnoreCase(bool value);
  bool RawFieldText() const { return raw_field_text_; }
  void SetRawFieldText(bool value);
  // The code page of the expression's texts (0: the system's ANSI code page); see the top of
  // this file. Changing it rebuilds the word list and clears the expression.
  int TextCodePage() const { return text_code_page_; }
  void SetTextCodePage(int code_page);
  // The table's own code page as a text code page (0 when the table has none).
  int TextCodePageOfTable() const { return TableFile != nullptr ? TableFile->UseCodePage() : 0; }
  // Length in bytes of the result; the key length for an index.
  int32_t ResultLength() const { return result_length_; }
  // False when the whole text is one field name (evaluating only loads the field).
  bool IsCompiledExpression() const { return is_compiled_expression_; }

 protected:
  const TParserTable* TableFile;
  void NameFieldThatIsAFunction(const std::string& text);
  std::vector<std::pair<std::string, std::unique_ptr<TFieldVar>>> FieldVars;
  std::string Expression;

 private:
  bool HasValue() const;

  std::unique_ptr<TParserTable> owned_table_;  // the view of a table file given at creation

  int32_t result_length_ = 0;
  bool is_compiled_expression_ = true;
  ExprKind single_field_kind_ = ekUnknown;
  bool ignore_case_ = true;
  bool raw_field_text_ = true;
  int text_code_page_ = 0;
};

}  // namespace dbf
