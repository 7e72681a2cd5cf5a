// The words of an expression: operators and functions, constants, variables, brackets, comma.
//
// Every word has a Name, stored with the letters A to Z turned into a to z, and an Evaluator
// that computes its value for a step (none for brackets, the comma and the string
// concatenation operator). Constants own their value; variables point to a value kept by
// their creator, which must outlive every compiled list that uses the word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/expr/eval_step.h"
#include "dbf/expr/expr_kind.h"

namespace dbf {

class TExprWord {
 public:
  TExprWord(std::string_view name, TExprFunc evaluator);
  virtual ~TExprWord() = default;
  TExprWord(const TExprWord&) = delete;
  TExprWord& operator=(const TExprWord&) = delete;

  const std::string& Name() const { return name_; }
  TExprFunc Evaluator() const { return evaluator_; }

  virtual bool IsOperatorWord() const { return false; }
  virtual std::string AsText() const { return {}; }
  virtual int32_t FixedLength() const { return -1; }
  virtual bool CanChange() const { return false; }
  virtual ExprKind ResultKind() const { return ekUnknown; }
  virtual int MinFunctionArg() const { return 0; }
  virtual int MaxFunctionArg() const { return 0; }
  virtual std::string Description() const { return {}; }
  virtual std::string ArgSignature() const { return {}; }
  virtual int32_t* FixedLengthRef() { return nullptr; }
  virtual uint8_t* ValueRef() { return nullptr; }
  virtual bool IsFunctionWord() const { return false; }

  // A constant or a variable: its evaluator is one of the leaf evaluators.
  bool IsLeafWord() const;

 protected:
  void SetEvaluator(TExprFunc evaluator) { evaluator_ = evaluator; }

 private:
  std::string name_;
  TExprFunc evaluator_;
};

// ---- Constants ----

class TConstant : public TExprWord {
 public:
  TConstant(std::string_view name, ExprKind kind, TExprFunc evaluator)
      : TExprWord(name, evaluator), kind_(kind) {}
  ExprKind ResultKind() const override { return kind_; }

 private:
  ExprKind kind_;
};

class TFloatConstant : public TConstant {
 public:
  // The value is `text` read as a decimal number with "." as the decimal point, 0 when empty.
  // Throws EParserException when the text is no valid number.
  TFloatConstant(std::string_view name, std::string_view text);
  TFloatConstant(std::string_view name, double value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(&value_); }
  double Value() const { return value_; }

 private:
  double value_;
};

class TStringConstant : public TConstant {
 public:
  // From the text of the expression, which is also the name: a text whose first and last
  // characters are the same quote (single or double) loses them; any other is the value.
  explicit TStringConstant(std::string_view text);
  // A constant of exactly this value (named by the value in single quotes).
  static TStringConstant* OfValue(std::string_view value);
  std::string AsText() const override { return value_; }
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_.data()); }
  const std::string& Value() const { return value_; }

 private:
  TStringConstant(std::string_view name, std::string_view value, bool);
  std::string value_;
};

class TBooleanConstant : public TConstant {
 public:
  TBooleanConstant(std::string_view name, bool value);
  uint8_t* ValueRef() override { return &value_; }
  bool Value() const { return value_ != 0; }

 private:
  uint8_t value_;
};

class TIntegerConstant : public TConstant {
 public:
  // Named by the value's decimal text.
  explicit TIntegerConstant(int32_t value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(&value_); }
  int32_t Value() const { return value_; }

 private:
  int32_t value_;
};

// ---- Variables ----

class TVariable : public TExprWord {
 public:
  TVariable(std::string_view name, ExprKind kind, TExprFunc evaluator)
      : TExprWord(name, evaluator), kind_(kind) {}
  bool CanChange() const override { return true; }
  ExprKind ResultKind() const override { return kind_; }

 private:
  ExprKind kind_;
};

class TFloatVariable : public TVariable {
 public:
  TFloatVariable(std::string_view name, double* value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_); }

 private:
  double* value_;
};

// Reads the characters that *chars points to: up to their terminator when fixed_length is
// below 0, else exactly fixed_length bytes whatever they contain.
class TStringVariable : public TVariable {
 public:
  TStringVariable(std::string_view name, char** chars, int32_t fixed_length);
  std::string AsText() const override;
  int32_t FixedLength() const override { return fixed_length_; }
  int32_t* FixedLengthRef() override { return &fixed_length_; }
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(chars_); }

 private:
  char** chars_;
  int32_t fixed_length_;
};

class TDateTimeVariable : public TVariable {
 public:
  TDateTimeVariable(std::string_view name, double* value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_); }

 private:
  double* value_;
};

class TIntegerVariable : public TVariable {
 public:
  TIntegerVariable(std::string_view name, int32_t* value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_); }

 private:
  int32_t* value_;
};

class TLargeIntVariable : public TVariable {
 public:
  TLargeIntVariable(std::string_view name, int64_t* value);
  uint8_t* ValueRef() override { return reinterpret_cast<uint8_t*>(value_); }

 private:
  int64_t* value_;
};

// ---- Brackets and comma ----

class TLeftBracket : public TExprWord {
 public:
  TLeftBracket() : TExprWord("(", nullptr) {}
  ExprKind ResultKind() const override { return ekLeftBracket; }
};

class TRightBracket : public TExprWord {
 public:
  TRightBracket() : TExprWord(")", nullptr) {}
  ExprKind ResultKind() const override { return ekRightBracket; }
};

class TComma : public TExprWord {
 public:
  explicit TComma(std::string_view separator) : TExprWord(separator, nullptr) {}
  ExprKind ResultKind() const override { return ekComma; }
};

// ---- Operators and functions ----

class TFunction : public TExprWord {
 public:
  // A function: Precedence 0; takes between min_args and the signature's length arguments.
  static TFunction* Function(std::string_view name, std::string_view description,
                             std::string_view signature, int min_args, ExprKind result,
                             TExprFunc evaluator);
  // An operator: takes exactly the signature's length arguments; evaluator may be empty.
  static TFunction* Operator(std::string_view name, int precedence, TExprFunc evaluator,
                             ExprKind result, std::string_view signature);

  bool IsOperatorWord() const override { return is_operator_; }
  ExprKind ResultKind() const override { return result_; }
  int MinFunctionArg() const override { return min_args_; }
  int MaxFunctionArg() const override { return max_args_; }
  std::string Description() const override { return description_; }
  std::string ArgSignature() const override { return signature_; }
  bool IsFunctionWord() const override { return true; }
  int Precedence() const { return precedence_; }

 private:
  TFunction(std::string_view name, TExprFunc evaluator);
  bool is_operator_ = false;
  int precedence_ = 0;
  int min_args_ = 0;
  int max_args_ = 0;
  std::string description_;
  std::string signature_;
  ExprKind result_ = ekUnknown;
};

// Precedence of a word: a TFunction's binding level (lower binds tighter), 0 for others.
int PrecedenceOf(const TExprWord* word);

}  // namespace dbf
