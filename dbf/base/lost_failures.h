// Failures that nothing can report: caught where an error may not leave (a destructor closing
// a file). Nothing is logged; the process keeps their number and the text of the last one, so
// that a test or a diagnostic can ask.
#pragma once

#include <string>

namespace dbf {

// Inside a catch block: notes the exception being handled, saying where it was caught.
void NoteLostFailure(const char* where) noexcept;

struct TLostFailures {
  int count = 0;
  std::string last;  // "<where>: <text>"
};
TLostFailures LostFailures();

}  // namespace dbf
