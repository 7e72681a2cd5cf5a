// dbftool: the engine seen from outside. Dispatches to the registered commands.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/dbftool/command.h"

namespace dbftool {

static std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

const std::vector<Command>& Commands() { return Registry(); }

Registrar::Registrar(const Command& command) { Registry().push_back(command); }

}  // namespace dbftool

static void PrintUsage(FILE* out) {
  std::vector<dbftool::Command> commands = dbftool::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::string(a.name) < b.name; });
  std::fprintf(out, "usage: dbftool COMMAND ARGUMENTS...\n");
  for (const auto& command : commands) {
    std::fprintf(out, "  dbftool %s %s\n", command.name, command.usage);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const auto& command : dbftool::Commands()) {
    if (name != command.name) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
      return command.run(args);
    } catch (const dbftool::UsageError& e) {
      std::fprintf(stderr, "dbftool %s: %s\nusage: dbftool %s %s\n", command.name, e.what(),
                   command.name, command.usage);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "dbftool: unknown command \"%s\"\n", name.c_str());
  PrintUsage(stderr);
  return 2;
}
