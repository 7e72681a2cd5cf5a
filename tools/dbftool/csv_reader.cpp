// CSV records (RFC 4180): one separator character, CRLF or LF line ends, quoted fields.
#include "tools/dbftool/csv_reader.h"

#include <stdexcept>

namespace dbftool {

bool CsvReader::Next(std::vector<std::string>& fields) {
  fields.clear();
  if (at_ >= text_.size()) return false;
  record_line_ = line_;
  std::string field;
  bool quoted = false;
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (quoted) {
      if (c == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          field += '"';
          at_ += 2;
          continue;
        }
        quoted = false;
        ++at_;
        continue;
      }
      if (c == '\n') ++line_;
      field += c;
      ++at_;
      continue;
    }
    if (c == '"' && field.empty()) {
      quoted = true;
      ++at_;
    } else if (c == separator_) {
      fields.push_back(field);
      field.clear();
      ++at_;
    } else if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
      at_ += 2;
      ++line_;
      fields.push_back(field);
      return true;
    } else if (c == '\n') {
      ++at_;
      ++line_;
      fields.push_back(field);
      return true;
    } else {
      field += c;
      ++at_;
    }
  }
  if (quoted) throw std::runtime_error("unterminated quoted field");
  fields.push_back(field);
  return true;
}

char DetectSeparator(const std::string& text) {
  int commas = 0;
  int semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      break;
    } else if (!quoted && c == ',') {
      ++commas;
    } else if (!quoted && c == ';') {
      ++semicolons;
    }
  }
  return semicolons > commas ? ';' : ',';
}

}  // namespace dbftool
