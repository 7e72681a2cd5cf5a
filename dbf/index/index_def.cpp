// Index definitions and the ANSI text helpers they use.
#include "dbf/index/index_def.h"

namespace dbf {

// Normalises the texts of an index definition: both setters trim first and then upper-case, while
// Assign copies the texts already normalised.
std::string AnsiUpperCase(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    const auto c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') {
      ch = static_cast<char>(c - 32);
    } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
      // Accented letters lie 32 apart like the ASCII ones, so 0xE9 becomes 0xC9; 0xF7 is the
      // division sign and has no upper case.
      ch = static_cast<char>(c - 32);
    } else if (c == 0x9A || c == 0x9C || c == 0x9E) {
      ch = static_cast<char>(c - 0x10);
    } else if (c == 0xFF) {
      ch = static_cast<char>(0x9F);
    }
  }
  return out;
}

std::string TrimText(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<uint8_t>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<uint8_t>(text[end - 1]) <= ' ') --end;
  // A text of blanks alone leaves begin equal to end and gives an empty string.
  return text.substr(begin, end - begin);
}

void TDbfIndexDef::SetIndexFile(const std::string& value) {
  indexFile_ = AnsiUpperCase(TrimText(value));
}

void TDbfIndexDef::SetSortField(const std::string& value) {
  sortField_ = AnsiUpperCase(TrimText(value));
}

void TDbfIndexDef::Assign(const TDbfIndexDef& other) {
  indexFile_ = other.indexFile_;
  sortField_ = other.sortField_;
  options_ = other.options_;
}

}  // namespace dbf
