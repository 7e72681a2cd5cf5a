// The commands of dbftool: each command file registers itself with one static Registrar.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace dbftool {

// A wrong call (unknown option, missing argument): printed with the usage, exit status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command name, for the usage text
  // Runs the command on the arguments after its name; returns the exit status. Errors are
  // thrown: UsageError exits 2, every other exception exits 1 with its text on stderr.
  int (*run)(const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

struct Registrar {
  explicit Registrar(const Command& command);
};

}  // namespace dbftool
