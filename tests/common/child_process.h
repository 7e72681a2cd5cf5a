// A second process for tests: started with a pipe on its standard input and output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  // Starts `program` with `args`. The child ends when Finish() closes its standard input.
  ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = fdopen(out[0], "r");
  }
  ~ChildProcess() { Finish(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child printed, without its line end ("" at its end).
  std::string ReadLine() {
    std::string line;
    if (!fromChild_) return line;
    int c;
    while ((c = std::fgetc(fromChild_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  // Sends `signal` to the child (SIGKILL: it dies at once, wherever it is).
  void Kill(int signal = SIGKILL) {
    if (pid_ > 0) kill(pid_, signal);
  }

  void WriteLine(const std::string& line) {
    if (toChild_ < 0) return;
    std::string s = line + "\n";
    if (write(toChild_, s.data(), s.size()) < 0) return;
  }

  // Closes the child's standard input and waits for it; returns its exit status.
  int Finish() {
    if (toChild_ >= 0) {
      close(toChild_);
      toChild_ = -1;
    }
    int status = -1;
    if (pid_ > 0) {
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (fromChild_) {
      std::fclose(fromChild_);
      fromChild_ = nullptr;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  FILE* fromChild_ = nullptr;
};

inline std::string HelperPath(const std::string& name) {
  return std::string(TEST_HELPER_DIR) + "/" + name;
}

}  // namespace testing_support
