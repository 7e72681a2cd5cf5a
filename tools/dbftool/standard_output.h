// dbftool's standard output, every write checked: a full disk or a closed pipe stops the
// command instead of letting it run on and exit 0.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dbftool {

// A write to standard output failed. The message is "write error on standard output: " and
// the system's reason.
class StandardOutputError : public std::runtime_error {
 public:
  StandardOutputError(const std::string& message, bool closed_pipe)
      : std::runtime_error(message), closed_pipe_(closed_pipe) {}
  // The reader went away (`dbftool dump t.dbf | head -1`): no message is due, only the stop.
  bool ClosedPipe() const { return closed_pipe_; }

 private:
  bool closed_pipe_;
};

#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((format(printf, 1, 2)))
#endif
// Writes to standard output as printf does; throws StandardOutputError when the write fails.
void PrintOut(const char* format, ...);
void WriteOut(std::string_view text);
// Writes out what standard output still holds; throws StandardOutputError when that fails.
void FlushOut();

}  // namespace dbftool
