// Buffered text output for the export formats.
#include "tools/dbftool/text_file_writer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dbftool {

TextFileWriter::TextFileWriter(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) Fail();
}

TextFileWriter::~TextFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TextFileWriter::Fail() {
  throw std::runtime_error("Cannot write \"" + path_ + "\": " + std::strerror(errno) + ".");
}

void TextFileWriter::Write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail();
}

void TextFileWriter::Close() {
  FILE* file = file_;
  file_ = nullptr;
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) Fail();
}

}  // namespace dbftool
