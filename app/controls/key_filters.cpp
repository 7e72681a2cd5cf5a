// The key filters of the exam sheet and the person filter text.
#include "app/controls/key_filters.h"

#include <algorithm>

namespace app {

char32_t FilterNumberKey(char32_t key, const std::u32string& field_text, char32_t separator) {
  const bool accepted =
      key == kBackspace || key == U'.' || (key >= U'0' && key <= U'9') || key == separator;
  if (!accepted) return 0;
  if (key == separator && field_text.find(separator) != std::u32string::npos) return 0;
  return key;
}

char32_t FilterFirstNameKey(char32_t key, int caret_position) {
  if (caret_position == 0 && key >= U'a' && key <= U'z') return key - U'a' + U'A';
  return key;
}

namespace {

// A text constant of the expression language that compiles whatever the text holds: the
// language has no escape inside quotes, so the runs without a double quote go between double
// quotes and every double quote on its own between single quotes, joined by "+". An empty
// text becomes one blank, which is what an empty character field compares equal to.
std::string TextConstant(const std::string& text) {
  if (text.empty()) return "\" \"";
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    if (!out.empty()) out += " + ";
    if (text[start] == '"') {
      out += "'\"'";
      ++start;
      continue;
    }
    const size_t end = std::min(text.find('"', start), text.size());
    out += '"' + text.substr(start, end - start) + '"';
    start = end;
  }
  return out;
}

}  // namespace

std::string BuildPersonFilter(const std::string& nom, const std::string& prenom) {
  return "NOM =" + TextConstant(nom) + " AND PRENOM =" + TextConstant(prenom);
}

}  // namespace app
