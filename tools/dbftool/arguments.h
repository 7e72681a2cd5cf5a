// dbftool's command lines: options by name (--opt VALUE or --opt=VALUE), "--" to end them, "-"
// and negative numbers as plain arguments, and the nearest known word for a mistyped one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbftool {

// One option a command takes. `value` names its value in the usage ("FILE"); nullptr for a
// flag, which takes none.
struct OptionSpec {
  const char* name;   // with its dashes: "--replace"
  const char* value;  // nullptr, or the value's name
  const char* help;   // one line on what it does, for the manual and the completion
};

// The options every command takes besides its own.
const std::vector<OptionSpec>& CommonOptions();

// A command line taken apart: the plain arguments in order and the options given.
class Arguments {
 public:
  std::vector<std::string> positional;
  bool help = false;   // --help or -h where an option stands
  bool quiet = false;  // --quiet: no progress bar and no summary line

  bool Has(std::string_view name) const;
  // How often `name` was given.
  int Count(std::string_view name) const;
  // The value given with the last `name`, or nothing when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
  // Every option given, in order, with its value ("" for a flag).
  const std::vector<std::pair<std::string, std::string>>& Given() const { return given_; }

  void Add(std::string name, std::string value) {
    given_.emplace_back(std::move(name), std::move(value));
  }

 private:
  std::vector<std::pair<std::string, std::string>> given_;
};

// Takes `args` apart by `options` (and the common options). An argument that begins with "-"
// is an option, except "-" alone (standard input or output), a negative number and every
// argument after "--". The plain argument at position `free_slot` (0 for the first; -1 for
// none) is taken as it stands even when it begins with "-" (seek's VALUE, an EXPRESSION),
// unless it is one of the command's own options. An option's value is the rest after "=" or
// the next argument, whatever it begins with. Throws UsageError for an unknown option (with
// the nearest known one), a flag given a value, or an option without its value.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<OptionSpec>& options, int free_slot = -1);

// The word of `candidates` nearest to `word` when it is near enough to be what was meant (a
// letter or two wrong, missing, extra or swapped), else "".
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace dbftool
