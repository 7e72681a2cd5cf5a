// Word classes of the expression language and the evaluators of constants and variables.
#include "dbf/expr/expr_word_classes.h"

#include <charconv>
#include <cstring>

#include "dbf/expr/expr_errors.h"

namespace dbf {

// Builds the words an expression is made of and ties each to the evaluator that yields its value.
// A constant or variable gets a leaf evaluator, which reads through the step's Args and writes to
// its sink; IsLeafWord later recognises such words by that evaluator alone. Functions and
// operators come from two factories that take one signature letter per argument. The letters map
// to kinds here, in upper case only, and any other character gives ekUnknown.
ExprKind KindFromLetter(char letter) {
  switch (letter) {
    case 'B':
      return ekBoolean;
    case 'I':
      return ekInteger;
    case 'L':
      return ekLargeInt;
    case 'F':
      return ekFloat;
    case 'D':
      return ekDateTime;
    case 'S':
      return ekString;
    default:
      return ekUnknown;
  }
}

// The switch has no default, so a compiler can warn when a new kind lacks a name; a value outside
// the enumeration still ends at "unknown".
const char* ExprKindName(ExprKind kind) {
  switch (kind) {
    case ekBoolean:
      return "boolean";
    case ekInteger:
      return "integer";
    case ekLargeInt:
      return "largeint";
    case ekFloat:
      return "float";
    case ekDateTime:
      return "datetime";
    case ekString:
      return "string";
    case ekLeftBracket:
      return "leftbracket";
    case ekRightBracket:
      return "rightbracket";
    case ekComma:
      return "comma";
    case ekUnknown:
      break;
  }
  return "unknown";
}

namespace {

// ---- Leaf evaluators: each writes its word's value into the step's sink. ----

void CopyFloat(TEvalStep* s) { s->Sink.Store(s->Args[0], 8); }
void CopyBoolean(TEvalStep* s) { s->Sink.Store(s->Args[0], 1); }
// The byte count must match the type the word stores, here int32_t; FoldConstantSubtrees reads the
// same width back from the result buffer.
void CopyInteger(TEvalStep* s) { s->Sink.Store(s->Args[0], 4); }
void CopyLargeInt(TEvalStep* s) { s->Sink.Store(s->Args[0], 8); }
void CopyDateTime(TEvalStep* s) { s->Sink.Store(s->Args[0], 8); }

// Args[0] points straight at the characters, so the text ends at its first zero byte.
void AppendConstantText(TEvalStep* s) {
  const char* text = reinterpret_cast<const char*>(s->Args[0]);
  AppendText(s, text, std::strlen(text));
}

// Args[0] holds the address of the character pointer, not the characters. The extra step lets a
// field holder point elsewhere between runs without relinking.
void AppendVariableText(TEvalStep* s) {
  const char* text = *reinterpret_cast<char**>(s->Args[0]);
  if (text == nullptr) {
    AppendText(s, "", 0);
    return;
  }
  AppendText(s, text, std::strlen(text));
}

// Args[1] points at the length, which must not be negative because it is cast to size_t. Zero
// bytes within the length are passed on as text.
void AppendFixedText(TEvalStep* s) {
  const char* text = *reinterpret_cast<char**>(s->Args[0]);
  int32_t length;
  std::memcpy(&length, s->Args[1], sizeof length);
  if (text == nullptr) length = 0;
  AppendText(s, text, static_cast<size_t>(length));
}

// Changes ASCII letters only and ignores the locale, so bytes of national characters stay as they
// are.
std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

TExprWord::TExprWord(std::string_view name, TExprFunc evaluator)
    : name_(LowerName(name)), evaluator_(evaluator) {}

// A new leaf evaluator must be added to this list, or folding will treat its words as operations
// to run. Words without an evaluator, such as brackets, are not leaves.
bool TExprWord::IsLeafWord() const {
  const TExprFunc f = evaluator_;
  return f == &CopyFloat || f == &CopyBoolean || f == &CopyInteger || f == &CopyLargeInt ||
         f == &CopyDateTime || f == &AppendConstantText || f == &AppendVariableText ||
         f == &AppendFixedText;
}

// ---- Constants ----

static double ParseFloatText(std::string_view text) {
  if (text.empty()) return 0;
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text has to be consumed: "1.5e3" gives 1500, while "12x" stops at the x and throws.
  // A leading plus sign or blank and an out-of-range number throw too.
  if (error != std::errc() || end != last) {
    throw EParserException("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

TFloatConstant::TFloatConstant(std::string_view name, std::string_view text)
    : TConstant(name, ekFloat, &CopyFloat), value_(ParseFloatText(text)) {}

TFloatConstant::TFloatConstant(std::string_view name, double value)
    : TConstant(name, ekFloat, &CopyFloat), value_(value) {}

static std::string_view StringConstantValue(std::string_view text) {
  if (text.empty()) return text;
  const char first = text.front();
  if ((first == '\'' || first == '"') && text.back() == first) {
    // 'abc' gives abc, and a lone quote character, being both first and last, gives an empty text.
    // Quotes further inside are kept, doubled ones included.
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  }
  return text;
}

TStringConstant::TStringConstant(std::string_view text)
    : TConstant(text, ekString, &AppendConstantText), value_(StringConstantValue(text)) {}

TStringConstant::TStringConstant(std::string_view name, std::string_view value, bool)
    : TConstant(name, ekString, &AppendConstantText), value_(value) {}

// Bypasses the quote stripping, so a value that itself begins and ends with quotes survives. The
// caller owns the result. Only the name is lowered: the value AB is named 'ab'.
TStringConstant* TStringConstant::OfValue(std::string_view value) {
  return new TStringConstant("'" + std::string(value) + "'", value, true);
}

TBooleanConstant::TBooleanConstant(std::string_view name, bool value)
    : TConstant(name, ekBoolean, &CopyBoolean), value_(value ? 1 : 0) {}

TIntegerConstant::TIntegerConstant(int32_t value)
    : TConstant(std::to_string(value), ekInteger, &CopyInteger), value_(value) {}

// ---- Variables ----

TFloatVariable::TFloatVariable(std::string_view name, double* value)
    : TVariable(name, ekFloat, &CopyFloat), value_(value) {}

// The sign of the length picks the evaluator for good. A length of 0 counts as fixed and reads
// nothing; any negative length is stored as -1.
TStringVariable::TStringVariable(std::string_view name, char** chars, int32_t fixed_length)
    : TVariable(name, ekString, fixed_length < 0 ? &AppendVariableText : &AppendFixedText),
      chars_(chars),
      fixed_length_(fixed_length < 0 ? -1 : fixed_length) {}

// Unlike AppendFixedText, this stops at a zero byte even in a fixed-length text: with length 5 and
// a zero in third place it returns two characters.
std::string TStringVariable::AsText() const {
  const char* text = *chars_;
  if (text == nullptr) return {};
  if (fixed_length_ < 0) return text;
  return std::string(text, strnlen(text, static_cast<size_t>(fixed_length_)));
}

TDateTimeVariable::TDateTimeVariable(std::string_view name, double* value)
    : TVariable(name, ekDateTime, &CopyDateTime), value_(value) {}

TIntegerVariable::TIntegerVariable(std::string_view name, int32_t* value)
    : TVariable(name, ekInteger, &CopyInteger), value_(value) {}

TLargeIntVariable::TLargeIntVariable(std::string_view name, int64_t* value)
    : TVariable(name, ekLargeInt, &CopyLargeInt), value_(value) {}

// ---- Operators and functions ----

TFunction::TFunction(std::string_view name, TExprFunc evaluator) : TExprWord(name, evaluator) {}

// A step has room for kMaxFunctionArgs arguments. Both factories check before allocating, so a
// throw leaks nothing.
static void CheckSignature(std::string_view signature) {
  if (signature.size() > static_cast<size_t>(kMaxFunctionArgs)) {
    throw EParserException("Too many arguments");
  }
}

TFunction* TFunction::Function(std::string_view name, std::string_view description,
                               std::string_view signature, int min_args, ExprKind result,
                               TExprFunc evaluator) {
  CheckSignature(signature);
  auto* f = new TFunction(name, evaluator);
  f->description_ = description;
  f->signature_ = signature;
  f->min_args_ = min_args;
  f->max_args_ = static_cast<int>(signature.size());
  f->result_ = result;
  return f;
}

// An empty evaluator marks concatenation, which LinkSteps replaces by its operands writing into
// one shared sink.
TFunction* TFunction::Operator(std::string_view name, int precedence, TExprFunc evaluator,
                               ExprKind result, std::string_view signature) {
  CheckSignature(signature);
  auto* f = new TFunction(name, evaluator);
  f->is_operator_ = true;
  f->precedence_ = precedence;
  f->signature_ = signature;
  f->min_args_ = static_cast<int>(signature.size());
  f->max_args_ = f->min_args_;
  f->result_ = result;
  return f;
}

// A null word also gives 0, since dynamic_cast passes null through.
int PrecedenceOf(const TExprWord* word) {
  const auto* f = dynamic_cast<const TFunction*>(word);
  return f != nullptr ? f->Precedence() : 0;
}

}  // namespace dbf
