// The commands of dbftool: each command file registers itself with one static Registrar.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dbftool/arguments.h"

namespace dbftool {

// A wrong call (unknown option, missing argument): printed with the usage, exit status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command name, for the usage text
  // Runs the command on its arguments taken apart; returns the exit status. Errors are
  // thrown: UsageError exits 2, every other exception exits 1 with its text on stderr.
  int (*run)(const Arguments& args);
  std::vector<OptionSpec> options;  // the command's own options
  int free_slot = -1;               // the plain argument taken as it stands (see ParseArguments)
};

// The registered commands, in the order of their names.
std::vector<Command> Commands();
// The command named `name`, or nullptr.
const Command* FindCommand(const std::string& name);

struct Registrar {
  explicit Registrar(const Command& command);
};

}  // namespace dbftool
