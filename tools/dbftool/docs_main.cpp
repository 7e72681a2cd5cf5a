// dbftool_docs: writes dbftool's manual page and its bash completion from the commands' own
// usage, help and options, at build time, so that neither can drift from `dbftool help`.
//
//   dbftool_docs man VERSION dbftool.1
//   dbftool_docs bash dbftool
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dbftool/arguments.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/command_help.h"

namespace {

using dbftool::Command;
using dbftool::OptionSpec;

// `text` for roff: backslashes and dashes escaped, no line that begins with a control
// character.
std::string Roff(const std::string& text) {
  // `line_start` holds for the first character and after each newline of the input, so every line
  // of a longer text is guarded. "a\n.b-c" becomes "a\n\&.b\-c": \& prints nothing but keeps the
  // dot from being read as a request.
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// The line after .TP is the tag, here the option in bold with its value in italics; the help is
// the indented body. A null `value` marks a switch. The texts are printf arguments, so a percent
// sign in them prints as it stands.
void OptionItem(const OptionSpec& option) {
  std::printf(".TP\n.B %s", Roff(option.name).c_str());
  if (option.value != nullptr) std::printf(" \\fI%s\\fR", Roff(option.value).c_str());
  std::printf("\n%s\n", Roff(option.help).c_str());
}

// Writes to stdout, which main has already pointed at the file. The fixed passages are roff
// written by hand; whatever comes from the caller or the command tables goes through Roff first.
void ManPage(const std::string& version) {
  std::printf(".TH DBFTOOL 1 \"December 2026\" \"Talvoren %s\" \"User Commands\"\n",
              Roff(version).c_str());
  // This literal is the printf format itself: a percent sign added to it must be doubled, and
  // dashes and backslashes escaped by hand.
  std::printf(
      ".SH NAME\n"
      "dbftool \\- the Talvoren dBase engine on the command line\n"
      ".SH SYNOPSIS\n"
      ".B dbftool\n.I COMMAND\n.RI [ ARGUMENTS ...]\n.br\n"
      ".B dbftool help\n.RI [ COMMAND ]\n.br\n"
      ".B dbftool\n.I COMMAND\n.B \\-\\-help\n.br\n"
      ".B dbftool \\-\\-version\n"
      ".SH DESCRIPTION\n"
      ".B dbftool\n"
      "reads and writes dBase tables, their memo files and their production indexes through the\n"
      "same engine as the Talvoren application, so that index keys, memos, record locks and code\n"
      "pages all take part. Data goes to standard output; errors go to standard error as one\n"
      "line.\n"
      ".PP\n"
      "The long commands show a progress bar with the rate and the time left on standard error\n"
      "when it is a terminal, and end with a one-line summary there, such as \"200000 rows\n"
      "imported in 12 s\".\n"
      ".PP\n"
      "Options may stand anywhere after the command, as\n"
      ".BI \\-\\-option \" VALUE\"\n"
      "or\n"
      ".BR \\-\\-option=\\fIVALUE\\fR .\n"
      ".B \\-\\-\n"
      "ends the options: every argument after it is a plain argument, even one that begins\n"
      "with a dash. A negative number is a plain argument, and so is a seek VALUE or an\n"
      "EXPRESSION that begins with a dash. A file name\n"
      ".B \\-\n"
      "stands for standard input (import) or standard output (export \\-\\-csv and \\-\\-sql).\n");
  std::printf(".SH COMMANDS\n");
  for (const Command& command : dbftool::Commands()) {
    std::printf(".SS %s\n.B dbftool %s\n%s\n.PP\n", Roff(command.name).c_str(),
                Roff(command.name).c_str(), Roff(command.usage).c_str());
    if (const dbftool::CommandHelp* help = dbftool::FindCommandHelp(command.name)) {
      std::printf("%s\n", Roff(help->text).c_str());
    }
    // .RE has to close each .RS, or the commands that follow would stay indented.
    if (!command.options.empty()) {
      std::printf(".RS\n");
      for (const OptionSpec& option : command.options) OptionItem(option);
      std::printf(".RE\n");
    }
  }
  std::printf(".SH OPTIONS OF EVERY COMMAND\n");
  for (const OptionSpec& option : dbftool::CommonOptions()) OptionItem(option);
  std::printf(
      ".SH EXIT STATUS\n"
      ".TP\n.B 0\nthe command did what it was asked.\n"
      ".TP\n.B 1\nan error, named on standard error (a file that cannot be read or written, a\n"
      "value refused, a write error on standard output); also\n.B seek\nwhen no key is found and\n"
      ".B check\nwhen it finds a problem.\n"
      ".TP\n.B 2\na wrong call: an unknown command or option, an argument missing; the usage\n"
      "follows on standard error.\n");
  std::printf(".SH EXAMPLES\n");
  // A second walk over the same table, so the examples stand in the order of the sections above.
  // .nf keeps their line breaks, but a leading dot would still be a request, hence Roff here too.
  for (const Command& command : dbftool::Commands()) {
    if (const dbftool::CommandHelp* help = dbftool::FindCommandHelp(command.name)) {
      std::printf(".PP\n.nf\n%s\n.fi\n", Roff(help->example).c_str());
    }
  }
  std::printf(".SH SEE ALSO\n.BR talvoren (1)\n");
}

// What the completion offers for the value of `option`.
std::string ValueCompletion(const OptionSpec& option) {
  // A std::string, so that == compares characters and not pointers. Each answer becomes the body
  // of a case branch in the script, so it must be a complete shell command.
  const std::string name = option.name;
  if (name == "--csv") return "_filedir csv";
  if (name == "--sqlite") return "_filedir '@(sqlite|sqlite3|db)'";
  if (name == "--sql") return "_filedir sql";
  if (name == "--keys") return "_filedir";
  if (name == "--delimiter") return "COMPREPLY=($(compgen -W \"',' ';' tab\" -- \"$cur\"))";
  if (name == "--level") return "COMPREPLY=($(compgen -W \"3 4\" -- \"$cur\"))";
  if (name == "--encoding") return "COMPREPLY=($(compgen -W \"utf-8 windows-1252\" -- \"$cur\"))";
  return ":";  // a name, a number or an expression: nothing to offer
}

// Walks the commands three times: their names for the first word, a branch for each option value,
// then each command's option list. In the script a value branch returns before options or file
// names are considered.
void BashCompletion() {
  std::string commands;
  // Each name ends with a space so that "%shelp" below joins on: "dump import " gives "dump import
  // help".
  for (const Command& command : dbftool::Commands()) commands += std::string(command.name) + " ";
  std::printf(
      "# Bash completion for dbftool (made by dbftool_docs from the commands' own options):\n"
      "# commands, each command's options, table files (*.dbf) and the files options name.\n"
      "\n"
      "_dbftool() {\n"
      "  local cur prev words cword\n"
      "  _init_completion || return\n"
      "\n"
      "  local commands=\"%shelp\"\n"
      "\n"
      "  if [[ $cword -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "\n"
      "  local command=${words[1]}\n"
      "  case $command:$prev in\n",
      commands.c_str());
  for (const Command& command : dbftool::Commands()) {
    for (const OptionSpec& option : command.options) {
      // The word after a switch is not its value, so it gets no branch. For `export` with a --csv
      // that takes a value, the branch is `export:--csv)` running `_filedir csv`.
      if (option.value == nullptr) continue;
      std::printf("    %s:%s)\n      %s\n      return\n      ;;\n", command.name, option.name,
                  ValueCompletion(option).c_str());
    }
  }
  std::printf(
      "  esac\n"
      "\n"
      "  local options=\"\"\n"
      "  case $command in\n"
      "    help)\n"
      "      [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
      "      return\n"
      "      ;;\n");
  std::string common;
  for (const OptionSpec& option : dbftool::CommonOptions()) {
    // rfind from position 0 can match only at the start, so this keeps names that begin with two
    // dashes. The leading space parts them from `$options`, which they follow directly.
    if (std::string(option.name).rfind("--", 0) == 0) common += std::string(" ") + option.name;
  }
  for (const Command& command : dbftool::Commands()) {
    std::string names;
    for (const OptionSpec& option : command.options) names += std::string(option.name) + " ";
    std::printf("    %s) options=\"%s\" ;;\n", command.name, names.c_str());
  }
  std::printf(
      "  esac\n"
      "\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options%s\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ $command == install-data ]]; then\n"
      "    _filedir -d\n"
      "  elif [[ $cword -eq 2 ]]; then\n"
      "    # The table first, then (for import) the CSV file.\n"
      "    _filedir dbf\n"
      "  elif [[ $command == import ]]; then\n"
      "    _filedir csv\n"
      "  fi\n"
      "} && complete -F _dbftool dbftool\n",
      common.c_str());
}

}  // namespace

// The counts are exact, 4 for man and 3 for bash, so the file is the last argument in both. Status
// 2 means a wrong call, 1 a file that could not be opened or written.
int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const bool man = what == "man" && argc == 4;
  if (!man && !(what == "bash" && argc == 3)) {
    std::fprintf(stderr, "usage: dbftool_docs man VERSION FILE | bash FILE\n");
    return 2;
  }
  if (std::freopen(argv[argc - 1], "w", stdout) == nullptr) {
    std::perror(argv[argc - 1]);
    return 1;
  }
  if (man) {
    ManPage(argv[2]);
  } else {
    BashCompletion();
  }
  // Output is buffered, so a full disk may show only at the flush; ferror tells of writes that
  // failed earlier.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
