// The expression compiler: splitting, checks, precedence, argument choice, folding, bad input.
#include "dbf/expr/expr_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "dbf/expr/expr_collections.h"
#include "dbf/expr/expr_errors.h"
#include "dbf/expr/expr_word_classes.h"
#include "support/expr_test_parser.h"

namespace dbf {
namespace {

// An expression and the tree expected for it, written operator first: "(+ a b)" is a + b.
struct ShapeCase {
  const char* name;
  const char* text;
  const char* shape;
};

class TreeShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShapeTest, BuildsTheTree) {
  TestExprParser parser;
  // With folding on, constant parts such as 1 + 1 would be one leaf and their shape would be lost.
  parser.FoldConstants = false;
  EXPECT_EQ(parser.TreeShape(GetParam().text), GetParam().shape);
}

// Names appear in lower case in the tree, quoted texts too, and a hex constant appears as its
// decimal value. Pairs of NOT cancel out, so three of them leave one. Characters below the blank
// are dropped outside quotes, while blanks inside quotes stay.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShapeTest,
    ::testing::Values(
        ShapeCase{"SumsGroupFromTheLeft", "a + b + c", "(+ (+ a b) c)"},
        ShapeCase{"SumBindsTighterThanEquals", "a = b + c", "(= a (+ b c))"},
        ShapeCase{"EqualsBindTighterThanAnd", "a = 1 AND b = 2", "(and (= a 1) (= b 2))"},
        ShapeCase{"NotTakesTheComparison", "NOT a = b", "(not (= a b))"},
        ShapeCase{"NotStopsAtAnd", "NOT a = b AND c = a", "(and (not (= a b)) (= c a))"},
        ShapeCase{"AndBindsTighterThanOr", "a = b OR a = c AND b = c",
                  "(or (= a b) (and (= a c) (= b c)))"},
        ShapeCase{"BracketsOverride", "(a = b OR a = c) AND b = c",
                  "(and (or (= a b) (= a c)) (= b c))"},
        ShapeCase{"OuterBracketsStrip", "((s))", "s"},
        ShapeCase{"DoubleNotVanishes", "NOT NOT a = b", "(= a b)"},
        ShapeCase{"TripleNotIsOne", "NOT NOT NOT a = b", "(not (= a b))"},
        ShapeCase{"NotAfterAndFolds", "a = b AND NOT NOT b = c", "(and (= a b) (= b c))"},
        ShapeCase{"FunctionWithoutBrackets", "UPPER s", "(upper s)"},
        ShapeCase{"FunctionBindsTighterThanOperators", "UPPER(s) + t", "(+ (upper s) t)"},
        ShapeCase{"FunctionAsRightOperand", "t = UPPER(s)", "(= t (upper s))"},
        ShapeCase{"ThreeArguments", "SUBSTR(s, 2, 3)", "(substr s 2 3)"},
        ShapeCase{"NestedArguments", "SUBSTR(UPPER(s + t), 1 + 1, n)",
                  "(substr (upper (+ s t)) (+ 1 1) n)"},
        ShapeCase{"OneOptionalArgument", "STR(a)", "(str a)"},
        ShapeCase{"NamesIgnoreCase", "upper(s) = Upper(t)", "(= (upper s) (upper t))"},
        ShapeCase{"HexConstant", "$1F", "31"},
        ShapeCase{"HexConstantInSum", "n + $ff", "(+ n 255)"},
        ShapeCase{"FloatWithExponent", "1.5e3", "1.5e3"},
        ShapeCase{"FloatFromPoint", ".5 + a", "(+ .5 a)"},
        ShapeCase{"TabsAreDropped", "s\t=\t'x'", "(= s 'x')"},
        ShapeCase{"ControlCharactersAreDropped", "\x01s\x02=\x1f't'\n", "(= s 't')"},
        ShapeCase{"BlanksInsideQuotesKept", "s = 'D ARC'", "(= s 'd arc')"},
        ShapeCase{"DoubleQuotesHoldTheApostrophe", "s = \"D'ARC\"", "(= s \"d'arc\")"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  const char* text;
  const char* message;
};

class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The same failure is seen from both sides: TreeShape throws it, Compile catches it, returns false
// and keeps the message. Both use one parser, so Compile also has to cope with what the throw left
// behind.
TEST_P(CompileErrorTest, RaisesFromTreeAndLeavesCompileEmpty) {
  TestExprParser parser;
  try {
    parser.TreeShape(GetParam().text);
    FAIL() << "no error for " << GetParam().text;
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_FALSE(parser.Compile(GetParam().text));
  EXPECT_TRUE(parser.IsEmpty());
  EXPECT_EQ(parser.ResultKind(), ekUnknown);
  EXPECT_EQ(parser.LastCompileError(), GetParam().message);
}

// A capital E ends a number, so 1E5 is 1 followed by the name E5; 1e5 is one token but has no
// point and is then refused as an integer. Quotes are not escaped by doubling: 'D''ARC' is two
// constants side by side. A dollar sign without hex digits after it starts a name. Comparison
// signs join only when they touch, so "= =" is two operators and "==" one unknown word.
INSTANTIATE_TEST_SUITE_P(
    Errors, CompileErrorTest,
    ::testing::Values(
        ErrorCase{"EmptyBrackets", "()", "Empty brackets ()"},
        ErrorCase{"LeftBracketLast", "s + (", "Unequal brackets"},
        ErrorCase{"UnequalBrackets", "(a", "Unequal brackets"},
        ErrorCase{"BracketsBackToBack", "(a)(b)", "Missing operator between )("},
        ErrorCase{"BracketThenLeaf", "(a) b", "Missing operator between ) and constant/variable"},
        ErrorCase{"LeafThenBracket", "a (b)", "Missing operator between constant/variable and ("},
        ErrorCase{"DoubledApostrophe", "'D''ARC'", "Missing operator between ''d'' and ''arc''"},
        ErrorCase{"TwoVariables", "s t", "Missing operator between 's' and 't'"},
        ErrorCase{"UpperCaseExponentIsAName", "1E5", "Unknown variable 'E5' found."},
        ErrorCase{"LowerCaseExponentIsNoInteger", "1e5", "'1e5' is not a valid integer value"},
        ErrorCase{"LonePoint", "a + .", "'.' is not a valid floating point value"},
        ErrorCase{"HugeInteger", "n + 3000000000", "'3000000000' is not a valid integer value"},
        ErrorCase{"HexTooLong", "$123456789", "'$123456789' is not a valid integer value"},
        ErrorCase{"HexPrefixName", "$xyz", "Unknown variable '$xyz' found."},
        ErrorCase{"SplitEquals", "s = = t", "Function or operand has too few arguments"},
        ErrorCase{"DoubleEquals", "s == t", "Unknown variable '==' found."},
        ErrorCase{"UnknownName", "x", "Unknown variable 'x' found."},
        ErrorCase{"MinusIsNoOperator", "n - 1", "Unknown variable '-' found."},
        ErrorCase{"NoRightOperand", "s +", "Function or operand has too few arguments"},
        ErrorCase{"KindMismatch", "UPPER(a)", "Argument type mismatch"},
        ErrorCase{"NoDateComparison", "d > 0", "Argument type mismatch"},
        ErrorCase{"TooManyArguments", "UPPER(s, t)", "Function or operand has too many arguments"},
        ErrorCase{"MoreThanSixArguments", "STR(a, 1, 2, 3, 4, 5, 6)",
                  "Function or operand has too many arguments"},
        ErrorCase{"TooFewArguments", "SUBSTR(s, 1)", "Function or operand has too few arguments"},
        ErrorCase{"EmptyArgument", "SUBSTR(s, , 1)", "Operand/function missing"},
        ErrorCase{"LoneComma", ",", "Operand/function missing"},
        ErrorCase{"OperandBeforeFunction", "s UPPER(t)", "Missing operator before 'upper'"},
        ErrorCase{"NotOfText", "NOT s", "Argument type mismatch"},
        ErrorCase{"DeepBrackets",
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "a))))))))))))))))))))))))))))))))))))))))))))))))))))"
                  "))))))))))))))))))))))))))))))))))))))))))))))))))))"
                  "))))))))))))))))))))))))))))))))))))))))))))))))))))"
                  "))))))))))))))))))))))))))))))))))))))))))))))))))))"
                  "))))))))))))))))))))))))))))))))))))))))))))))))))))",
                  "Expression nested too deeply"}),
    [](const auto& info) { return std::string(info.param.name); });

// A parser that knows subtraction and the two sign words, to show sign folding.
class SignedParser : public TestExprParser {
 public:
  // Called here because a virtual call made while the base class is being constructed does not
  // reach the override below.
  SignedParser() { FillWordList(); }
  // Adds to the base list. The letters give the argument kinds, so "FF" is a subtraction of two
  // floats and "F" a sign before one. The sign words carry an @ to tell them from the operators of
  // the same character.
  void FillWordList() override {
    TestExprParser::FillWordList();
    Words.InsertSorted(TFunction::Operator("-", 40, &Minus, ekFloat, "FF"));
    Words.InsertSorted(TFunction::Operator("-@", 20, &Negate, ekFloat, "F"));
    Words.InsertSorted(TFunction::Operator("+@", 20, &Keep, ekFloat, "F"));
  }
  static void Minus(TEvalStep* s) { StoreFloat(s, ArgFloat(s, 0) - ArgFloat(s, 1)); }
  static void Negate(TEvalStep* s) { StoreFloat(s, -ArgFloat(s, 0)); }
  static void Keep(TEvalStep* s) { StoreFloat(s, ArgFloat(s, 0)); }
};

// A run of signs before an operand becomes one sign word: an odd number of minuses gives -@, an
// even number +@. A sign directly after an operand is the operator instead, and a bracket ends the
// run, so a - (- b) keeps both.
TEST(SignFolding, RunsOfSignsBecomeOneSignWord) {
  SignedParser parser;
  parser.FoldConstants = false;
  EXPECT_EQ(parser.TreeShape("- a"), "(-@ a)");
  EXPECT_EQ(parser.TreeShape("a = - - b"), "(= a (+@ b))");
  EXPECT_EQ(parser.TreeShape("a = - + - - b"), "(= a (-@ b))");
  EXPECT_EQ(parser.TreeShape("a - b"), "(- a b)");
  EXPECT_EQ(parser.TreeShape("a - (- b)"), "(- a (-@ b))");
  EXPECT_EQ(parser.TreeShape("STR(- a, 5)"), "(str (-@ a) 5)");
  // The first minus subtracts and the second is a sign: with b = 2 and a = 1 this is 2 - (-1) = 3.
  ASSERT_TRUE(parser.Compile("b - - a"));
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 3.0);
}

TEST(Tokens, EveryTokenRule) {
  // Each token that is no word of the list is named by the error, so the split shows.
  const std::pair<const char*, const char*> cases[] = {
      {"s <> t", "<>"},   {"s == t", "=="},     {"s => t", "=>"},     {"s =< t", "=<"},
      {"s >< t", "><"},   {"s << t", "<<"},     {"s & t", "&"},       {"s && t", "&&"},
      {"s &&& t", "&&"},  {"s | t", "|"},       {"s || t", "||"},     {"s : t", ":"},
      {"s := t", ":="},   {"s ! t", "!"},       {"s != t", "!="},     {"s * t", "*"},
      {"s / t", "/"},     {"s \\ t", "\\"},     {"s ^ t", "^"},       {"s ~ t", "~"},
      {"s % t", "%"},     {"s # t", "#"},       {"s ; t", ";"},       {"s ? t", "?"},
      {"s @ t", "@"},     {"s [ t", "["},       {"s ] t", "]"},       {"s { t", "{"},
      {"s } t", "}"},     {"s ` t", "`"},       {"s -- t", "-"},      {"_x1 + s", "_x1"},
      {"s + a_b", "a_b"}, {"s + \x7f", "\x7f"}, {"s + \xE9", "\xE9"}, {"$_q", "$_q"},
  };
  for (const auto& [text, token] : cases) {
    // The first unknown token is the one reported. "&&&" splits into "&&" and "&", so the pair is
    // named; "--" is no word of this list, so it splits and a single minus is named.
    TestExprParser parser;
    EXPECT_FALSE(parser.Compile(text)) << text;
    EXPECT_EQ(parser.LastCompileError(), std::string("Unknown variable '") + token + "' found.")
        << text;
  }
}

// A parser that also knows "++": then the doubled plus is one token.
class IncrementParser : public TestExprParser {
 public:
  // Fills the list itself for the same reason as SignedParser: the base constructor cannot reach
  // this override.
  IncrementParser() { FillWordList(); }
  void FillWordList() override {
    TestExprParser::FillWordList();
    Words.InsertSorted(TFunction::Operator("++", 40, &Sum, ekFloat, "FF"));
  }
  static void Sum(TEvalStep* s) { StoreFloat(s, ArgFloat(s, 0) + ArgFloat(s, 1)); }
};

// The split depends on the word list. Without "++" the characters are a plus operator followed by
// a plus sign; with it they are one operator.
TEST(Tokens, DoubledSignsOnlyWhenTheWordExists) {
  SignedParser plain;
  plain.FoldConstants = false;
  EXPECT_EQ(plain.TreeShape("a ++ b"), "(+ a (+@ b))");
  IncrementParser increment;
  EXPECT_EQ(increment.TreeShape("a ++ b"), "(++ a b)");
}

// The first text compiles, so steps exist when the second one fails; they must be gone afterwards
// and not be run as if they belonged to the new text.
TEST(CompileText, FailedCompileLeavesTheParserEmpty) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("s + t"));
  EXPECT_EQ(parser.ResultKind(), ekString);
  EXPECT_FALSE(parser.Compile("s + "));
  EXPECT_TRUE(parser.IsEmpty());
  EXPECT_EQ(parser.ResultKind(), ekUnknown);
}

// Sums group from the left, so each further term makes the tree one level deeper. The limit guards
// the stack: 300 additions are refused with a message, 100 are accepted.
TEST(CompileText, LongChainsAreRefusedNotRecursed) {
  TestExprParser parser;
  std::string text = "a";
  for (int i = 0; i < 300; ++i) text += " + a";
  EXPECT_FALSE(parser.Compile(text));
  EXPECT_EQ(parser.LastCompileError(), "Expression nested too deeply");
  std::string shorter = "a";
  for (int i = 0; i < 100; ++i) shorter += " + a";
  ASSERT_TRUE(parser.Compile(shorter));
  // With a = 1, the 101 terms add up to 101.
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 101.0);
}

// A lone operand has no operator to run, but it still needs one step to deliver its value.
TEST(CompileText, SingleLeafIsOneStep) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("s"));
  EXPECT_EQ(parser.StepWords(), std::vector<std::string>{"s"});
  ASSERT_TRUE(parser.Compile("'x'"));
  EXPECT_EQ(parser.StepWords().size(), 1u);
}

TEST(CompileText, ConstantSubtreesAreFolded) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("'A' + 'B'"));
  EXPECT_EQ(parser.StepWords().size(), 1u);
  EXPECT_EQ(parser.TextResult(), "AB");
  ASSERT_TRUE(parser.Compile("1 + 2"));
  EXPECT_EQ(parser.StepWords().size(), 1u);
  EXPECT_EQ(parser.IntResult(), 3);
  // The function of two constants is folded to one, while s keeps its own step because its value
  // may change between runs.
  ASSERT_TRUE(parser.Compile("s + UPPER('x' + 'y')"));
  EXPECT_EQ(parser.StepWords(),
            (std::vector<std::string>{"s", "'xy'"}));  // names are stored in lower case
}

TEST(CompileText, FoldedTextKeepsItsQuotes) {
  // A folded text is its value: quotes it computed are not taken off again.
  for (bool fold : {true, false}) {
    TestExprParser parser;
    parser.FoldConstants = fold;
    // The three constants are an apostrophe, x and an apostrophe, so the value looks like a quoted
    // text. Taking quotes off the folded value would leave x alone.
    ASSERT_TRUE(parser.Compile("\"'\" + 'x' + \"'\""));
    EXPECT_EQ(parser.TextResult(), "'x'") << "fold " << fold;
  }
}

// Each text is compiled with and without folding and must give the same kind and value, including
// the wrap of 2147483647 + 1 inside STR.
TEST(CompileText, FoldingGivesTheSameValues) {
  const char* texts[] = {"1 + 2 + 3",           "1.5 + 2",       "STR(172.5, 5, 1)",
                         "'b' > 'a' AND 1 = 1", "NOT 'a' = 'b'", "SUBSTR('ABCDE', 2, 3) + 'x'",
                         "STR(2147483647 + 1)"};
  for (const char* text : texts) {
    TestExprParser folded, plain;
    plain.FoldConstants = false;
    ASSERT_TRUE(folded.Compile(text)) << text;
    ASSERT_TRUE(plain.Compile(text)) << text;
    ASSERT_EQ(folded.ResultKind(), plain.ResultKind()) << text;
    folded.RunSteps();
    plain.RunSteps();
    if (folded.ResultKind() == ekString) {
      // Texts are compared up to their closing zero, since the bytes after it carry no meaning.
      EXPECT_STREQ(reinterpret_cast<const char*>(folded.Result()),
                   reinterpret_cast<const char*>(plain.Result()))
          << text;
    } else {
      // Compares eight bytes for every other kind, so for an integer or a boolean the bytes behind
      // the value have to agree as well.
      EXPECT_EQ(std::memcmp(folded.Result(), plain.Result(), 8), 0) << text;
    }
  }
}

// With a point, a lower-case e and a signed exponent are read: 2.5e-1 + 1 = 1.25. Hex constants
// may use the full 32 bits, so $FFFFFFFF is -1, whereas a decimal above 2147483647 is refused.
TEST(Evaluate, NumberTokens) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("1.5e3"));
  EXPECT_EQ(parser.ResultKind(), ekFloat);
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 1500.0);
  ASSERT_TRUE(parser.Compile("2.5e-1 + a"));
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 1.25);
  ASSERT_TRUE(parser.Compile("$1F"));
  EXPECT_EQ(parser.ResultKind(), ekInteger);
  EXPECT_EQ(parser.IntResult(), 31);
  ASSERT_TRUE(parser.Compile("$FFFFFFFF"));
  EXPECT_EQ(parser.IntResult(), -1);
}

TEST(Evaluate, StringConstants) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("\"D'ARC\""));
  EXPECT_EQ(parser.TextResult(), "D'ARC");
  ASSERT_TRUE(parser.Compile("'ABC"));  // unterminated: the opening quote stays
  EXPECT_EQ(parser.TextResult(), "'ABC");
  ASSERT_TRUE(parser.Compile("'  a  b '"));
  EXPECT_EQ(parser.TextResult(), "  a  b ");
}

// The steps are the operands alone: each appends its text to one shared result, and the plus signs
// need no step of their own.
TEST(Evaluate, ConcatenationWritesOneSink) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("s + t + s"));
  EXPECT_EQ(parser.StepWords(), (std::vector<std::string>{"s", "t", "s"}));
  EXPECT_EQ(parser.TextResult(), "abcdab");
  // The variable changes after the compile. Refresh brings the new value to the existing steps,
  // and the result has to grow from 6 to 202 characters.
  parser.s_value = std::string(100, 'x');
  parser.Refresh();
  EXPECT_EQ(parser.TextResult(), std::string(100, 'x') + "cd" + std::string(100, 'x'));
  EXPECT_EQ(parser.TextResult().size(), 202u);  // running again resets the sink
}

// The variable f is 10 bytes wide with a zero after "AB". The sum copies the full width, so Z
// lands at index 10 and a reader that stops at the zero sees just AB. UPPER stops at the zero
// itself, so its sum reads ABz.
TEST(Evaluate, FixedLengthVariableAppendsItsWholeWidth) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("f + 'Z'"));
  parser.RunSteps();
  // Compared by length, because the zero inside the field would end a string comparison early.
  EXPECT_EQ(std::memcmp(parser.Result(), parser.fixed, 10), 0);
  EXPECT_EQ(parser.Result()[10], 'Z');
  EXPECT_STREQ(reinterpret_cast<const char*>(parser.Result()), "AB");
  ASSERT_TRUE(parser.Compile("UPPER(f) + 'z'"));
  EXPECT_EQ(parser.TextResult(), "ABz");
}

// The kind of a sum follows the wider operand: integers stay 32 bits, a large integer makes it 64,
// a float makes it a float. So n + m wraps while n + big does not.
TEST(Evaluate, Sums) {
  TestExprParser parser;
  parser.n = INT32_MAX;
  parser.m = 1;
  ASSERT_TRUE(parser.Compile("n + m"));
  EXPECT_EQ(parser.ResultKind(), ekInteger);
  EXPECT_EQ(parser.IntResult(), INT32_MIN);  // wraps
  ASSERT_TRUE(parser.Compile("n + big"));
  EXPECT_EQ(parser.ResultKind(), ekLargeInt);
  EXPECT_EQ(parser.LargeResult(), int64_t{INT32_MAX} + 6);
  ASSERT_TRUE(parser.Compile("big + a"));
  EXPECT_EQ(parser.ResultKind(), ekFloat);
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 7.0);
  ASSERT_TRUE(parser.Compile("m + a"));
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 2.0);
}

struct BoolCase {
  const char* text;
  bool value;
};

// The variables hold a = 1, b = 2, n = 4 and big = 6. Numbers of different kinds compare by value.
// Trailing blanks count in texts, and case counts unless the parser is made to ignore it, as in
// the last check.
TEST(Evaluate, Comparisons) {
  const BoolCase cases[] = {
      {"a < b", true},          {"a = 1", true},
      {"n >= 4", true},         {"n > a", true},
      {"big <= n", false},      {"big = 6", true},
      {"a < big", true},        {"1.5 > n", false},
      {"'a' < 'b'", true},      {"'JEAN' = 'JEAN  '", false},
      {"'JEA' < 'JEAN'", true}, {"'b' > 'a' AND 'a' >= 'a'", true},
      {"'a' = 'A'", false},     {"NOT 'a' = 'A'", true},
      {"a = 2 OR b = 2", true}, {"'e' < 'f'", true},
      {"'\xE9' < 'f'", true},  // linguistic order: é sorts with e
  };
  for (const BoolCase& c : cases) {
    TestExprParser parser;
    ASSERT_TRUE(parser.Compile(c.text)) << c.text << ": " << parser.LastCompileError();
    EXPECT_EQ(parser.ResultKind(), ekBoolean) << c.text;
    EXPECT_EQ(parser.BoolResult(), c.value) << c.text;
  }
  TestExprParser ignoring(true);
  ASSERT_TRUE(ignoring.Compile("'a' = 'A'"));
  EXPECT_TRUE(ignoring.BoolResult());
}

// A word that counts its destruction.
class CountedWord : public TExprWord {
 public:
  // The counter belongs to the test and must outlive the word, since the destructor writes to it.
  // The word has no evaluation function and is never run.
  CountedWord(const char* name, int* freed) : TExprWord(name, nullptr), freed_(freed) {}
  ~CountedWord() override { ++*freed_; }

 private:
  int* freed_;
};

// Shared words belong to whoever built the set, here the test; a list frees just those inserted
// into it. The counter is checked after each step to show which words went.
TEST(Words, ASharedListFreesOnlyItsOwnWords) {
  int freed = 0;
  TSharedWords shared;
  // Given in name order, "and" before "or", because the list searches by name.
  shared.sorted = {new CountedWord("AND", &freed), new CountedWord("OR", &freed)};
  shared.by_address = shared.sorted;
  shared.allow_duplicates = true;
  // The same words once more, ordered by address. std::less is used since the plain < on pointers
  // to unrelated objects promises no order.
  std::sort(shared.by_address.begin(), shared.by_address.end(), std::less<const TExprWord*>());
  {
    TExpressList list;
    list.ShareWords(shared);
    EXPECT_TRUE(list.AllowDuplicates);
    list.InsertSorted(new CountedWord("NOM", &freed));
    EXPECT_EQ(list.Count(), 3);
    // Found by its lower-case name, and the very same object: sharing makes no copy.
    EXPECT_EQ(list.Lookup("and"), shared.sorted[0]);
    // Releasing a shared word takes it out of the list only.
    list.ReleaseAt(list.IndexOfItem(shared.sorted[1]));
    EXPECT_EQ(freed, 0);
    list.ShareWords(shared);  // frees the list's own word, holds the shared ones again
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Count(), 2);
    list.InsertSorted(new CountedWord("PRENOM", &freed));
  }
  EXPECT_EQ(freed, 2);  // the list's own words, not the shared ones
  // Reading the name after the list is gone shows that the word is still alive.
  EXPECT_EQ(shared.sorted[1]->Name(), "or");
  // by_address holds the same pointers, so deleting through one of the two vectors is enough; 2 +
  // 2 words make 4.
  for (TExprWord* word : shared.sorted) delete word;
  EXPECT_EQ(freed, 4);
}

// Words of equal name stand together with the latest in front, so Lookup returns the second plus
// and the first one sits at index 1. A function with seven arguments is refused when it is made,
// as six is the most.
TEST(Words, SortedWithNewestFirst) {
  TExpressList list;
  list.AllowDuplicates = true;
  auto* first = TFunction::Operator("+", 40, nullptr, ekString, "SS");
  auto* second = TFunction::Operator("+", 40, nullptr, ekFloat, "FF");
  auto* other = TFunction::Function("UPPER", "", "S", 1, ekString, nullptr);
  list.InsertSorted(first);
  list.InsertSorted(other);
  list.InsertSorted(second);
  EXPECT_EQ(list.Lookup("+"), second);
  EXPECT_EQ(list.Lookup("upPer"), other);
  EXPECT_EQ(list.IndexOfItem(first), 1);
  EXPECT_EQ(list.Lookup("lower"), nullptr);
  EXPECT_THROW(TFunction::Function("F", "", "SSSSSSS", 1, ekString, nullptr), EParserException);
}

// The 28 characters fit into 32 bytes. The 30 characters do not, although they need 31 with the
// closing zero: the sink grows before the buffer is quite full.
TEST(Sinks, GrowInStepsOf32) {
  uint8_t* buffer = new uint8_t[32];
  uint8_t* pos = buffer;
  int32_t capacity = 32;
  // The sink takes the addresses of these variables because growing replaces the buffer and must
  // update the caller's pointer, position and capacity.
  TDynamicType sink(&buffer, &pos, &capacity);
  sink.AppendChars(std::string(28, 'x').data(), 28);
  EXPECT_EQ(capacity, 32);
  sink.Rewind();
  sink.AppendChars(std::string(30, 'y').data(), 30);
  EXPECT_EQ(capacity, 64);
  EXPECT_EQ(pos - buffer, 30);
  EXPECT_EQ(buffer[30], 0);
  // After the growth this is the larger buffer, which the sink has put in place of the first one;
  // the caller still has to free it.
  delete[] buffer;
}

// While a compiled expression uses a word, it may be exchanged for another variable but neither
// removed nor turned into a function, because the steps depend on it. Once the compiled steps are
// cleared, it can be removed.
TEST(Variables, ReplaceOrRemoveWhileCompiled) {
  TestExprParser parser;
  ASSERT_TRUE(parser.Compile("a + 1"));
  EXPECT_THROW(parser.ReplaceOrRemoveWord("a", nullptr), std::runtime_error);
  // Replacing the variable re-points the compiled step at the new value.
  double other = 41;
  parser.ReplaceOrRemoveWord("a", new TFloatVariable("a", &other));
  EXPECT_DOUBLE_EQ(parser.FloatResult(), 42.0);
  EXPECT_THROW(
      parser.ReplaceOrRemoveWord("a", TFunction::Function("a", "", "S", 1, ekString, nullptr)),
      std::runtime_error);
  parser.ClearCompiled();
  parser.ReplaceOrRemoveWord("a", nullptr);
  EXPECT_FALSE(parser.Compile("x + 1"));
}

// ---- Bad input: every compile succeeds or leaves the parser empty; nothing crashes. ----

void ExpectSoundCompile(TestExprParser& parser, const std::string& text) {
  // Two outcomes are accepted: a compiled text with a known kind that can be run, or a refused one
  // that leaves nothing behind. No value is checked; getting through RunSteps is the test.
  const bool compiled = parser.Compile(text);
  if (compiled) {
    EXPECT_NE(parser.ResultKind(), ekUnknown);
    parser.RunSteps();
  } else {
    EXPECT_TRUE(parser.IsEmpty());
    EXPECT_EQ(parser.ResultKind(), ekUnknown);
  }
}

// Covers unclosed quotes, thousands of brackets, long tokens, bare operators and very long chains.
// The texts need not be valid; they must end in one of the two outcomes above.
TEST(BadInput, NoneCrashes) {
  std::vector<std::string> texts = {
      "'abc",
      "\"abc",
      "'",
      std::string(5000, '(') + "a" + std::string(5000, ')'),
      std::string(5000, '(') + "a",
      std::string(5000, ')'),
      "UPPER(" + std::string(3000, '(') + "s" + std::string(3000, ')') + ")",
      "'" + std::string(1 << 20, 'x') + "'",
      std::string(10000, 'q'),
      "s = " + std::string(10000, 'Q'),
      "+ = < > <= >= <> == => && & || | := : != ! ++ -- - * / \\ ^ ~ % # ; ? @ [ ] { } ` , ( ) . $",
      "+=<><=>=<>===>&&&|||:=:!=!++--*/\\^~%#;?@[]{}`,().$",
      "NOT NOT NOT NOT NOT",
      "AND OR NOT",
      "+ + + + + + s",
      "STR(,,,,,,,,,,,)",
      "SUBSTR(((,)))",
      "$",
      "$$$$",
      "1.2.3",
      "1e",
      "1e+",
      "..",
  };
  std::string all_bytes;
  // Every byte value but zero, in one text.
  for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
  texts.push_back(all_bytes);
  std::string controls;
  // Puts each character from 1 to 31 between an operand and an operator, where it should vanish
  // without joining or splitting tokens.
  for (int c = 1; c < 32; ++c) controls += std::string("s") + static_cast<char>(c) + "+";
  texts.push_back(controls + "t");
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "a+";
  texts.push_back(chain + "a");
  std::string huge;
  // Ends in a plus without a right operand, so a huge text meets an error at its very end.
  for (int i = 0; i < 100000; ++i) huge += "s + ";
  texts.push_back(huge);
  for (const std::string& text : texts) {
    TestExprParser parser;
    ExpectSoundCompile(parser, text);
  }
}

// One parser takes the 3000 rounds in turn, so whatever a failed compile leaves behind meets the
// next text. The fixed seed makes the rounds repeatable.
TEST(BadInput, RandomTokenSoup) {
  const char* tokens[] = {"a",   "b",   "s",     "t",  "n",   "big",  "d",      "f",     "1",
                          "2.5", "'x'", "\"y\"", "(",  ")",   ",",    "+",      "=",     "<",
                          ">=",  "NOT", "AND",   "OR", "STR", "DTOS", "SUBSTR", "UPPER", "lower",
                          "$1F", "-",   "'",     "\t", "e5",  "."};
  const size_t count = sizeof tokens / sizeof tokens[0];
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  TestExprParser parser;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 1 and 12 tokens, each followed by a blank so that neighbours are not read as one
    // token; a lone quote can still swallow those after it.
    const int length = 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < length; ++i) text += std::string(tokens[next() % count]) + " ";
    ExpectSoundCompile(parser, text);
  }
}

}  // namespace
}  // namespace dbf
