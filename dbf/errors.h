// The engine's error type: one formatted message in the engine's words.
#pragma once

#include <stdexcept>
#include <string>

namespace dbf {

// Raised by the table storage, the index and the table expressions for data conditions
// (damaged files, bad values, locks that cannot be had, key violations).
class EDbfError : public std::runtime_error {
 public:
  explicit EDbfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dbf
