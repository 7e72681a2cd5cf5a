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

#include "platform/locale_settings.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/command_help.h"
#include "tools/dbftool/progress.h"
#include "tools/dbftool/standard_output.h"

#ifndef TALVOREN_VERSION
#define TALVOREN_VERSION "unknown"
#endif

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

// The usage of every command, on standard output (checked) or standard error.
static void PrintUsage(FILE* out) {
  std::string text = "usage: dbftool COMMAND ARGUMENTS...\n";
  for (const auto& command : dbftool::Commands()) {
    text.append("  dbftool ").append(command.name).append(" ").append(command.usage).append("\n");
  }
  text +=
      "\"dbftool help COMMAND\" or \"dbftool COMMAND --help\" shows one command;\n"
      "\"dbftool --version\" the version.\n";
  if (out == stdout) {
    dbftool::WriteOut(text);
  } else {
    std::fputs(text.c_str(), out);
  }
}

// The usage of one command alone, what it does and an example.
static void PrintCommandHelp(const dbftool::Command& command) {
  dbftool::PrintOut("usage: dbftool %s %s\n", command.name, command.usage);
  if (const dbftool::CommandHelp* help = dbftool::FindCommandHelp(command.name)) {
    dbftool::PrintOut("\n%s\n\nexample:\n  %s\n", help->text, help->example);
  }
}

// "unknown command" with the nearest command's name when the word is close to one.
static int UnknownCommand(const char* context, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& command : dbftool::Commands()) names.push_back(command.name);
  const std::string nearest = dbftool::NearestWord(name, names);
  std::fprintf(stderr, "%s: unknown command \"%s\"%s\n", context, name.c_str(),
               nearest.empty() ? "" : (" (did you mean " + nearest + "?)").c_str());
  PrintUsage(stderr);
  return 2;
}

static bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// The command line's command, run; the exit status.
static int Run(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    dbftool::PrintOut("dbftool (Talvoren) %s\n", TALVOREN_VERSION);
    return 0;
  }
  if (IsHelpOption(name) || name == "help") {
    if (argc == 2) {
      PrintUsage(stdout);
      return 0;
    }
    const dbftool::Command* command = argc == 3 ? dbftool::FindCommand(argv[2]) : nullptr;
    if (command == nullptr) return UnknownCommand("dbftool help", argv[2]);
    PrintCommandHelp(*command);
    return 0;
  }
  const dbftool::Command* command = dbftool::FindCommand(name);
  if (command == nullptr) return UnknownCommand("dbftool", name);
  try {
    const dbftool::Arguments args = dbftool::ParseArguments(
        std::vector<std::string>(argv + 2, argv + argc), command->options, command->free_slot);
    if (args.help) {
      PrintCommandHelp(*command);
      return 0;
    }
    dbftool::Progress::SetQuiet(args.quiet);
    return command->run(args);
  } catch (const dbftool::StandardOutputError&) {
    throw;
  } catch (const dbftool::UsageError& e) {
    std::fprintf(stderr, "dbftool %s: %s\nusage: dbftool %s %s\n", command->name, e.what(),
                 command->name, command->usage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in "\n" as on the other systems, so that outputs compare byte for byte.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);  // import - reads the bytes as they are
  std::vector<std::string> utf8 = Utf8Arguments();
  std::vector<char*> utf8Pointers;
  for (std::string& arg : utf8) utf8Pointers.push_back(arg.data());
  if (static_cast<int>(utf8Pointers.size()) == argc) argv = utf8Pointers.data();
#endif
  // The forms dbftool reads and writes (decimal comma, dd/mm/yyyy) are the same on every
  // machine, whatever its regional settings: a file written on one reads on another.
  platform::SetCurrentLocaleSettings(platform::LocaleSettings::French());
  try {
    const int status = Run(argc, argv);
    dbftool::FlushOut();
    return status;
  } catch (const dbftool::StandardOutputError& e) {
    if (!e.ClosedPipe()) std::fprintf(stderr, "dbftool: %s\n", e.what());
    return 1;
  }
}
