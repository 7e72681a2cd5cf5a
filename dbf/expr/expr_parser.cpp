// The expression compiler: splitting, checking, tree building, argument resolution, compile.
#include "dbf/expr/expr_parser.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "dbf/expr/expr_errors.h"

namespace dbf {

namespace {

// Going through unsigned char keeps bytes of 128 and above out of the `<= 32` tests in
// TrimControls; as negative chars, accented letters would be trimmed away like blanks.
inline unsigned Byte(char c) { return static_cast<unsigned char>(c); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Digits count as name characters, but a name cannot start with one: SplitIntoWords sends a
// leading digit to the number scan first.
inline bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool IsLeft(const TExprWord* w) { return w->ResultKind() == ekLeftBracket; }
inline bool IsRight(const TExprWord* w) { return w->ResultKind() == ekRightBracket; }
inline bool IsComma(const TExprWord* w) { return w->ResultKind() == ekComma; }

const char kTooDeep[] = "Expression nested too deeply";

// Bytes 0 to 32 go at both ends only. A text of nothing else becomes empty, yields no words and
// fails later in BuildTree with "Operand/function missing".
std::string_view TrimControls(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && Byte(s[b]) <= 32) ++b;
  while (e > b && Byte(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Number scan from `p`: digits (hex digits too when hex), then the decimal point and its
// digits, then a lower-case "e", an optional sign and digits. Returns the end.
size_t ScanNumber(std::string_view t, size_t p, bool hex, char point) {
  while (p < t.size() && (hex ? IsHexDigit(t[p]) : IsDigit(t[p]))) ++p;
  if (p < t.size() && t[p] == point) {
    ++p;
    while (p < t.size() && IsDigit(t[p])) ++p;
  }
  if (p < t.size() && t[p] == 'e') {
    ++p;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    while (p < t.size() && IsDigit(t[p])) ++p;
  }
  return p;
}

// Index of the bracket that closes the left bracket at `open`, or -1 when it is not closed before
// `hi`.
int MatchingBracket(const std::vector<TExprWord*>& w, int open, int hi) {
  int depth = 0;
  for (int k = open; k < hi; ++k) {
    if (IsLeft(w[k])) {
      ++depth;
    } else if (IsRight(w[k])) {
      if (--depth == 0) return k;
    }
  }
  return -1;
}

// First operator or function at or after `from` that stands outside brackets, or `hi` when there
// is none. Words inside brackets are left to the recursive BuildTree call for that operand.
int FindNextOperatorWord(const std::vector<TExprWord*>& w, int from, int hi) {
  int depth = 0;
  for (int k = from; k < hi; ++k) {
    if (IsLeft(w[k])) {
      ++depth;
    } else if (IsRight(w[k])) {
      --depth;
    } else if (depth <= 0 && w[k]->IsFunctionWord()) {
      return k;
    }
  }
  return hi;
}

// Drops a pair only when it encloses the whole range: "((a))" loses both pairs, while "(a)+(b)"
// keeps its brackets because the first one closes before the end.
void StripOuterBrackets(const std::vector<TExprWord*>& w, int& lo, int& hi) {
  while (hi - lo >= 2 && IsLeft(w[lo]) && MatchingBracket(w, lo, hi) == hi - 1) {
    ++lo;
    --hi;
  }
}

}  // namespace

TCustomExpressionParser::TCustomExpressionParser(const TParserSettings& settings)
    : settings_(settings) {
  ResultCapacity = kBufferStep;
  ResultArea = new uint8_t[kBufferStep]();
  ResultWritePos = ResultArea;
}

// ReleaseList is called directly because a virtual ClearCompiled would no longer reach a derived
// override from this destructor.
TCustomExpressionParser::~TCustomExpressionParser() {
  ReleaseList();
  delete[] ResultArea;
}

// ---- Splitting ----

void TCustomExpressionParser::AppendConstant(std::string token, TExprCollection& words) {
  // Kept for the error messages, since a hexadecimal token is overwritten by its decimal text
  // below.
  const std::string original = token;
  if (!token.empty() && token[0] == settings_.HexPrefix) {
    // A 32-bit hexadecimal number, replaced by its decimal text.
    const std::string_view digits = std::string_view(token).substr(1);
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops quietly at the first character it cannot use, so the end must be checked
    // too: "$1A.5" is scanned as one token but refused here.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      throw EParserException("'" + original + "' is not a valid integer value");
    }
    // All 32 bits may be used and the top one becomes the sign: $FFFFFFFF turns into "-1", which
    // the integer branch below then reads. A value needing more than 32 bits has already been
    // refused.
    token = std::to_string(static_cast<int32_t>(value));
  }
  TExprWord* constant;
  if (!token.empty() && (token[0] == '\'' || token[0] == '"')) {
    constant = new TStringConstant(token);
  } else if (token.find(settings_.DecimalPoint) != std::string::npos) {
    // Only a decimal point makes a float: 1.5e3 comes here, while 1e3 goes to the integer branch
    // and is refused at the "e". The constant gets both the token as typed and a text with '.' as
    // its point.
    std::string text = token;
    for (char& c : text) {
      if (c == settings_.DecimalPoint) c = '.';
    }
    constant = new TFloatConstant(token, text);
  } else {
    // Integer constants are limited to 32 bits: 2147483647 is accepted, 2147483648 is out of range
    // and raises the error.
    int32_t value = 0;
    const char* first = token.data();
    const char* last = first + token.size();
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (token.empty() || error != std::errc() || end != last) {
      throw EParserException("'" + original + "' is not a valid integer value");
    }
    constant = new TIntegerConstant(value);
  }
  // OwnedConstants keeps the constant alive beyond the local word sequence, because the evaluation
  // steps go on pointing at it.
  OwnedConstants.Add(constant);
  words.Add(constant);
}

// Cuts the text into tokens from left to right and appends one word per token. The first character
// selects the branch, and each branch moves `p` past at least one character, so the loop ends.
void TCustomExpressionParser::SplitIntoWords(std::string_view text, TExprCollection& words) {
  const std::string_view t = TrimControls(text);
  const size_t n = t.size();
  size_t p = 0;
  while (p < n) {
    while (p < n && t[p] == ' ') ++p;
    if (p >= n) break;
    const size_t s = p;
    const char c = t[s];
    const char next = s + 1 < n ? t[s + 1] : '\0';
    bool constant = false;
    if (c == settings_.HexPrefix) {
      // The prefix starts a number only before a hex digit: "$1F" is a constant, while "$x1" is
      // looked up as a name.
      if (s + 1 < n && IsHexDigit(t[s + 1])) {
        constant = true;
        p = ScanNumber(t, s + 1, true, settings_.DecimalPoint);
      } else {
        p = s + 1;
        while (p < n && IsNameChar(t[p])) ++p;
      }
    } else if (c == settings_.DecimalPoint || IsDigit(c)) {
      constant = true;
      p = ScanNumber(t, s, false, settings_.DecimalPoint);
    } else if (c == '\'' || c == '"') {
      constant = true;
      // The same quote character closes the string and there is no escape, so a string holding one
      // kind of quote is written between the other kind. Without a closing quote the string runs
      // to the end of the text.
      const size_t close = t.find(c, s + 1);
      p = close == std::string_view::npos ? n : close + 1;
    } else if (IsNameChar(c)) {
      p = s + 1;
      while (p < n && IsNameChar(t[p])) ++p;
    } else if (c == '<' || c == '>' || c == '=') {
      // Two of these characters in a row form one token, so "<=" and "<>" are not split. The pair
      // must then be a registered word, like any other token.
      p = s + ((next == '<' || next == '=' || next == '>') ? 2 : 1);
    } else if (c == '&' || c == '|') {
      p = s + (next == c ? 2 : 1);
    } else if (c == ':' || c == '!') {
      p = s + (next == '=' ? 2 : 1);
    } else if (c == '+' || c == '-') {
      // "++" or "--" is one token only if the word list has such a word; otherwise each sign is a
      // word of its own and CheckWordSequence can fold the run.
      const std::string doubled(2, c);
      p = s + ((next == c && Words.Lookup(doubled) != nullptr) ? 2 : 1);
    } else {
      p = s + 1;
    }
    // Only blanks are skipped between tokens, so a tab or line break arrives here as a
    // one-character token, is trimmed to nothing and is dropped.
    const std::string token(TrimControls(t.substr(s, p - s)));
    if (constant) {
      AppendConstant(token, words);
    } else if (!token.empty()) {
      TExprWord* word = Words.Lookup(token);
      if (word == nullptr) {
        // `words` already holds pointers to words found earlier, so a DefineUnknownName override
        // must add the missing name without releasing other words. The second lookup fetches what
        // it added.
        DefineUnknownName(token);
        word = Words.Lookup(token);
        if (word == nullptr) throw EParserException("Unknown variable '" + token + "' found.");
      }
      words.Add(word);
    }
    // Tested after every token, so an overlong text stops at word 4097 instead of being split to
    // its end.
    if (words.Count() > kMaxExpressionWords) throw EParserException("Expression too long");
  }
}

// ---- Checking the word sequence ----

void TCustomExpressionParser::CheckWordSequence(TExprCollection& words) {
  // The bracket count and depth are checked before anything else, so that BuildTree does not
  // recurse into more than 256 nested brackets.
  int left = 0;
  int right = 0;
  int depth = 0;
  for (const TExprWord* w : words.Items()) {
    if (IsLeft(w)) {
      ++left;
      if (++depth > kMaxExpressionDepth) throw EParserException(kTooDeep);
    } else if (IsRight(w)) {
      ++right;
      --depth;
    }
  }
  if (left != right) throw EParserException("Unequal brackets");

  auto name = [&](int i) -> const std::string& { return words.At(i)->Name(); };
  for (int i = 0; i < words.Count(); ++i) {
    // Sign folding: a run of signs where an operand is expected becomes one sign word.
    if ((name(i) == "-" || name(i) == "+") &&
        (i == 0 || IsComma(words.At(i - 1)) || IsLeft(words.At(i - 1)) ||
         (words.At(i - 1)->IsOperatorWord() && words.At(i - 1)->MaxFunctionArg() == 2))) {
      // In "a + - - b" the plus follows an operand and stays binary; the two minus signs follow a
      // binary operator and cancel out, giving "+@". A list without the folded word keeps one
      // plain sign word.
      int sign = name(i) == "-" ? -1 : 1;
      while (i + 1 < words.Count() && (name(i + 1) == "-" || name(i + 1) == "+")) {
        if (name(i + 1) == "-") sign = -sign;
        words.DeleteAt(i + 1);
      }
      TExprWord* folded = Words.Lookup(sign < 0 ? "-@" : "+@");
      if (folded != nullptr) words.SetAt(i, folded);
    }
    // NOT folding: an even run of NOT vanishes, an odd run becomes one NOT.
    if (name(i) == "not" &&
        (i == 0 || IsLeft(words.At(i - 1)) || words.At(i - 1)->IsOperatorWord())) {
      int run = 0;
      while (i + run < words.Count() && name(i + run) == "not") ++run;
      // Three NOTs keep the first one; two NOTs are both removed, so position i then holds the
      // word that followed them.
      const int remove_from = run % 2 == 0 ? i : i + 1;
      // Deleting from the back keeps the lower indices valid.
      for (int k = i + run - 1; k >= remove_from; --k) words.DeleteAt(k);
    }
    // An even run of NOT at the end of the text leaves nothing at i.
    if (i >= words.Count()) break;
    // The words are read again here because folding may have replaced or removed the one at i.
    TExprWord* w = words.At(i);
    TExprWord* after = i + 1 < words.Count() ? words.At(i + 1) : nullptr;
    if (after != nullptr && w->IsLeafWord() && after->IsLeafWord()) {
      throw EParserException("Missing operator between '" + w->Name() + "' and '" + after->Name() +
                             "'");
    }
    // This also refuses "f()": a function without arguments is written without brackets.
    if (IsLeft(w) && (after == nullptr || IsRight(after))) {
      throw EParserException("Empty brackets ()");
    }
    if (IsRight(w) && after != nullptr && IsLeft(after)) {
      throw EParserException("Missing operator between )(");
    }
    if (IsRight(w) && after != nullptr && after->IsLeafWord()) {
      throw EParserException("Missing operator between ) and constant/variable");
    }
    if (IsLeft(w) && i > 0 && words.At(i - 1)->IsLeafWord()) {
      throw EParserException("Missing operator between constant/variable and (");
    }
    // Only an integer constant written directly after "^" selects "^@"; with "^(2)" the next word
    // is a bracket and "^" stays.
    if (w->Name() == "^" && after != nullptr && dynamic_cast<TIntegerConstant*>(after) != nullptr) {
      TExprWord* power = Words.Lookup("^@");
      if (power != nullptr) words.SetAt(i, power);
    }
  }
}

// ---- Building the tree ----

void TCustomExpressionParser::SetStepWord(TEvalStep* step, TExprWord* word) {
  // Word and evaluator must change together; ResolveArguments relies on this when it moves a step
  // to another word of the same name.
  step->Word = word;
  step->Evaluator = word->Evaluator();
  if (word->IsLeafWord()) {
    // A leaf step holds the address of the value, not the value, and ReplaceWord later recognises
    // the slot by comparing that address.
    step->Args[0] = word->ValueRef();
    if (word->FixedLength() >= 0)
      step->Args[1] = reinterpret_cast<uint8_t*>(word->FixedLengthRef());
  }
}

// Builds the tree of the words lo to hi - 1, which the caller then owns. Each pass of the loop
// takes one operator and makes the tree so far its left operand: "1+2+3" gives (+ 1 2) first, then
// (+ (+ 1 2) 3).
TEvalStep* TCustomExpressionParser::BuildTree(const std::vector<TExprWord*>& w, int lo, int hi,
                                              int depth) {
  if (depth > kMaxExpressionDepth) throw EParserException(kTooDeep);
  StripOuterBrackets(w, lo, hi);
  TEvalStep* result = nullptr;
  try {
    int start = lo;
    do {
      TEvalStep* step = NewStep();
      int slot = 0;
      if (result != nullptr) {
        step->SubSteps[0] = result;
        slot = 1;
      }
      // The new step already holds the earlier tree and becomes `result` before anything below can
      // throw, so the catch block releases everything built so far.
      result = step;
      // A lone function name also ends here, without arguments; ResolveArguments decides whether
      // it may do without them.
      if (hi - lo == 1) {
        SetStepWord(step, w[lo]);
        break;
      }
      const int end = FindNextOperatorWord(w, start, hi);
      // An empty range ends here too, such as the missing second argument in "SUBSTR(a,)".
      if (end >= hi) throw EParserException("Operand/function missing");
      TExprWord* word = w[end];
      SetStepWord(step, word);
      int right_from = end + 1;
      auto add_argument = [&](int from, int to) {
        // Tested before the recursive call, so SubSteps is never written past its last slot.
        if (slot >= kMaxFunctionArgs) {
          throw EParserException("Function or operand has too many arguments");
        }
        step->SubSteps[slot++] = BuildTree(w, from, to, depth + 1);
      };
      if (!word->IsOperatorWord()) {
        // A function: its arguments between brackets, or the single word after its name.
        if (slot != 0 || start < end) {
          throw EParserException("Missing operator before '" + word->Name() + "'");
        }
        if (end + 1 < hi && IsLeft(w[end + 1])) {
          const int close = MatchingBracket(w, end + 1, hi);
          if (close < 0) throw EParserException("Unequal brackets");
          int arg_start = end + 2;
          int inner = 0;
          // Only commas at the call's own level separate arguments: SUBSTR(STR(a,5),1,2) has
          // three. The closing bracket ends the last one.
          for (int k = end + 2; k <= close; ++k) {
            if (k == close || (inner == 0 && IsComma(w[k]))) {
              add_argument(arg_start, k);
              arg_start = k + 1;
            } else if (IsLeft(w[k])) {
              ++inner;
            } else if (IsRight(w[k])) {
              --inner;
            }
          }
          right_from = close + 1;
        } else if (end + 1 < hi) {
          // Without brackets a function takes exactly one word, so in "UPPER a + b" it applies to
          // `a` alone.
          add_argument(end + 1, end + 2);
          right_from = end + 2;
        }
      } else if (start < end) {
        // When nothing stands before the operator, as with NOT, this is skipped and the right
        // operand lands in slot 0.
        add_argument(start, end);  // the left operand
      }
      // The right operand runs up to the next operator that binds no tighter than this one.
      const int precedence = PrecedenceOf(word);
      int stop = FindNextOperatorWord(w, right_from, hi);
      // A lower precedence value binds tighter. An equal one ends the scan, which is what makes
      // chains of the same operator group to the left.
      while (stop < hi && PrecedenceOf(w[stop]) < precedence) {
        stop = FindNextOperatorWord(w, stop + 1, hi);
      }
      // A missing right operand, as in "a +", is not an error yet; ResolveArguments compares the
      // filled slots with the word's minimum.
      if (stop > right_from) add_argument(right_from, stop);
      start = stop;
    } while (start < hi);
  } catch (...) {
    ReleaseTree(result);
    throw;
  }
  return result;
}

// BuildTree's own limit does not see chains, which grow in its loop: "a+a+..." with 300 plus signs
// recurses only to depth 2 but makes a tree 301 levels deep. The explicit stack keeps this check
// from recursing itself, and it must run before ResolveArguments, which does recurse.
void TCustomExpressionParser::CheckTreeDepth(const TEvalStep* tree) {
  std::vector<std::pair<const TEvalStep*, int>> pending{{tree, 1}};
  while (!pending.empty()) {
    const auto [step, depth] = pending.back();
    pending.pop_back();
    if (depth > kMaxExpressionDepth) throw EParserException(kTooDeep);
    for (const TEvalStep* sub : step->SubSteps) {
      if (sub != nullptr) pending.push_back({sub, depth + 1});
    }
  }
}

// ---- Choosing among same-named words ----

void TCustomExpressionParser::ResolveArguments(TEvalStep* step) {
  // Starts with the word found while splitting and moves on through the following words of the
  // same name until one fits the argument kinds. This needs words of one name to stand next to
  // each other in Words.
  enum { kNone, kMismatch, kTooFew, kTooMany } error;
  // Each argument is resolved once, however many candidates are tried. Its kind therefore depends
  // only on its own arguments, not on what the parent would accept.
  bool resolved[kMaxFunctionArgs] = {};
  int present = 0;
  // Counted separately because the loop below stops at the candidate's maximum and would not
  // notice surplus arguments.
  for (const TEvalStep* sub : step->SubSteps) present += sub != nullptr ? 1 : 0;
  for (;;) {
    TExprWord* word = step->Word;
    const std::string signature = word->ArgSignature();
    error = kNone;
    int i = 0;
    while (i < word->MaxFunctionArg() && i < kMaxFunctionArgs && step->SubSteps[i] != nullptr &&
           error == kNone) {
      if (!resolved[i]) {
        ResolveArguments(step->SubSteps[i]);
        resolved[i] = true;
      }
      const char letter = i < static_cast<int>(signature.size()) ? signature[i] : '?';
      // Kinds must match exactly and nothing is converted: an integer does not fit an F in the
      // signature, so a mixed pair needs a word registered for it. An argument beyond the
      // signature gets '?', which no value kind matches.
      if (step->SubSteps[i]->Word->ResultKind() != KindFromLetter(letter)) error = kMismatch;
      ++i;
    }
    if (error == kNone && i < word->MinFunctionArg()) error = kTooFew;
    if (error == kNone && present > word->MaxFunctionArg()) error = kTooMany;
    if (error == kNone) return;
    const int index = Words.IndexOfItem(word);
    if (index >= 0 && index + 1 < Words.Count() &&
        CompareNamesIgnoringCase(Words.At(index + 1)->Name(), word->Name()) == 0) {
      SetStepWord(step, Words.At(index + 1));
      continue;
    }
    // No candidate is left, so the message describes why the last one tried did not fit, not the
    // first.
    switch (error) {
      case kTooFew:
        throw EParserException("Function or operand has too few arguments");
      case kMismatch:
        throw EParserException("Argument type mismatch");
      default:
        throw EParserException("Function or operand has too many arguments");
    }
  }
}

// ---- Compiling ----

TEvalStep* TCustomExpressionParser::BuildResolvedTree(std::string_view text) {
  // The caller owns the returned tree. Splitting may add words and constants to the parser even
  // when a later stage fails.
  TExprCollection words;
  SplitIntoWords(text, words);
  CheckWordSequence(words);
  TEvalStep* tree = BuildTree(words.Items(), 0, words.Count(), 1);
  try {
    CheckTreeDepth(tree);
    ResolveArguments(tree);
    // Refuses a root that is not a value, for instance a text consisting of a single comma.
    if (!IsValueKind(tree->Word->ResultKind())) throw EParserException("Operand/function missing");
  } catch (...) {
    ReleaseTree(tree);
    throw;
  }
  // This stays outside the try block, because the handler would otherwise release the tree a
  // second time.
  if (FoldConstants) tree = FoldConstantSubtrees(tree);  // releases the tree when it fails
  return tree;
}

bool TCustomExpressionParser::CompileText(std::string_view text) {
  last_compile_error_.clear();
  // An empty text leaves the earlier list in place, so the result tells whether one exists.
  if (text.empty()) return !IsEmpty();
  // The old list goes before the new text is looked at, so a failed compile does not leave the
  // previous expression runnable.
  ReleaseList();
  try {
    TEvalStep* tree = BuildResolvedTree(text);
    FirstStep = LastStep = nullptr;
    // The root must write at the start of ResultArea, where Result() reads the value.
    ResultWritePos = ResultArea;
    LinkSteps(tree, &ResultArea, &ResultWritePos, &ResultCapacity);
  } catch (const std::exception& e) {
    // Catching std::exception also covers the std::runtime_error of ReplaceWord, which a
    // DefineUnknownName override can trigger through AddVariable.
    last_compile_error_ = e.what();
    ReleaseList();
    return false;
  }
  return !IsEmpty();
}

// Leaves the compiled list untouched, but may define names and add constants as a compile does.
// With FoldConstants set, the shape shown is the one after folding.
std::string TCustomExpressionParser::TreeShape(std::string_view text) {
  TEvalStep* tree = BuildResolvedTree(text);
  std::string shape = DescribeTree(tree);
  ReleaseTree(tree);
  return shape;
}

ExprKind TCustomExpressionParser::ListResultKind() const {
  // The list is in post-order, so the last step is the root and its word gives the kind of the
  // whole expression.
  if (FirstStep == nullptr || LastStep->Word == nullptr) return ekUnknown;
  return LastStep->Word->ResultKind();
}

ExprKind TCustomExpressionParser::ResultKind() const { return ListResultKind(); }

void TCustomExpressionParser::ClearCompiled() { ReleaseList(); }

// ---- Variables ----

void TCustomExpressionParser::ReplaceWord(TExprWord* old_word, TExprWord* new_word) {
  // Checked before any step is touched, so a refusal leaves the list as it was. The steps already
  // have their arguments laid out for the old count.
  if (old_word->MaxFunctionArg() != new_word->MaxFunctionArg()) {
    throw std::runtime_error("Cannot replace variable/function MaxFunctionArg doesn't match");
  }
  uint8_t* old_value = old_word->ValueRef();
  uint8_t* old_length = reinterpret_cast<uint8_t*>(old_word->FixedLengthRef());
  for (TEvalStep* step = FirstStep; step != nullptr; step = step->Next) {
    if (step->Word != old_word) continue;
    step->Word = new_word;
    step->Evaluator = new_word->Evaluator();
    // A word without a value address is an operator or function; its steps need only the new word
    // and evaluator.
    if (old_value == nullptr) continue;
    // A leaf step holds its word's value and length addresses in its unowned slots.
    for (int i = 0; i < kMaxFunctionArgs; ++i) {
      // A nonzero capacity marks a buffer the step owns, which must not be exchanged for a
      // variable's address.
      if (step->ArgCapacity[i] != 0) continue;
      if (step->Args[i] == old_value) {
        step->Args[i] = new_word->ValueRef();
      } else if (old_length != nullptr && step->Args[i] == old_length) {
        step->Args[i] = reinterpret_cast<uint8_t*>(new_word->FixedLengthRef());
      }
    }
  }
}

void TCustomExpressionParser::AddVariable(TExprWord* word) {
  TExprWord* old = Words.Lookup(word->Name());
  if (old != nullptr) {
    try {
      ReplaceWord(old, word);
    } catch (...) {
      // Ownership passed to this method with the call, so the new word is released on failure as
      // well.
      delete word;
      throw;
    }
    // The old word may go only after ReplaceWord has turned every step away from it.
    Words.ReleaseAt(Words.IndexOfItem(old));
  }
  Words.InsertSorted(word);
  if (Words.IndexOfItem(word) < 0) delete word;  // refused by a list without duplicates
}

// The Add...Variable methods hand the word the caller's address rather than a copy of the value,
// so that storage must stay valid as long as the word is used.
void TCustomExpressionParser::AddIntegerVariable(const std::string& name, int32_t* value) {
  AddVariable(new TIntegerVariable(name, value));
}
void TCustomExpressionParser::AddLargeIntVariable(const std::string& name, int64_t* value) {
  AddVariable(new TLargeIntVariable(name, value));
}
void TCustomExpressionParser::AddDateTimeVariable(const std::string& name, double* value) {
  AddVariable(new TDateTimeVariable(name, value));
}
void TCustomExpressionParser::AddFloatVariable(const std::string& name, double* value) {
  AddVariable(new TFloatVariable(name, value));
}
void TCustomExpressionParser::AddStringVariable(const std::string& name, char** chars,
                                                int32_t fixed_length) {
  AddVariable(new TStringVariable(name, chars, fixed_length));
}

void TCustomExpressionParser::ReplaceOrRemoveWord(const std::string& name, TExprWord* new_word) {
  // Removal would leave steps pointing at a released word. It is refused whenever a list exists,
  // even one that does not use the name; call ClearCompiled first.
  if (new_word == nullptr && FirstStep != nullptr) {
    throw std::runtime_error("Cannot undefine function/variable while expression present");
  }
  // The old word is found by `name`, but the new one is filed under its own name, so the two may
  // differ. An unknown name just adds new_word, or does nothing when that is null.
  TExprWord* old = Words.Lookup(name);
  if (old != nullptr) {
    if (new_word != nullptr) {
      try {
        ReplaceWord(old, new_word);
      } catch (...) {
        delete new_word;
        throw;
      }
    }
    Words.ReleaseAt(Words.IndexOfItem(old));
  }
  if (new_word != nullptr) {
    Words.InsertSorted(new_word);
    if (Words.IndexOfItem(new_word) < 0) delete new_word;
  }
}

}  // namespace dbf
