// A reader of CSV text (RFC 4180): records of fields, quoted fields with "" inside.
#pragma once

#include <string>
#include <vector>

namespace dbftool {

class CsvReader {
 public:
  explicit CsvReader(std::string text) : text_(std::move(text)) {}
  // The next record; false at the end. LineNumber() is then the line the record began on.
  // A quote left open raises std::runtime_error.
  bool Next(std::vector<std::string>& fields);
  int LineNumber() const { return record_line_; }

 private:
  std::string text_;
  size_t at_ = 0;
  int line_ = 1;
  int record_line_ = 0;
};

}  // namespace dbftool
