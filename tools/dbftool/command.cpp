// The registry of dbftool's commands, filled by the commands' static Registrars.
#include "tools/dbftool/command.h"

#include <algorithm>

namespace dbftool {

// Keeps the commands in a function-local vector, created at the first call, so static Registrars
// in other source files can fill it before main in whatever order they are initialised. Lookups
// then read that same vector.
static std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

std::vector<Command> Commands() {
  std::vector<Command> commands = Registry();
  // One side must be a std::string: two const char* would be compared by address.
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::string(a.name) < b.name; });
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const auto& command : Registry()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

Registrar::Registrar(const Command& command) { Registry().push_back(command); }

}  // namespace dbftool
