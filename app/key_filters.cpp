// The key filters of the exam sheet and the person filter text.
#include "app/key_filters.h"

namespace app {

// Screens typed keys, where returning 0 drops the key, and builds the filter text that selects one
// person. With ',' as separator, a second comma typed into "72,5" is dropped.
char32_t FilterNumberKey(char32_t key, const std::u32string& field_text, char32_t separator) {
  const bool accepted = key == kBackspace || key == U'.' || (key >= U'0' && key <= U'9') ||
                        key == separator;
  if (!accepted) return 0;
  if (key == separator && field_text.find(separator) != std::u32string::npos) return 0;
  return key;
}

char32_t FilterFirstNameKey(char32_t key, int caret_position) {
  // Only unaccented a to z change: 'e' at caret 0 becomes 'E', while 'é' passes as typed.
  if (caret_position == 0 && key >= U'a' && key <= U'z') return key - U'a' + U'A';
  return key;
}

namespace {

// Doubles each inner quote so that it cannot end the literal: D'Arc becomes 'D''Arc'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

std::string BuildPersonFilter(const std::string& nom, const std::string& prenom) {
  return "NOM =" + Quoted(nom) + " AND PRENOM =" + Quoted(prenom);
}

}  // namespace app
