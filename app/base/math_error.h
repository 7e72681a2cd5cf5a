// The floating-point fault of the application's own arithmetic, named at start-up failures.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

// A floating-point fault of the computation (division by zero, zero divided by zero).
class EMathError : public std::runtime_error {
 public:
  explicit EMathError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace app
