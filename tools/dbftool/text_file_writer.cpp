// Buffered text output for the export formats.
#include "tools/dbftool/text_file_writer.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/dbftool/paths.h"
#include "tools/dbftool/standard_output.h"

namespace dbftool {

TextFileWriter::TextFileWriter(std::string path) : path_(std::move(path)) {
  if (path_ == "-") return;  // standard output, through its checked writes
#ifdef _WIN32
  file_ = OpenFile(path_, "wb");
#else
  // The file its OutputFile made: never a link put in its place, never a new file.
  const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) close(fd);
  }
#endif
  if (file_ == nullptr) Fail();
}

TextFileWriter::~TextFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TextFileWriter::Fail() {
  throw std::runtime_error("Cannot write \"" + path_ + "\": " + std::strerror(errno) + ".");
}

void TextFileWriter::Write(std::string_view text) {
  if (path_ == "-") return WriteOut(text);
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail();
}

// Flushes the stream and has the system write the file to its disk before it is closed, so
// that the file put in place afterwards is never one whose content was still in memory.
static bool FlushToDisk(FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

void TextFileWriter::Close() {
  if (path_ == "-") return FlushOut();
  FILE* file = file_;
  file_ = nullptr;
  const bool written = std::ferror(file) == 0 && FlushToDisk(file);
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) errno = error;  // the first failure names the reason
  if (!written || !closed) Fail();
}

}  // namespace dbftool
