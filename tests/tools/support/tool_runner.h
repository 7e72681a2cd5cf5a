// Runs dbftool as the separate program it is, in a temporary folder, capturing both outputs.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace testing_support {

class ToolRunner {
 public:
  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Runs dbftool with `args` (and `program` instead of dbftool when given); answers the exit
  // status.
  int Tool(const std::vector<std::string>& args) { return Run(DBFTOOL_PATH, args); }
  int Run(const std::string& program, const std::vector<std::string>& args) {
    // Appended: "cd " + Quote(...) makes GCC 12 at -O3 warn of an overlap that cannot be.
    std::string command = "cd ";
    command.append(Quote(dir_.path())).append(" && ").append(Quote(program));
    for (const std::string& arg : args) command.append(" ").append(Quote(arg));
    command.append(" >").append(Quote(File(".out"))).append(" 2>").append(Quote(File(".err")));
    const int status = std::system(command.c_str());
    out_ = Read(File(".out"));
    err_ = Read(File(".err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Quote(const std::string& text) {
    std::string quoted(1, '\'');
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted.append(1, '\'');
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  TempDir dir_;
  std::string out_;
  std::string err_;
};

}  // namespace testing_support
