// dbftool: the engine seen from outside. Dispatches to the registered commands.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/dbftool/command.h"
#include "tools/dbftool/command_help.h"

#ifndef TALVOREN_VERSION
#define TALVOREN_VERSION "unknown"
#endif

namespace dbftool {

static std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

const std::vector<Command>& Commands() { return Registry(); }

Registrar::Registrar(const Command& command) { Registry().push_back(command); }

static const Command* FindCommand(const std::string& name) {
  for (const auto& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace dbftool

#ifdef _WIN32
// The arguments in UTF-8, as the other systems pass them (Windows hands main() the ANSI code
// page's bytes, which lose every character that page lacks).
static std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}
#endif

static void PrintUsage(FILE* out) {
  std::vector<dbftool::Command> commands = dbftool::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::string(a.name) < b.name; });
  std::fprintf(out, "usage: dbftool COMMAND ARGUMENTS...\n");
  for (const auto& command : commands) {
    std::fprintf(out, "  dbftool %s %s\n", command.name, command.usage);
  }
  std::fprintf(out,
               "\"dbftool help COMMAND\" or \"dbftool COMMAND --help\" shows one command;\n"
               "\"dbftool --version\" the version.\n");
}

// The usage of one command alone, what it does and an example.
static void PrintCommandHelp(const dbftool::Command& command) {
  std::printf("usage: dbftool %s %s\n", command.name, command.usage);
  if (const dbftool::CommandHelp* help = dbftool::FindCommandHelp(command.name)) {
    std::printf("\n%s\n\nexample:\n  %s\n", help->text, help->example);
  }
}

static bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in "\n" as on the other systems, so that outputs compare byte for byte.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> utf8 = Utf8Arguments();
  std::vector<char*> utf8Pointers;
  for (std::string& arg : utf8) utf8Pointers.push_back(arg.data());
  if (static_cast<int>(utf8Pointers.size()) == argc) argv = utf8Pointers.data();
#endif
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    std::printf("dbftool (Talvoren) %s\n", TALVOREN_VERSION);
    return 0;
  }
  if (IsHelpOption(name) || name == "help") {
    if (argc == 2) {
      PrintUsage(stdout);
      return 0;
    }
    const dbftool::Command* command = argc == 3 ? dbftool::FindCommand(argv[2]) : nullptr;
    if (command == nullptr) {
      std::fprintf(stderr, "dbftool help: unknown command \"%s\"\n", argv[2]);
      PrintUsage(stderr);
      return 2;
    }
    PrintCommandHelp(*command);
    return 0;
  }
  const dbftool::Command* command = dbftool::FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "dbftool: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  if (std::any_of(args.begin(), args.end(), IsHelpOption)) {
    PrintCommandHelp(*command);
    return 0;
  }
  try {
    return command->run(args);
  } catch (const dbftool::UsageError& e) {
    std::fprintf(stderr, "dbftool %s: %s\nusage: dbftool %s %s\n", command->name, e.what(),
                 command->name, command->usage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
