// dbftool's checked standard output: a full device and a pipe whose reader is gone both stop
// the writer with an error instead of letting it run on.
#include "tools/dbftool/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

namespace {

// Standard output sent to file descriptor `fd` for the life of the object.
class StdoutTo {
 public:
  explicit StdoutTo(int fd) {
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
  }
  ~StdoutTo() {
    std::clearerr(stdout);
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// Writes lines until a write fails; answers the error, or nothing after `limit` lines.
struct Outcome {
  bool failed = false;
  bool closed_pipe = false;
  int lines = 0;  // the lines written before the failure
  std::string message;
};

Outcome WriteUntilFailure(int fd, int limit) {
  Outcome outcome;
  StdoutTo redirect(fd);
  try {
    for (; outcome.lines < limit; ++outcome.lines) {
      dbftool::PrintOut("%d a line of the dump\n", outcome.lines);
    }
    dbftool::WriteOut("last\n");
    dbftool::FlushOut();
  } catch (const dbftool::StandardOutputError& e) {
    outcome.failed = true;
    outcome.closed_pipe = e.ClosedPipe();
    outcome.message = e.what();
  }
  return outcome;
}

TEST(StandardOutput, PipeWhoseReaderIsGoneStopsTheWriter) {
#ifdef _WIN32
  int fds[2];
  ASSERT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The writer would otherwise die of SIGPIPE; dbftool keeps it, this test must see the error.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  close(fds[0]);
  const Outcome outcome = WriteUntilFailure(fds[1], 100000);
  EXPECT_TRUE(outcome.failed);
  EXPECT_TRUE(outcome.closed_pipe) << outcome.message;
  // Stopped at the first buffer that could not go out, not at the end of the run.
  EXPECT_LT(outcome.lines, 10000);
  EXPECT_EQ(outcome.message.rfind("write error on standard output: ", 0), 0u) << outcome.message;
}

#ifndef _WIN32
TEST(StandardOutput, FullDeviceIsAnErrorWithItsReason) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  const Outcome outcome = WriteUntilFailure(fd, 10);  // fewer than a buffer: the flush fails
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.closed_pipe);
  EXPECT_EQ(outcome.message, "write error on standard output: No space left on device");
}
#endif

TEST(StandardOutput, WritesThatSucceedRaiseNothing) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const Outcome outcome = WriteUntilFailure(dup(fileno(file)), 1000);
  EXPECT_FALSE(outcome.failed) << outcome.message;
  std::fseek(file, 0, SEEK_END);
  EXPECT_GT(std::ftell(file), 1000L * 20);
  std::fclose(file);
}

}  // namespace
