// A text file written through one buffered stream, whose every failure is an error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dbftool {

class TextFileWriter {
 public:
  // Writes the existing file `path` (UTF-8) from its start, or standard output for "-".
  explicit TextFileWriter(std::string path);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void Write(std::string_view text);
  // Flushes and closes; throws when any write failed.
  void Close();

 private:
  [[noreturn]] void Fail();
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace dbftool
