// Linking an expression tree into the evaluation list, constant folding, running, releasing.
#include <cstdio>
#include <cstring>

#include "dbf/expr/expr_parser.h"

namespace dbf {

// Turns a tree of steps into a linked list that runs front to back, after replacing constant
// sub-trees by constant words. LinkSteps appends a step after its operands, so RunSteps finds the
// arguments ready when it reaches a function. Folding borrows FirstStep, LastStep and the result
// buffer for a trial run, so it must finish before the final list is linked. A tree not yet linked
// is freed by ReleaseTree, a list by ReleaseList.
void TCustomExpressionParser::LinkSteps(TEvalStep* step, uint8_t** buffer, uint8_t** write_pos,
                                        int32_t* capacity) {
  if (step->Evaluator == nullptr) {
    // String concatenation: the operands write one after the other into this sink.
    for (TEvalStep*& sub : step->SubSteps) {
      if (sub == nullptr) continue;
      TEvalStep* operand = sub;
      sub = nullptr;
      LinkSteps(operand, buffer, write_pos, capacity);
    }
    delete step;
    return;
  }
  // The first writer of a sink resets it; moving the position marks the sink as taken.
  step->ResetSink = *write_pos == *buffer;
  // With two concatenated texts, the first finds the position at the start and gets ResetSink;
  // this increment makes the second see a taken sink and append.
  ++*write_pos;
  for (int i = 0; i < kMaxFunctionArgs; ++i) {
    TEvalStep* sub = step->SubSteps[i];
    if (sub == nullptr) continue;
    step->SubSteps[i] = nullptr;
    step->Args[i] = new uint8_t[kBufferStep]();
    step->ArgWritePos[i] = step->Args[i];
    step->ArgCapacity[i] = kBufferStep;
    LinkSteps(sub, &step->Args[i], &step->ArgWritePos[i], &step->ArgCapacity[i]);
  }
  step->Sink = TDynamicType(buffer, write_pos, capacity);
  if (FirstStep == nullptr) {
    FirstStep = step;
  } else {
    LastStep->Next = step;
  }
  LastStep = step;
}

void TCustomExpressionParser::RunSteps() {
  for (TEvalStep* step = FirstStep; step != nullptr; step = step->Next) {
    // Without the rewind, a second run would append its text to that of the run before.
    if (step->ResetSink) step->Sink.Rewind();
    step->Evaluator(step);
  }
}

bool TCustomExpressionParser::SubtreeCanChange(const TEvalStep* step) const {
  if (step->Word->CanChange()) return true;
  const int n = step->Word->MaxFunctionArg();
  for (int i = 0; i < n && i < kMaxFunctionArgs; ++i) {
    if (step->SubSteps[i] != nullptr && SubtreeCanChange(step->SubSteps[i])) return true;
  }
  return false;
}

// Returns the step to use in place of the given one, so the caller must store the result. For a
// variable added to the product of 2 and 3, the variable stops the outer fold, the recursion
// reaches the product and a constant 6 replaces it. Large integer and date-time results are not
// folded, but their arguments can be.
TEvalStep* TCustomExpressionParser::FoldConstantSubtrees(TEvalStep* step) {
  const ExprKind kind = step->Word->ResultKind();
  const bool foldable =
      kind == ekBoolean || kind == ekInteger || kind == ekFloat || kind == ekString;
  if (SubtreeCanChange(step) || (!foldable && !step->Word->IsLeafWord())) {
    const int n = step->Word->MaxFunctionArg();
    for (int i = 0; i < n && i < kMaxFunctionArgs; ++i) {
      TEvalStep* sub = step->SubSteps[i];
      if (sub == nullptr) continue;
      step->SubSteps[i] = nullptr;  // a failed fold has released the sub-tree itself
      try {
        step->SubSteps[i] = FoldConstantSubtrees(sub);
      } catch (...) {
        ReleaseTree(step);
        throw;
      }
    }
    return step;
  }
  if (step->Word->IsLeafWord()) return step;

  // The whole sub-tree is constant: run it once and keep its value as a constant word.
  FirstStep = LastStep = nullptr;
  // An earlier fold leaves the position advanced; back at the start, the first step linked gets
  // ResetSink again.
  ResultWritePos = ResultArea;
  TExprWord* constant = nullptr;
  try {
    LinkSteps(step, &ResultArea, &ResultWritePos, &ResultCapacity);
    RunSteps();
    switch (ListResultKind()) {
      case ekBoolean:
        constant = new TBooleanConstant("", ResultArea[0] != 0);
        break;
      case ekInteger: {
        int32_t value;
        std::memcpy(&value, ResultArea, sizeof value);
        constant = new TIntegerConstant(value);
        break;
      }
      case ekFloat: {
        double value;
        std::memcpy(&value, ResultArea, sizeof value);
        constant = new TFloatConstant("", value);
        break;
      }
      default: {
        // Made from the value itself: a folded text keeps the quotes it computed.
        const char* text = reinterpret_cast<const char*>(ResultArea);
        constant = TStringConstant::OfValue(std::string_view(text, std::strlen(text)));
        break;
      }
    }
  } catch (...) {
    ReleaseList();
    throw;
  }
  OwnedConstants.Add(constant);
  // The constant holds its own copy of the value, so the trial steps can go.
  ReleaseList();
  TEvalStep* folded = NewStep();
  SetStepWord(folded, constant);
  return folded;
}

void TCustomExpressionParser::ReleaseSteps(TEvalStep* first) {
  while (first != nullptr) {
    TEvalStep* next = first->Next;
    for (int i = 0; i < kMaxFunctionArgs; ++i) {
      // A positive capacity marks a buffer that LinkSteps allocated; a leaf's argument points at
      // its word's value, which the step does not own.
      if (first->ArgCapacity[i] > 0) delete[] first->Args[i];
    }
    delete first;
    first = next;
  }
}

// Walks with its own stack instead of recursion and accepts null. It frees no argument buffers, so
// it suits only steps that were never linked.
void TCustomExpressionParser::ReleaseTree(TEvalStep* tree) {
  std::vector<TEvalStep*> pending;
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    TEvalStep* step = pending.back();
    pending.pop_back();
    for (TEvalStep* sub : step->SubSteps) {
      if (sub != nullptr) pending.push_back(sub);
    }
    delete step;
  }
}

void TCustomExpressionParser::ReleaseList() {
  ReleaseSteps(FirstStep);
  FirstStep = LastStep = nullptr;
}

// Writes prefix form: a function f of a and 2 gives "(f a 2)". Folded booleans and floats have an
// empty name, so their value is printed instead.
std::string TCustomExpressionParser::DescribeTree(const TEvalStep* step) {
  const TExprWord* word = step->Word;
  if (word->IsLeafWord()) {
    if (!word->Name().empty()) return word->Name();
    if (const auto* b = dynamic_cast<const TBooleanConstant*>(word)) {
      return b->Value() ? "true" : "false";
    }
    if (const auto* f = dynamic_cast<const TFloatConstant*>(word)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.15g", f->Value());
      return text;
    }
    return word->Name();
  }
  std::string shape = "(" + word->Name();
  for (const TEvalStep* sub : step->SubSteps) {
    if (sub != nullptr) shape += " " + DescribeTree(sub);
  }
  return shape + ")";
}

// Lists the words in running order, operands first; a concatenation has no entry because LinkSteps
// dissolves it.
std::vector<std::string> TCustomExpressionParser::StepWords() const {
  std::vector<std::string> names;
  for (const TEvalStep* step = FirstStep; step != nullptr; step = step->Next) {
    names.push_back(step->Word->Name());
  }
  return names;
}

}  // namespace dbf
