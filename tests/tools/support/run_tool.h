// Runs dbftool once in a shell and gives back its exit status and both outputs, for the tests
// that compare the tool's exact words.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace testing_support {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs dbftool with `args` (each quoted for the shell), capturing both outputs.
inline RunResult RunTool(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "'" + std::string(DBFTOOL_PATH) + "'";
  for (const auto& a : args) command += " '" + a + "'";
  const std::string errFile = dir.File("stderr.txt");
  command += " 2>'" + errFile + "'";
  RunResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> err = ReadAll(errFile);
  r.err.assign(err.begin(), err.end());
  return r;
}

}  // namespace testing_support
