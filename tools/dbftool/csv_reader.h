// A reader of CSV text (RFC 4180): records of fields, quoted fields with "" inside, fields
// separated by "," or by another character (";" in French spreadsheets). The text is read
// from its stream block by block: a file of any size takes the memory of a few blocks.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace dbftool {

class CsvReader {
 public:
  // Reads the first block of `in` (and on to the end of the first line), taking off a UTF-8
  // byte order mark.
  explicit CsvReader(std::istream& in);
  // What has been read and not yet taken apart: after the constructor, the first block.
  std::string_view Buffered() const { return std::string_view(buffer_).substr(at_); }
  bool HadByteOrderMark() const { return bom_; }
  // Before the first record: the separator, and the code page the text is in (0: UTF-8;
  // other text is converted to UTF-8 block by block).
  void Start(char separator, int code_page);

  // The next record; false at the end. LineNumber() is then the line the record began on.
  // A quote left open raises std::runtime_error.
  bool Next(std::vector<std::string>& fields);
  int LineNumber() const { return record_line_; }
  // The text taken apart so far, in bytes (of UTF-8 when the text was converted): for an
  // estimate of how far the reading is.
  uint64_t BytesRead() const { return dropped_ + at_; }

 private:
  // Makes at least `count` characters available from the reading position; false at the end
  // of the stream with fewer.
  bool Have(size_t count);
  void ReadBlock();

  std::istream& in_;
  std::string buffer_;
  size_t at_ = 0;
  uint64_t dropped_ = 0;  // the text taken apart and dropped from the buffer
  bool end_ = false;
  bool bom_ = false;
  char separator_ = ',';
  int code_page_ = 0;
  int line_ = 1;
  int record_line_ = 0;
};

// The separator of a CSV text: ";" when its first line holds more semicolons than commas
// outside quoted fields, else ",".
char DetectSeparator(std::string_view text);

// True when `text` is UTF-8 throughout; with `may_continue`, a sequence cut at the very end
// counts as complete (more of the text follows).
bool IsUtf8(std::string_view text, bool may_continue = false);

}  // namespace dbftool
