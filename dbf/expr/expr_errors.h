// The error raised by the expression compiler.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

// Raised while an expression text is split, checked and built into steps. CompileText
// absorbs it: callers learn of a failed compile through an unknown result kind.
class EParserException : public std::runtime_error {
 public:
  explicit EParserException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dbf
