// A parser over the table expression words whose variables are plain test values.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "dbf/expr/expr_functions.h"
#include "dbf/expr/expr_parser.h"

namespace dbf {

// Known names: a, b, c (float), n, m (integer), big (large integer), d (date-time), s, t
// (strings of variable length), f (a 10-byte fixed-length string). Other names are unknown.
class TestExprParser : public TCustomExpressionParser {
 public:
  explicit TestExprParser(bool ignore_case = false) : ignore_case_(ignore_case) { FillWordList(); }
  ~TestExprParser() override { ClearCompiled(); }

  void FillWordList() override { FillTableWordList(Words, ignore_case_, Settings().ListSeparator); }
  void DefineUnknownName(const std::string& name) override;
  std::string ExpressionText() const override { return text_; }

  bool Compile(const std::string& text) {
    text_ = text;
    ClearCompiled();
    return CompileText(text);
  }
  // Runs the list and reads the value in the representation of its kind.
  std::string TextResult() {
    RunSteps();
    return reinterpret_cast<const char*>(Result());
  }
  double FloatResult() {
    RunSteps();
    double v;
    std::memcpy(&v, Result(), 8);
    return v;
  }
  int32_t IntResult() {
    RunSteps();
    int32_t v;
    std::memcpy(&v, Result(), 4);
    return v;
  }
  int64_t LargeResult() {
    RunSteps();
    int64_t v;
    std::memcpy(&v, Result(), 8);
    return v;
  }
  bool BoolResult() {
    RunSteps();
    return Result()[0] != 0;
  }

  double a = 1, b = 2, c = 3, d = 0;
  int32_t n = 4, m = 5;
  int64_t big = 6;
  std::string s_value = "ab", t_value = "cd";
  char fixed[10] = {'A', 'B', 0, 'x', 'y', 'z', '1', '2', '3', '4'};
  char* s_chars = nullptr;
  char* t_chars = nullptr;
  char* f_chars = fixed;

  // Points the string variables at their current values (call after changing them).
  void Refresh() {
    s_chars = s_value.data();
    t_chars = t_value.data();
  }

 private:
  bool ignore_case_;
  std::string text_;
};

inline void TestExprParser::DefineUnknownName(const std::string& name) {
  Refresh();
  if (name == "a") AddFloatVariable(name, &a);
  if (name == "b") AddFloatVariable(name, &b);
  if (name == "c") AddFloatVariable(name, &c);
  if (name == "d") AddDateTimeVariable(name, &d);
  if (name == "n") AddIntegerVariable(name, &n);
  if (name == "m") AddIntegerVariable(name, &m);
  if (name == "big") AddLargeIntVariable(name, &big);
  if (name == "s") AddStringVariable(name, &s_chars, -1);
  if (name == "t") AddStringVariable(name, &t_chars, -1);
  if (name == "f") AddStringVariable(name, &f_chars, 10);
}

}  // namespace dbf
