// Per-key filters of the exam sheet's fields: each gets the typed character and gives the
// character to insert, or 0 to discard it.
#pragma once

#include <string>

namespace app {

inline constexpr char32_t kBackspace = 8;

// Height and weight: backspace, ".", the digits and the locale's separator pass; the separator
// only once in the field's text; every other character (control characters included) is
// discarded.
char32_t FilterNumberKey(char32_t key, const std::u32string& field_text, char32_t separator);

// First name: a lower-case "a".."z" typed with the caret at the very start becomes upper case;
// everything else is left as typed.
char32_t FilterFirstNameKey(char32_t key, int caret_position);

// The exam list filter for one person: NOM ="name" AND PRENOM ="first name". The texts are
// written so that the filter compiles for any name (apostrophes, double quotes) and matches
// exactly that name; an empty text matches an empty field.
std::string BuildPersonFilter(const std::string& nom, const std::string& prenom);

}  // namespace app
