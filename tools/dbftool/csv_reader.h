// A reader of CSV text (RFC 4180): records of fields, quoted fields with "" inside, fields
// separated by "," or by another character (";" in French spreadsheets).
#pragma once

#include <string>
#include <vector>

namespace dbftool {

class CsvReader {
 public:
  explicit CsvReader(std::string text, char separator = ',')
      : text_(std::move(text)), separator_(separator) {}
  // The next record; false at the end. LineNumber() is then the line the record began on.
  // A quote left open raises std::runtime_error.
  bool Next(std::vector<std::string>& fields);
  int LineNumber() const { return record_line_; }
  // The text, and how far the reading is in it.
  const std::string& Text() const { return text_; }
  size_t Position() const { return at_; }
  size_t Size() const { return text_.size(); }

 private:
  std::string text_;
  char separator_;
  size_t at_ = 0;
  int line_ = 1;
  int record_line_ = 0;
};

// The separator of a CSV text: ";" when its first line holds more semicolons than commas
// outside quoted fields, else ",".
char DetectSeparator(const std::string& text);

}  // namespace dbftool
