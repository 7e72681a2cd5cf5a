// The apostrophe that keeps a spreadsheet from reading a text as a formula or a value.
#include "tools/dbftool/spreadsheet_text.h"

#include <cctype>
#include <string_view>

namespace dbftool {
namespace {

// What the sheet reads as a number, date, time or percentage: digits with separators.
bool LooksLikeValue(const std::string& text) {
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(" .,/:%eE").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit &&
         (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' || text[0] == ',');
}

bool IsLogicalWord(const std::string& text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "VRAI" || upper == "FAUX" || upper == "TRUE" || upper == "FALSE";
}

bool NeedsGuard(const std::string& text);

// An apostrophe that UnguardedCellText takes off.
bool IsGuarded(const std::string& text) {
  return text.size() > 1 && text[0] == '\'' && NeedsGuard(text.substr(1));
}

bool NeedsGuard(const std::string& text) {
  if (text.empty()) return false;
  // The characters that begin a formula (OWASP's list for CSV files).
  if (std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) return true;
  return LooksLikeValue(text) || IsLogicalWord(text) || IsGuarded(text);
}

}  // namespace

std::string GuardedCellText(const std::string& text) {
  return NeedsGuard(text) ? "'" + text : text;
}

std::string UnguardedCellText(const std::string& text) {
  return IsGuarded(text) ? text.substr(1) : text;
}

}  // namespace dbftool
