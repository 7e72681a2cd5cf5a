// TDbfParser: field variables, SetExpression, EvaluateRecord and the result length rule.
#include "dbf/expr/dbf_parser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbf/base/errors.h"
#include "dbf/expr/expr_functions.h"

namespace dbf {

namespace {

// Compiles an expression over a table's fields and evaluates it on raw record buffers.
// SetExpression treats a text that names a field as that field alone and compiles other text into
// steps, with DefineUnknownName making a typed variable for a field. EvaluateRecord loads the
// variables from the record, then runs the steps or hands out the single field's value. Changing
// the code page, case rule or raw text setting drops the expression, so settings come before
// SetExpression. A returned result should be used before the next evaluation, which may overwrite
// it.
std::string Format1(const char* pattern, const std::string& text) {
  std::vector<char> out(std::strlen(pattern) + text.size() + 1);
  std::snprintf(out.data(), out.size(), pattern, text.c_str());
  return out.data();
}

}  // namespace

TDbfParser::TDbfParser(const TParserTable* table) : TableFile(table) { FillWordList(); }

TDbfParser::~TDbfParser() { ClearCompiled(); }

void TDbfParser::FillWordList() {
  // The built-in words are made once per process; only field variables are the parser's own.
  Words.ShareWords(SharedTableWords(ignore_case_, Settings().ListSeparator, text_code_page_));
}

// Negative values count as 0, so going from 0 to -1 keeps the expression. A real change drops it,
// and the caller must set it again.
void TDbfParser::SetTextCodePage(int code_page) {
  if (code_page < 0) code_page = 0;
  if (code_page == text_code_page_) return;
  ClearCompiled();
  text_code_page_ = code_page;
  FillWordList();
}

void TDbfParser::SetIgnoreCase(bool value) {
  if (value == ignore_case_) return;
  ClearCompiled();  // the steps refer to words that are about to be released
  ignore_case_ = value;
  FillWordList();
}

// Decides which variable type string fields get: full field width when raw, trimmed and translated
// text otherwise. Variables already made are of the old type, so they are dropped.
void TDbfParser::SetRawFieldText(bool value) {
  if (value == raw_field_text_) return;
  ClearCompiled();
  raw_field_text_ = value;
  FillWordList();
}

void TDbfParser::DefineUnknownName(const std::string& name) {
  const TDbfFieldDef* field = TableFile != nullptr ? TableFile->FindFieldDef(name) : nullptr;
  if (field == nullptr) throw EDbfError(Format1("Index based on unknown field \"%s\".", name));
  std::unique_ptr<TFieldVar> holder;
  switch (field->FieldType()) {
    case dkString:
    // Booleans share the text variables, so a logical field has a string result.
    case dkBoolean:
      if (raw_field_text_) {
        holder = std::make_unique<TRawStringFieldVar>(field, TableFile);
      } else {
        holder = std::make_unique<TAnsiStringFieldVar>(field, TableFile, text_code_page_);
      }
      break;
    case dkSmallInt:
    case dkInteger:
    case dkAutoInc:
      holder = std::make_unique<TIntegerFieldVar>(field, TableFile);
      break;
    case dkFloat:
      holder = std::make_unique<TFloatFieldVar>(field, TableFile);
      break;
    case dkDate:
    case dkDateTime:
      holder = std::make_unique<TDateTimeFieldVar>(field, TableFile);
      break;
    case dkLargeInt:
      holder = std::make_unique<TLargeIntFieldVar>(field, TableFile);
      break;
    default:
      throw EDbfError(Format1("Field \"%s\" is an invalid field type to base index on.", name));
  }
  // The address inside the holder is what the word list keeps. It stays good when the holder moves
  // into FieldVars, since only the unique_ptr moves and not the object.
  void* value = holder->ValueRef();
  // A field whose name is that of a function with arguments cannot stand for a variable (the
  // word of that name keeps its argument count): said with the field's name.
  if (const TExprWord* word = Words.Lookup(name); word != nullptr && word->MaxFunctionArg() != 0) {
    throw EDbfError(Format1(
        "Field \"%s\" cannot be used in an expression: its name is that of a function.", name));
  }
  switch (holder->ResultKind()) {
    case ekString:
      // A raw holder is read at the field's full width; a translated one up to its
      // terminator, so that a concatenation joins the trimmed texts.
      AddStringVariable(name, static_cast<char**>(value), raw_field_text_ ? field->Size() : -1);
      break;
    case ekInteger:
      AddIntegerVariable(name, static_cast<int32_t*>(value));
      break;
    case ekFloat:
      AddFloatVariable(name, static_cast<double*>(value));
      break;
    case ekDateTime:
      AddDateTimeVariable(name, static_cast<double*>(value));
      break;
    default:
      AddLargeIntVariable(name, static_cast<int64_t*>(value));
      break;
  }
  FieldVars.emplace_back(name, std::move(holder));
}

ExprKind TDbfParser::ResultKind() const {
  return is_compiled_expression_ ? TCustomExpressionParser::ResultKind() : single_field_kind_;
}

void TDbfParser::ClearCompiled() {
  TCustomExpressionParser::ClearCompiled();
  // The steps went first; now the words leave the list before the holders they point into are
  // destroyed by FieldVars.clear().
  for (auto& entry : FieldVars) ReplaceOrRemoveWord(entry.first, nullptr);
  FieldVars.clear();
  Expression.clear();
  result_length_ = 0;
  is_compiled_expression_ = true;
  single_field_kind_ = ekUnknown;
}

void TDbfParser::SetExpression(const std::string& text) {
  ClearCompiled();
  // A text that is just a field name skips compiling, and its value is later handed out straight
  // from the variable.
  const TDbfFieldDef* field = TableFile != nullptr ? TableFile->FindFieldDef(text) : nullptr;
  if (field != nullptr) {
    DefineUnknownName(text);  // its errors reach the caller
    is_compiled_expression_ = false;
    single_field_kind_ = FieldVars.back().second->ResultKind();
    if (single_field_kind_ == ekString) result_length_ = field->Size();
  } else {
    is_compiled_expression_ = true;
    CompileText(text);
    if (TCustomExpressionParser::ResultKind() == ekUnknown) NameFieldThatIsAFunction(text);
    if (ResultKind() == ekString && TableFile != nullptr) {
      // The length of a string expression is found by running it on a blank record and counting up
      // to the terminator.
      std::vector<uint8_t> blank(static_cast<size_t>(TableFile->RecordSize()));
      TableFile->BlankRecord(blank.data());
      result_length_ = static_cast<int32_t>(
          std::strlen(reinterpret_cast<const char*>(EvaluateRecord(blank.data()))));
    }
  }
  // Kinds of fixed size get their byte width here; strings keep the length found above.
  switch (ResultKind()) {
    case ekBoolean:
      result_length_ = 1;
      break;
    case ekInteger:
      result_length_ = 4;
      break;
    case ekLargeInt:
    case ekFloat:
    case ekDateTime:
      result_length_ = 8;
      break;
    default:
      break;
  }
  if (result_length_ > kMaxExpressionResult) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", result_length_);
    throw EDbfError(Format1("Index result for \"%s\" too long, >100 characters (", text) + number +
                    ").");
  }
  // Assigned last: when anything above throws, Expression stays empty from ClearCompiled.
  Expression = text;
}

// A field named like a function with arguments (UPPER, STR...) is read as that function, and
// the compile then fails for want of arguments: the message names the field and says why.
void TDbfParser::NameFieldThatIsAFunction(const std::string& text) {
  if (TableFile == nullptr) return;
  // Holds the open quote character, so names inside string literals are passed over and a
  // different quote inside does not end the literal.
  char quote = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      ++i;
      continue;
    }
    auto is_name_char = [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
    };
    if (!is_name_char(c)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && is_name_char(text[end])) ++end;
    const std::string name = text.substr(i, end - i);
    size_t next = end;
    while (next < text.size() && text[next] == ' ') ++next;
    // The word list is asked in lower case, the table with the spelling of the text.
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const TExprWord* word = Words.Lookup(lower);
    // A name followed by a bracket, blanks between allowed, is a proper call. With a field called
    // UPPER, "UPPER + 'A'" is reported and "UPPER(NAME)" is not.
    if ((next >= text.size() || text[next] != '(') && word != nullptr &&
        word->MaxFunctionArg() != 0 && TableFile->FindFieldDef(name) != nullptr) {
      SetLastCompileError(Format1(
          "Field \"%s\" cannot be used in an expression: its name is that of a function.", name));
      return;
    }
    i = end;
  }
}

bool TDbfParser::HasValue() const {
  return is_compiled_expression_ ? !IsEmpty() : !FieldVars.empty();
}

const uint8_t* TDbfParser::EvaluateRecord(const uint8_t* record) {
  // Must come before the steps run, since they read the variables through the addresses registered
  // for them.
  for (auto& entry : FieldVars) entry.second->LoadFrom(record);
  if (is_compiled_expression_) {
    if (IsEmpty()) {
      // Nothing compiled: no value, and nothing left over from an earlier expression.
      std::memset(ResultArea, 0, static_cast<size_t>(ResultCapacity));
      return ResultArea;
    }
    RunSteps();
    return ResultArea;
  }
  // In single field mode SetExpression has defined exactly one variable, so the front one is the
  // field.
  TFieldVar* holder = FieldVars.front().second.get();
  if (holder->ResultKind() == ekString) {
    // For strings ValueRef is the address of a char pointer, not of the text, so the characters
    // are fetched through Chars().
    return reinterpret_cast<const uint8_t*>(static_cast<TStringFieldVar*>(holder)->Chars());
  }
  return static_cast<const uint8_t*>(holder->ValueRef());
}

TExprValue TDbfParser::EvaluateValue(const uint8_t* record) {
  TExprValue value;
  value.data = EvaluateRecord(record);
  value.kind = ResultKind();
  switch (value.kind) {
    case ekBoolean:
      value.length = 1;
      break;
    case ekInteger:
      value.length = 4;
      break;
    case ekLargeInt:
    case ekFloat:
    case ekDateTime:
      value.length = 8;
      break;
    case ekString:
      // A raw field counts at its declared width, padding included; other strings end at their
      // terminator.
      if (!is_compiled_expression_ && raw_field_text_) {
        value.length = result_length_;
      } else {
        value.length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(value.data)));
      }
      break;
    default:
      value.length = 0;
      break;
  }
  return value;
}

bool TDbfParser::RecordPasses(const uint8_t* record) {
  if (!HasValue()) return false;
  // Tests only the first byte, which is the whole value of a boolean result; an empty string has
  // its terminator there and does not pass.
  return EvaluateRecord(record)[0] != 0;
}

}  // namespace dbf
