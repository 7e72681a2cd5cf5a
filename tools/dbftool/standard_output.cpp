// Checked writes to dbftool's standard output.
#include "tools/dbftool/standard_output.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace dbftool {
namespace {

[[noreturn]] void Fail(int error) {
  bool closed_pipe = error == EPIPE;
#ifdef _WIN32
  // The C library of Windows reports a pipe whose reader is gone as EINVAL.
  const DWORD system_error = GetLastError();
  if (system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE) {
    closed_pipe = true;
    error = EPIPE;
  }
#endif
  std::clearerr(stdout);
  throw StandardOutputError(std::string("write error on standard output: ") + std::strerror(error),
                            closed_pipe);
}

void Check(bool failed) {
  if (failed) Fail(errno != 0 ? errno : EIO);
}

}  // namespace

void PrintOut(const char* format, ...) {
  errno = 0;
  va_list args;
  va_start(args, format);
  const int written = std::vprintf(format, args);
  va_end(args);
  Check(written < 0);
}

void WriteOut(std::string_view text) {
  errno = 0;
  Check(std::fwrite(text.data(), 1, text.size(), stdout) != text.size());
}

void FlushOut() {
  errno = 0;
  Check(std::fflush(stdout) != 0);
}

}  // namespace dbftool
