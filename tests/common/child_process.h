// A second process for tests: started with a pipe on its standard input and output.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile  // the Win32 macro would rename platform::DeleteFile
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

#ifdef _WIN32
// Windows: the same with CreateProcess and anonymous pipes; Kill ends the child at once
// whatever the signal.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &sa, 0)) return;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    std::string line = Quoted(program);
    for (const auto& a : args) line += " " + Quoted(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    const BOOL started =
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (!started) {
      CloseHandle(inWrite);
      CloseHandle(outRead);
      return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    toChild_ = inWrite;
    fromChild_ = outRead;
  }
  ~ChildProcess() { Finish(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::string ReadLine() {
    std::string line;
    if (fromChild_ == nullptr) return line;
    char c;
    DWORD n = 0;
    while (ReadFile(fromChild_, &c, 1, &n, nullptr) && n == 1) {
      if (c == '\n') break;
      if (c != '\r') line.push_back(c);
    }
    return line;
  }

  // Ends the child at once and waits until it has. Under wine a terminated program counts as
  // ended a moment before its threads stop (wine signals them after marking the program
  // ended), so the wait is followed by a short pause in which they do.
  void Kill(int = 9) {
    if (process_ == nullptr) return;
    TerminateProcess(process_, 137);
    WaitForSingleObject(process_, INFINITE);
    Sleep(200);
  }

  void WriteLine(const std::string& line) {
    if (toChild_ == nullptr) return;
    const std::string s = line + "\n";
    DWORD n = 0;
    WriteFile(toChild_, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  }

  int Finish() {
    if (toChild_ != nullptr) {
      CloseHandle(toChild_);
      toChild_ = nullptr;
    }
    DWORD status = static_cast<DWORD>(-1);
    if (process_ != nullptr) {
      WaitForSingleObject(process_, INFINITE);
      GetExitCodeProcess(process_, &status);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (fromChild_ != nullptr) {
      CloseHandle(fromChild_);
      fromChild_ = nullptr;
    }
    return static_cast<int>(status);
  }

 private:
  static std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  HANDLE process_ = nullptr;
  HANDLE toChild_ = nullptr;
  HANDLE fromChild_ = nullptr;
};
#else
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
#endif

inline std::string HelperPath(const std::string& name) {
  return std::string(TEST_HELPER_DIR) + "/" + name;
}

}  // namespace testing_support
