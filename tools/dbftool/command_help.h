// What `dbftool help COMMAND` and `dbftool COMMAND --help` print beside the usage line: one
// paragraph on the command and an example.
#pragma once

#include <string>

namespace dbftool {

struct CommandHelp {
  const char* name;
  const char* text;     // what the command does, lines of at most 80 columns
  const char* example;  // one call as a user types it
};

// The help of command `name`, or nullptr for a command without one.
const CommandHelp* FindCommandHelp(const std::string& name);

}  // namespace dbftool
