// Evaluators and registration of the table expression language's operators and functions.
#include "dbf/expr/expr_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dbf/base/text_compare.h"
#include "dbf/expr/eval_step.h"
#include "dbf/expr/expr_word_classes.h"

namespace dbf {

namespace {

// Widths and decimal counts are user input; these keep STR's text to a sane size.
constexpr int kMaxStrWidth = 255;
constexpr int kMaxStrFloatDecimals = 18;

template <typename T>
T Arg(const TEvalStep* s, int i) {
  T v;
  std::memcpy(&v, s->Args[i], sizeof v);
  return v;
}

// An argument was given when the step owns a buffer for it.
bool HasArg(const TEvalStep* s, int i) { return s->ArgCapacity[i] > 0; }

// The length comes from the terminating 0, which AppendChars writes behind each text it stores.
std::string_view TextArg(const TEvalStep* s, int i) {
  const char* text = ArgText(s, i);
  return std::string_view(text, std::strlen(text));
}

// ---- Sums ----

template <typename A, typename B>
void Sum(TEvalStep* s) {
  const A a = Arg<A>(s, 0);
  const B b = Arg<B>(s, 1);
  // The branches must agree with the result kinds registered in FillTableWordList: a float on
  // either side gives a float, otherwise a 64-bit operand gives a 64-bit sum.
  if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>) {
    StoreFloat(s, static_cast<double>(a) + static_cast<double>(b));
  } else if constexpr (sizeof(A) == 8 || sizeof(B) == 8) {
    // Adding as unsigned makes an overflow wrap around instead of being undefined; in the 32-bit
    // branch below, 2147483647 + 1 gives -2147483648.
    StoreLarge(s, static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(a)) +
                                       static_cast<uint64_t>(static_cast<int64_t>(b))));
  } else {
    StoreInt(s, static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
  }
}

// ---- Comparisons ----

enum class Cmp { kEq, kLt, kGt, kLe, kGe };

template <Cmp op, typename T>
bool Holds(T a, T b) {
  switch (op) {
    case Cmp::kEq:
      return a == b;
    case Cmp::kLt:
      return a < b;
    case Cmp::kGt:
      return a > b;
    case Cmp::kLe:
      return a <= b;
    case Cmp::kGe:
      return a >= b;
  }
  return false;
}

// A 32-bit operand against a float is converted to floating point, against a 64-bit one
// sign-extended; a 64-bit operand against a float is converted to floating point.
template <typename A, typename B, Cmp op>
void CompareNumbers(TEvalStep* s) {
  using C = std::common_type_t<A, B>;
  // A 64-bit integer against a float is compared as double, exact only up to 2^53:
  // 9007199254740993 equals 9007199254740992.0.
  StoreBool(s, Holds<op>(static_cast<C>(Arg<A>(s, 0)), static_cast<C>(Arg<B>(s, 1))));
}

template <bool ignore_case, Cmp op>
void CompareTexts(TEvalStep* s) {
  // The word knows the code page of the texts (that of the table, or the ANSI page).
  const int code_page = static_cast<const TFunction*>(s->Word)->TextCodePage();
  // The sign of the comparison is tested against 0, so the same Holds serves texts and numbers.
  StoreBool(s,
            Holds<op>(CompareLocaleText(TextArg(s, 0), TextArg(s, 1), ignore_case, code_page), 0));
}

// ---- Booleans ----

void Not(TEvalStep* s) { StoreBool(s, !ArgBool(s, 0)); }
// Both operands were computed by earlier steps of the list, so && skips no evaluation, only the
// reading of a byte.
void And(TEvalStep* s) { StoreBool(s, ArgBool(s, 0) && ArgBool(s, 1)); }
void Or(TEvalStep* s) { StoreBool(s, ArgBool(s, 0) || ArgBool(s, 1)); }

// ---- Text functions ----

void StrFloat(TEvalStep* s) {
  // -1 stands for an argument left out; FormatStrFloat takes a negative width as no width and
  // negative decimals as 0.
  const std::string text = FormatStrFloat(Arg<double>(s, 0), HasArg(s, 1) ? Arg<int32_t>(s, 1) : -1,
                                          HasArg(s, 2) ? Arg<int32_t>(s, 2) : -1);
  AppendText(s, text.data(), text.size());
}

void StrInteger(TEvalStep* s) {
  const std::string text =
      FormatStrInteger(Arg<int32_t>(s, 0), HasArg(s, 1) ? Arg<int32_t>(s, 1) : -1,
                       HasArg(s, 2) ? Arg<int32_t>(s, 2) : -1);
  AppendText(s, text.data(), text.size());
}

void Dtos(TEvalStep* s) {
  const std::string text = FormatDtos(Arg<double>(s, 0));
  AppendText(s, text.data(), text.size());
}

void Substr(TEvalStep* s) {
  const std::string_view text = TextArg(s, 0);
  // Widened to 64 bits so that start - 1 + count cannot overflow.
  const int64_t start = Arg<int32_t>(s, 1);
  const int64_t count = Arg<int32_t>(s, 2);
  const int64_t n = static_cast<int64_t>(text.size());
  // A start before the first character or a negative count gives the empty text too.
  if (start < 1 || count < 0 || (start - 1) + count > n) {
    // Appending nothing still writes the terminating 0, so the sink holds a proper empty text.
    AppendText(s, "", 0);
    return;
  }
  // For "ABCDE", start 4 and count 2 give "DE" (3 + 2 = 5 fits); count 3 would need 6 characters
  // and gives the empty text, not a shortened one.
  AppendText(s, text.data() + (start - 1), static_cast<size_t>(count));
}

template <bool upper>
void ChangeCase(TEvalStep* s) {
  // Copied into the sink first, then changed in place: nothing is allocated.
  const std::string_view text = TextArg(s, 0);
  AppendText(s, text.data(), text.size());
  // Read after the append, which may have moved the sink to a larger buffer. The position stands
  // on the terminating 0, so the copy begins text.size() bytes before it.
  char* end = reinterpret_cast<char*>(s->Sink.WritePos());
  for (char* p = end - text.size(); p < end; ++p) {
    if (upper && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    if (!upper && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
}

// ---- Registration ----

struct NumericPair {
  const char* signature;
  TExprFunc eq, lt, gt, le, ge;
};

// The signature must spell A and B in order, as "FI" for double and int32_t, because the
// evaluators read their arguments by these types.
template <typename A, typename B>
NumericPair Pair(const char* signature) {
  return {signature,
          &CompareNumbers<A, B, Cmp::kEq>,
          &CompareNumbers<A, B, Cmp::kLt>,
          &CompareNumbers<A, B, Cmp::kGt>,
          &CompareNumbers<A, B, Cmp::kLe>,
          &CompareNumbers<A, B, Cmp::kGe>};
}

// Case handling is built into the evaluators, so changing it takes a different word list.
template <bool ignore_case>
NumericPair TextPair() {
  return {"SS",
          &CompareTexts<ignore_case, Cmp::kEq>,
          &CompareTexts<ignore_case, Cmp::kLt>,
          &CompareTexts<ignore_case, Cmp::kGt>,
          &CompareTexts<ignore_case, Cmp::kLe>,
          &CompareTexts<ignore_case, Cmp::kGe>};
}

}  // namespace

std::string FormatStrInteger(int32_t value, int width, int decimals) {
  // Widened before negation, since 2147483648 does not fit 32 bits.
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  std::string digits = std::to_string(magnitude);
  std::string text;
  if (width >= 0) {
    if (width > kMaxStrWidth) width = kMaxStrWidth;
    const size_t sign = value < 0 ? 1 : 0;
    const size_t room = static_cast<size_t>(width) > sign ? static_cast<size_t>(width) - sign : 0;
    // The leading digits are dropped when the width is too small: 12345 in width 3 becomes "345".
    // Otherwise zeros fill up behind the sign: -42 in width 5 has room 4 and becomes "-0042".
    if (digits.size() > room) digits.erase(0, digits.size() - room);
    text.assign(static_cast<size_t>(width) < sign ? static_cast<size_t>(width) : sign, '-');
    text.append(room - digits.size(), '0');
    text += digits;
    if (decimals >= 0) {
      text += '.';
      // The decimals come on top of the width: 7 with width 3 and 2 decimals gives "007.00".
      text.append(static_cast<size_t>(decimals < kMaxStrWidth ? decimals : kMaxStrWidth), '0');
    }
  } else {
    // Without a width the decimals are ignored.
    text = (value < 0 ? "-" : "") + digits;
  }
  return text;
}

// Fixed-point text with `decimals` digits after the point, rounded (half away from zero) from
// the value's 18 significant digits; values of 10^18 and more are written in exponent form.
static std::string FixedText(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17e", value);  // d.ddddddddddddddddde+XX
  const bool negative = buffer[0] == '-';
  const char* p = buffer + (negative ? 1 : 0);
  std::string digits;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  // Negative zero compares equal to 0 too, so it loses its sign here.
  if (value == 0)
    return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
  if (exponent >= 18) {
    std::snprintf(buffer, sizeof buffer, "%.17E", value);
    return buffer;
  }
  // digits[k] stands for 10^(exponent - k). Keep those down to 10^-decimals, rounding.
  const int keep = exponent + 1 + decimals;  // number of digits kept (may be <= 0)
  std::string kept;
  if (keep > 0) {
    kept = digits.substr(0, static_cast<size_t>(keep < 18 ? keep : 18));
    // With 0.125 and 2 decimals, exponent is -1 and keep is 2: "12" is followed by a 5 and becomes
    // "13", later padded to "013" and split into "0.13". From keep 18 on there is no further digit
    // to round by.
    if (keep < 18 && digits[static_cast<size_t>(keep)] >= '5') {
      int k = static_cast<int>(kept.size()) - 1;
      while (k >= 0 && kept[static_cast<size_t>(k)] == '9') kept[static_cast<size_t>(k--)] = '0';
      if (k >= 0) {
        ++kept[static_cast<size_t>(k)];
      } else {
        // All kept digits were 9: 99.5 without decimals turns "99" into "00" and then "100".
        kept.insert(kept.begin(), '1');
      }
    }
    // Places beyond the 18 known digits are filled with zeros.
    if (static_cast<int>(kept.size()) < keep)
      kept.append(static_cast<size_t>(keep) - kept.size(), '0');
  } else if (keep == 0 && digits[0] >= '5') {
    // The first digit lies just below the last place kept: 0.5 without decimals rounds up to 1.
    kept = "1";
  }
  // kept now holds the value times 10^decimals as an integer text.
  if (kept.empty()) kept = "0";
  if (static_cast<int>(kept.size()) <= decimals) {
    // Leaves at least one digit before the point.
    kept.insert(0, static_cast<size_t>(decimals + 1) - kept.size(), '0');
  }
  std::string text = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  if (decimals > 0) text += "." + kept.substr(kept.size() - static_cast<size_t>(decimals));
  // A negative value that rounds to zero is written without a sign: -0.004 with 2 decimals gives
  // "0.00".
  bool zero = true;
  for (char c : kept) zero = zero && c == '0';
  return (negative && !zero ? "-" : "") + text;
}

std::string FormatStrFloat(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxStrFloatDecimals) decimals = kMaxStrFloatDecimals;
  std::string text = FixedText(value, decimals);
  if (width >= 0) {
    if (width > kMaxStrWidth) width = kMaxStrWidth;
    const size_t w = static_cast<size_t>(width);
    if (text.size() < w) {
      text.insert(0, w - text.size(), ' ');
    } else {
      // Text that is too long loses its end, unlike in FormatStrInteger: 1234.5 with width 5 and 1
      // decimal gives "1234.".
      text.resize(w);
    }
  } else if (text.size() > 18) {
    text.resize(18);
  }
  return text;
}

std::string FormatDtos(double date) {
  // Days since 30 December 1899; the time of day is ignored. Out of years 1..9999: none.
  if (!(date > -693594.0 && date < 2958466.0)) return "00000000";
  // Truncation rather than floor, because the fraction of a negative date is still a time of day:
  // -1.25 falls on day -1, 29 December 1899.
  const int64_t day = static_cast<int64_t>(std::trunc(date));
  // Civil date from a day count (days since 1970-01-01 = day - 25569).
  int64_t z = day - 25569 + 719468;
  // An era is 400 Gregorian years, 146097 days. Years are counted from 1 March, which puts the
  // leap day at the end of its year.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the era,
  // 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, each five months have 153 days, which lets one division find the month; 0 is
  // March and 11 February.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the March-based year before. Date 45351 gives era 5, yoe
  // 23, doy 365 and mp 11, hence day 29, month 2, year 2023 + 1: "20240229".
  if (m <= 2) ++y;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d));
  return text;
}

void FillTableWordList(TExpressList& words, bool ignore_case, char list_separator,
                       int text_code_page) {
  words.ReleaseAll();
  // Set before the first insertion, or InsertSorted would refuse the second "+" and the other
  // words that share a name.
  words.AllowDuplicates = true;
  auto add = [&](TExprWord* word) { words.InsertSorted(word); };
  add(new TLeftBracket());
  add(new TRightBracket());
  add(new TComma(std::string(1, list_separator)));

  // Registered without an evaluator, so the building of steps has to treat text concatenation
  // apart from the numeric sums.
  add(TFunction::Operator("+", 40, nullptr, ekString, "SS"));
  add(TFunction::Operator("+", 40, &Sum<double, double>, ekFloat, "FF"));
  add(TFunction::Operator("+", 40, &Sum<double, int32_t>, ekFloat, "FI"));
  add(TFunction::Operator("+", 40, &Sum<int32_t, double>, ekFloat, "IF"));
  add(TFunction::Operator("+", 40, &Sum<int32_t, int32_t>, ekInteger, "II"));
  add(TFunction::Operator("+", 40, &Sum<double, int64_t>, ekFloat, "FL"));
  add(TFunction::Operator("+", 40, &Sum<int32_t, int64_t>, ekLargeInt, "IL"));
  add(TFunction::Operator("+", 40, &Sum<int64_t, double>, ekFloat, "LF"));
  add(TFunction::Operator("+", 40, &Sum<int64_t, int64_t>, ekLargeInt, "LL"));
  add(TFunction::Operator("+", 40, &Sum<int64_t, int32_t>, ekLargeInt, "LI"));

  const NumericPair groups[] = {
      ignore_case ? TextPair<true>() : TextPair<false>(),
      Pair<double, double>("FF"),
      Pair<double, int32_t>("FI"),
      Pair<int32_t, int32_t>("II"),
      Pair<int32_t, double>("IF"),
      Pair<int64_t, int64_t>("LL"),
      Pair<int64_t, double>("LF"),
      Pair<int64_t, int32_t>("LI"),
      Pair<double, int64_t>("FL"),
      Pair<int32_t, int64_t>("IL"),
  };
  // Ten signatures with five operators each give 50 comparison words.
  for (const NumericPair& g : groups) {
    const std::pair<const char*, TExprFunc> operators[] = {
        {"=", g.eq}, {"<", g.lt}, {">", g.gt}, {"<=", g.le}, {">=", g.ge}};
    for (const auto& [name, evaluator] : operators) {
      TFunction* word = TFunction::Operator(name, 80, evaluator, ekBoolean, g.signature);
      // Only CompareTexts reads the code page; numeric words carry it without effect.
      word->SetTextCodePage(text_code_page);
      add(word);
    }
  }

  add(TFunction::Operator("NOT", 85, &Not, ekBoolean, "B"));
  add(TFunction::Operator("AND", 90, &And, ekBoolean, "BB"));
  add(TFunction::Operator("OR", 100, &Or, ekBoolean, "BB"));

  add(TFunction::Function("STR", "", "FII", 1, ekString, &StrFloat));
  // Inserted later, so it stands before the float version and is what Lookup("STR") returns.
  add(TFunction::Function("STR", "", "III", 1, ekString, &StrInteger));
  add(TFunction::Function("DTOS", "", "D", 1, ekString, &Dtos));
  // Substr reads all three arguments without asking HasArg, so none may be missing.
  add(TFunction::Function("SUBSTR", "", "SII", 3, ekString, &Substr));
  add(TFunction::Function("UPPERCASE", "", "S", 1, ekString, &ChangeCase<true>));
  add(TFunction::Function("LOWERCASE", "", "S", 1, ekString, &ChangeCase<false>));
  add(TFunction::Function("UPPER", "", "S", 1, ekString, &ChangeCase<true>));
  add(TFunction::Function("LOWER", "", "S", 1, ekString, &ChangeCase<false>));
}

const TSharedWords& SharedTableWords(bool ignore_case, char list_separator, int text_code_page) {
  static std::mutex mutex;
  // Made once and kept until the process ends (parsers of static objects may outlive any
  // other holder).
  static auto* made = new std::map<std::tuple<bool, char, int>, TSharedWords*>();
  // Held during the filling as well, so two threads asking for the same words cannot both build
  // them.
  const std::lock_guard<std::mutex> hold(mutex);
  // The key has to cover everything built into the words: case handling, separator and code page.
  // The entry stays null until the set is complete, so a call after a failed build tries again.
  TSharedWords*& words = (*made)[{ignore_case, list_separator, text_code_page}];
  if (words == nullptr) {
    TExpressList list;
    FillTableWordList(list, ignore_case, list_separator, text_code_page);
    auto* shared = new TSharedWords();
    // Copied before the list is emptied; DeleteAt then removes the words without freeing them,
    // which the list's destructor would otherwise do.
    shared->sorted = list.Items();
    shared->allow_duplicates = list.AllowDuplicates;
    while (list.Count() > 0) list.DeleteAt(list.Count() - 1);  // the shared words now
    shared->by_address = shared->sorted;
    // Must use the same order as the binary search in TSharedWords::Holds.
    std::sort(shared->by_address.begin(), shared->by_address.end(), std::less<const TExprWord*>());
    words = shared;
  }
  return *words;
}

}  // namespace dbf
