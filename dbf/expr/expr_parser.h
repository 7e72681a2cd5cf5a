// The expression compiler: turns a text into a flat list of evaluation steps and runs it.
//
// TCustomExpressionParser knows no operator or function by itself: a derived parser fills the
// word list (FillWordList) and defines every name the list lacks (DefineUnknownName). A text
// is compiled in five stages:
//
//   SplitIntoWords -> CheckWordSequence -> BuildTree -> ResolveArguments -> FoldConstantSubtrees
//                                                                      -> LinkSteps (the list)
//
// The list is in post-order (every step follows the steps of its arguments; the last step is
// the root) and each step writes its value into the argument buffer of its parent, the root
// into ResultArea. RunSteps runs the list; the value of the whole expression is then at the
// start of ResultArea, held as its ExprKind says (see expr_kind.h).
//
// CompileText absorbs every error: on failure the parser is left Empty (no list) and
// ResultKind is ekUnknown; the message of the failure is kept in LastCompileError.
//
// Expressions are user input. Trees deeper than kMaxExpressionDepth (brackets or chained
// operators) and texts of more than kMaxExpressionWords words are refused with an
// EParserException, so that no stage recurses without bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/expr/eval_step.h"
#include "dbf/expr/expr_collections.h"
#include "dbf/expr/expr_kind.h"
#include "dbf/expr/expr_word_classes.h"

namespace dbf {

inline constexpr int kMaxExpressionDepth = 256;
inline constexpr int kMaxExpressionWords = 4096;

struct TParserSettings {
  char HexPrefix = '$';      // a number that starts with it is hexadecimal
  char ListSeparator = ',';  // separates function arguments; the name of the comma word
  char DecimalPoint = '.';   // decimal point of number constants, whatever the user's locale
};

class TCustomExpressionParser {
 public:
  // A derived parser calls FillWordList at the end of its own constructor.
  explicit TCustomExpressionParser(const TParserSettings& settings = TParserSettings());
  virtual ~TCustomExpressionParser();
  TCustomExpressionParser(const TCustomExpressionParser&) = delete;
  TCustomExpressionParser& operator=(const TCustomExpressionParser&) = delete;

  // Registers brackets, comma, operators and functions (releases every word first).
  virtual void FillWordList() = 0;
  // Called while splitting for a name that Words lacks: adds a word of that name (normally
  // through AddVariable) or raises an error of its own.
  virtual void DefineUnknownName(const std::string& name) = 0;
  // Puts new_word in the place of old_word in the compiled list (value addresses included).
  // Both must take the same number of arguments.
  virtual void ReplaceWord(TExprWord* old_word, TExprWord* new_word);
  virtual std::string ExpressionText() const = 0;
  // ekUnknown when nothing is compiled, else the kind of the word of the last step.
  virtual ExprKind ResultKind() const;
  // Releases the evaluation list.
  virtual void ClearCompiled();

  // Compiles `text`; never raises. Returns whether a list was compiled. An empty text does
  // nothing.
  bool CompileText(std::string_view text);
  // The message of the last failed CompileText (empty after a successful one).
  const std::string& LastCompileError() const { return last_compile_error_; }

  // Runs the compiled list; the value is then at Result().
  void RunSteps();
  const uint8_t* Result() const { return ResultArea; }
  bool IsEmpty() const { return FirstStep == nullptr; }

  // Takes ownership of the word; a word of the same name is replaced and released.
  void AddVariable(TExprWord* word);
  void AddIntegerVariable(const std::string& name, int32_t* value);
  void AddLargeIntVariable(const std::string& name, int64_t* value);
  void AddDateTimeVariable(const std::string& name, double* value);
  void AddFloatVariable(const std::string& name, double* value);
  // fixed_length below 0: variable length (up to the terminator).
  void AddStringVariable(const std::string& name, char** chars, int32_t fixed_length);
  // Replaces the word of that name by new_word, or removes it when new_word is none (refused
  // while a list is compiled). Takes ownership of new_word.
  void ReplaceOrRemoveWord(const std::string& name, TExprWord* new_word);

  bool FoldConstants = true;
  const TParserSettings& Settings() const { return settings_; }

  // For inspection and tests: the tree `text` compiles to, before linking, written as
  // (name arg ...) with leaves by name ("'a'", "12", "nom"); raises the compile's errors.
  std::string TreeShape(std::string_view text);
  // The names of the words of the compiled list, in evaluation order.
  std::vector<std::string> StepWords() const;

 protected:
  TExpressList Words{30};
  TOCollection OwnedConstants{10};
  TEvalStep* FirstStep = nullptr;
  TEvalStep* LastStep = nullptr;
  uint8_t* ResultArea = nullptr;
  uint8_t* ResultWritePos = nullptr;
  int32_t ResultCapacity = 0;

  ExprKind ListResultKind() const;
  void ReleaseList();
  // Replaces the message of the last failed compile with a clearer one.
  void SetLastCompileError(std::string message) { last_compile_error_ = std::move(message); }

 private:
  void SplitIntoWords(std::string_view text, TExprCollection& words);
  void AppendConstant(std::string token, TExprCollection& words);
  void CheckWordSequence(TExprCollection& words);
  TEvalStep* BuildTree(const std::vector<TExprWord*>& words, int lo, int hi, int depth);
  void ResolveArguments(TEvalStep* step);
  bool SubtreeCanChange(const TEvalStep* step) const;
  TEvalStep* FoldConstantSubtrees(TEvalStep* step);
  void LinkSteps(TEvalStep* step, uint8_t** buffer, uint8_t** write_pos, int32_t* capacity);
  TEvalStep* BuildResolvedTree(std::string_view text);
  static TEvalStep* NewStep() { return new TEvalStep(); }
  static void SetStepWord(TEvalStep* step, TExprWord* word);
  static void ReleaseSteps(TEvalStep* first);
  static void ReleaseTree(TEvalStep* tree);
  static void CheckTreeDepth(const TEvalStep* tree);
  static std::string DescribeTree(const TEvalStep* step);

  TParserSettings settings_;
  std::string last_compile_error_;
};

}  // namespace dbf
