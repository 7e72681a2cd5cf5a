// Locale-aware comparison of expression texts (the system's ANSI code page).
#pragma once

#include <string_view>

namespace dbf {

// Compares two texts in the ANSI code page by the linguistic order of the user's default
// locale, ignoring case when asked: negative, zero or positive.
int CompareLocaleText(std::string_view a, std::string_view b, bool ignore_case);

}  // namespace dbf
