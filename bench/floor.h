// The floor: the system calls a workload makes through the engine, replayed with no other work.
//
// A small run of the workload through the engine is traced (strace); the calls between the
// marks of its timed part, on the table, memo and index files, become a call script. The floor
// replays that script on copies of the files: the same reads and writes (same sizes and
// offsets), the same file-length queries, the same lock and unlock calls, the same opens and
// closes. Offsets past a file's length at the start of the sample (appends) move on by the
// file's growth at every further round, so that repeated rounds keep appending.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Call {
  enum Kind {
    kPread,
    kPwrite,
    kRead,
    kWrite,
    kLseek,
    kFstat,
    kStat,
    kLock,
    kTruncate,
    kOpen,
    kClose,
    kFsync
  };
  Kind kind;
  int fd = -1;       // the traced descriptor
  int file = -1;     // kStat, kOpen: index into CallScript::files
  int64_t size = 0;  // bytes; kTruncate: the length; kLseek: whence
  int64_t offset = 0;
  int cmd = 0;  // kLock: the fcntl command; kOpen: the open flags
  short lock_type = 0;
  int64_t lock_len = 0;
  int result_fd = -1;  // kOpen: the descriptor the engine got
};

struct CallScript {
  std::vector<std::string> files;       // base names of the files the calls touch
  std::map<int, int> open_fds;          // traced descriptor -> file, open when the sample starts
  std::vector<Call> calls;              // every marked part of the sample, in order
  int64_t ops = 0;                      // operations the sample made
  std::map<int, int64_t> start_length;  // file -> length when the sample started
  std::map<int, int64_t> growth;        // file -> bytes added by the sample

  // Counts per call kind, for the report ("pread 3.0 fstat 2.0 ...", per operation).
  std::string Summary() const;
  // True when the script writes, truncates or opens (then it replays on copies).
  bool HasWrites() const;
};

// Reads the trace `trace_path` of a sample that made `ops` operations; `lengths_path` holds the
// lengths of the files before and after the sample ("name before after" lines). Only calls on
// files of `dir` count.
CallScript ParseTrace(const std::string& trace_path, const std::string& lengths_path,
                      const std::string& dir, int64_t ops);

// Replays a script on the files of `dir` (copies the caller made). Open it once, then run
// rounds.
class FloorReplay {
 public:
  FloorReplay(const CallScript& script, const std::string& dir);
  ~FloorReplay();
  FloorReplay(const FloorReplay&) = delete;
  FloorReplay& operator=(const FloorReplay&) = delete;

  // One replay of the whole script (script.ops operations).
  void Round();

 private:
  int Fd(int traced) const;
  const CallScript& script_;
  std::string dir_;
  std::map<int, int> fds_;  // traced descriptor -> our descriptor
  std::map<int, int> open_at_start_;
  int64_t round_ = 0;
  std::vector<char> buffer_;
};

}  // namespace bench
