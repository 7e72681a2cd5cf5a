// The engine's own run-time assertions: a failed one marks a defect of the engine.
//
// DBF_ASSERT(condition) raises EAssertionFailed, whose text begins "Echec de l'assert" and
// names the source file and the line. It is always compiled in: the index engine relies on
// it to stop before it would write a page it has got wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

// Not a data condition: callers do not catch it to carry on.
class EAssertionFailed : public std::logic_error {
 public:
  explicit EAssertionFailed(const std::string& message) : std::logic_error(message) {}
};

// Builds "Echec de l'assert (FILE, ligne LINE)" plus the failed condition.
[[noreturn]] void RaiseAssertion(const char* condition, const char* file, int line);

}  // namespace dbf

#define DBF_ASSERT(condition)                                                \
  do {                                                                       \
    if (!(condition)) ::dbf::RaiseAssertion(#condition, __FILE__, __LINE__); \
  } while (false)
