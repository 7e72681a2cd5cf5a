// Checked writes to dbftool's standard output.
#include "tools/dbftool/standard_output.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbftool {
namespace {

[[noreturn]] void Fail(int error) {
  bool closed_pipe = error == EPIPE;
#ifdef _WIN32
  // The C library of Windows reports a pipe whose reader is gone as EINVAL; the system's own
  // code tells it apart.
  const unsigned long system_error = _doserrno != 0 ? _doserrno : GetLastError();
  if (system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE ||
      system_error == ERROR_PIPE_NOT_CONNECTED) {
    closed_pipe = true;
    error = EPIPE;
  }
#endif
  std::clearerr(stdout);
  throw StandardOutputError(std::string("write error on standard output: ") + std::strerror(error),
                            closed_pipe);
}

// The C library of Windows reports a buffer that could not go out only in the stream's error
// flag, not in what printf answers: both are looked at after every write.
void Check(bool failed) {
  if (failed || std::ferror(stdout)) Fail(errno != 0 ? errno : EIO);
}

// Clears the error codes of the last write, so that a failure reports its own.
void ClearErrors() {
  errno = 0;
#ifdef _WIN32
  _doserrno = 0;
#endif
}

}  // namespace

void PrintOut(const char* format, ...) {
  ClearErrors();
  va_list args;
  va_start(args, format);
  const int written = std::vprintf(format, args);
  va_end(args);
  Check(written < 0);
}

void WriteOut(std::string_view text) {
  ClearErrors();
  Check(std::fwrite(text.data(), 1, text.size(), stdout) != text.size());
}

void FlushOut() {
  ClearErrors();
  Check(std::fflush(stdout) != 0);
}

}  // namespace dbftool
