// CSV records (RFC 4180): one separator character, CRLF or LF line ends, quoted fields.
#include "tools/dbftool/csv_reader.h"

#include <stdexcept>

#include "platform/code_page.h"

namespace dbftool {

namespace {

// Splits CSV text into records while reading its stream in blocks. The constructor buffers at
// least the first line, so that DetectSeparator and IsUtf8 can be applied to Buffered() before
// Start fixes the separator and code page. Next then takes characters through Have, which calls
// ReadBlock when the buffer runs short. They share at_, the reading position in buffer_.
constexpr size_t kBlockSize = 1 << 16;

}  // namespace

CsvReader::CsvReader(std::istream& in) : in_(in) {
  ReadBlock();
  while (!end_ && buffer_.find('\n') == std::string::npos) ReadBlock();
  if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom_ = true;
    at_ = 3;
  }
}

void CsvReader::Start(char separator, int code_page) {
  separator_ = separator;
  code_page_ = code_page;
  if (code_page_ != 0) {
    // Text buffered before the code page was known is converted here, later blocks in ReadBlock; a
    // second call would convert it twice.
    buffer_ = platform::CodePageToUtf8(std::string_view(buffer_).substr(at_), code_page_);
    dropped_ += at_;
    at_ = 0;
  }
}

void CsvReader::ReadBlock() {
  // What was taken apart goes: the buffer holds about one block.
  if (at_ > 0 && at_ >= buffer_.size() / 2) {
    // Dropping only when at least half is used up means no more bytes are moved than removed. The
    // sum behind BytesRead() stays the same.
    buffer_.erase(0, at_);
    dropped_ += at_;
    at_ = 0;
  }
  std::string block(kBlockSize, '\0');
  in_.read(block.data(), static_cast<std::streamsize>(block.size()));
  const size_t n = static_cast<size_t>(in_.gcount());
  if (in_.bad()) throw std::runtime_error("the file cannot be read");
  if (n < block.size()) end_ = true;
  block.resize(n);
  if (code_page_ != 0) {
    buffer_ += platform::CodePageToUtf8(block, code_page_);
  } else {
    buffer_ += block;
  }
}

// Next asks for two characters to look past a quote or CR that ends the buffer.
bool CsvReader::Have(size_t count) {
  while (buffer_.size() - at_ < count && !end_) ReadBlock();
  return buffer_.size() - at_ >= count;
}

bool CsvReader::Next(std::vector<std::string>& fields) {
  fields.clear();
  // A final line end therefore yields no extra record, while an empty line yields one empty field.
  if (!Have(1)) return false;
  record_line_ = line_;
  std::string field;
  bool quoted = false;
  while (Have(1)) {
    const char c = buffer_[at_];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one: "a""b" gives a"b.
        if (Have(2) && buffer_[at_ + 1] == '"') {
          field += '"';
          at_ += 2;
          continue;
        }
        quoted = false;
        ++at_;
        continue;
      }
      // Line breaks inside quotes count too, so the next record's line number stays right.
      if (c == '\n') ++line_;
      field += c;
      ++at_;
      continue;
    }
    // A quote opens quoting only at the start of a field; in 5" it is kept as text.
    if (c == '"' && field.empty()) {
      quoted = true;
      ++at_;
    } else if (c == separator_) {
      fields.push_back(field);
      field.clear();
      ++at_;
    } else if (c == '\r' && Have(2) && buffer_[at_ + 1] == '\n') {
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
  // Reached when the text ends without a line end; the last record still counts.
  if (quoted) throw std::runtime_error("unterminated quoted field");
  fields.push_back(field);
  return true;
}

// A doubled quote flips the state twice and so changes nothing. NOM;"a,b";X counts two semicolons
// and no comma; a tie gives the comma.
char DetectSeparator(std::string_view text) {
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

bool IsUtf8(std::string_view text, bool may_continue) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) {
      // Cut at the end: complete when more follows and what there is can begin a character.
      for (size_t k = i + 1; k < text.size(); ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return false;
      }
      return may_continue;
    }
    // Keeps the lead byte's payload bits: for length 2 the mask is 0x1F, so C3 A9 gives 0xE9.
    unsigned value = c & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values beyond
    // Unicode.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace dbftool
