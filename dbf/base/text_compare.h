// Locale-aware comparison of expression texts (in the code page of their table or the ANSI page).
#pragma once

#include <string_view>

namespace dbf {

// Compares two texts in `code_page` (0: the system's ANSI code page) by the linguistic order
// of the user's default locale, ignoring case when asked: negative, zero or positive.
int CompareLocaleText(std::string_view a, std::string_view b, bool ignore_case, int code_page = 0);

}  // namespace dbf
