// The operators and functions of the table expression language and their evaluators.
//
//   +                strings (concatenation), integers, large integers, floats (sums)
//   = < > <= >=      strings (by the user locale's collation), numbers
//   NOT AND OR       booleans
//   STR DTOS SUBSTR UPPER LOWER UPPERCASE LOWERCASE
//
// There is no subtraction, multiplication, division, unary minus, date arithmetic or date
// comparison: a date takes part only through DTOS.
#pragma once

#include <string>

#include "dbf/expr/expr_collections.h"

namespace dbf {

// Empties `words`, allows duplicates and registers the brackets, the comma (named by
// list_separator) and every operator and function, in registration order. String
// comparisons ignore case when ignore_case is set and compare texts of `text_code_page` (0: the
// system's ANSI code page).
void FillTableWordList(TExpressList& words, bool ignore_case, char list_separator,
                       int text_code_page = 0);
// The same words, made once per process for each case rule, list separator and text code page
// and never changed: every table parser shares them (ShareWords) instead of making its own.
const TSharedWords& SharedTableWords(bool ignore_case, char list_separator, int text_code_page = 0);

// The text STR writes for a float (value, width, decimals) and an integer; width and
// decimals below 0 mean "not given".
std::string FormatStrFloat(double value, int width, int decimals);
std::string FormatStrInteger(int32_t value, int width, int decimals);
// The eight digits yyyymmdd of a date held as days since 30 December 1899.
std::string FormatDtos(double date);

}  // namespace dbf
