// The floor's call script: read from a trace of the engine, replayed on copies of its files.
#include "bench/floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// The arguments of one traced call, split at the commas outside quotes and braces.
std::vector<std::string> SplitArgs(const std::string& text) {
  // Quotes and braces shield their commas: `5, {l_type=F_RDLCK, l_start=0}, 7` gives three
  // arguments, the middle one with its braces. An empty text gives no argument at all, which
  // ParseTrace tests for.
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      // The escaped character is taken together with its backslash, so a \" inside a string does
      // not end it.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    if (c == ' ' && current.empty()) continue;
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

std::string Unquote(const std::string& s) {
  // The search for the closing quote runs from the end, so what follows it is dropped: `"abc"...`
  // gives abc. Escapes inside the quotes stay as strace printed them.
  if (s.size() >= 2 && s.front() == '"') {
    const size_t end = s.rfind('"');
    return s.substr(1, end - 1);
  }
  return s;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Base 0 accepts decimal, 0x and leading-zero octal forms. Text without a number throws, which
// ends ParseTrace.
int64_t Number(const std::string& s) { return std::stoll(s, nullptr, 0); }

// The value of `name=` inside a braced argument.
int64_t Member(const std::string& s, const std::string& name) {
  // A missing member reads as 0. The conversion stops at the first character that is not a digit,
  // so `l_start=1000, l_len=1}` gives 1000 for l_start.
  const size_t at = s.find(name + "=");
  if (at == std::string::npos) return 0;
  return std::stoll(s.substr(at + name.size() + 1), nullptr, 0);
}

// In `{l_type=F_WRLCK, l_whence=SEEK_SET}` the name l_type starts at 1 and the comma is at 15, so
// 15 - 1 - 6 - 1 = 7 characters are taken: F_WRLCK.
std::string MemberText(const std::string& s, const std::string& name) {
  const size_t at = s.find(name + "=");
  if (at == std::string::npos) return "";
  size_t end = s.find_first_of(",}", at);
  return s.substr(at + name.size() + 1, end - at - name.size() - 1);
}

// O_RDONLY needs no line, being 0 on Linux. A flag that is not listed here is dropped from the
// replayed open.
int OpenFlags(const std::string& text) {
  int flags = 0;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '|')) {
    if (part == "O_RDWR") flags |= O_RDWR;
    if (part == "O_WRONLY") flags |= O_WRONLY;
    if (part == "O_CREAT") flags |= O_CREAT;
    if (part == "O_TRUNC") flags |= O_TRUNC;
    if (part == "O_EXCL") flags |= O_EXCL;
    if (part == "O_APPEND") flags |= O_APPEND;
    if (part == "O_CLOEXEC") flags |= O_CLOEXEC;
  }
  return flags;
}

// The -1 lets ParseTrace tell lock calls from other fcntl commands, which it leaves out of the
// script.
int LockCommand(const std::string& text) {
  if (text == "F_OFD_SETLK") return F_OFD_SETLK;
  if (text == "F_OFD_SETLKW") return F_OFD_SETLKW;
  if (text == "F_OFD_GETLK") return F_OFD_GETLK;
  if (text == "F_SETLK") return F_SETLK;
  if (text == "F_SETLKW") return F_SETLKW;
  if (text == "F_GETLK") return F_GETLK;
  return -1;
}

short LockType(const std::string& text) {
  if (text == "F_RDLCK") return F_RDLCK;
  if (text == "F_WRLCK") return F_WRLCK;
  return F_UNLCK;
}

}  // namespace

std::string CallScript::Summary() const {
  // Indexed by Call::Kind, so the names must stay in the order of that enum.
  static constexpr const char* kNames[] = {"pread", "pwrite", "read",  "write", "lseek", "fstat",
                                           "stat",  "lock",   "trunc", "open",  "close", "fsync"};
  std::map<int, int64_t> counts;
  for (const Call& call : calls) ++counts[call.kind];
  std::string text;
  char part[64];
  for (const auto& [kind, count] : counts) {
    // 300 preads over 100 operations print as "pread 3.00". A script with no operations is divided
    // by 1 instead of 0.
    std::snprintf(part, sizeof part, "%s%s %.2f", text.empty() ? "" : " ", kNames[kind],
                  static_cast<double>(count) / static_cast<double>(ops ? ops : 1));
    text += part;
  }
  return text;
}

bool CallScript::HasWrites() const {
  for (const Call& call : calls) {
    // An open counts whatever its flags are, since it may carry O_CREAT or O_TRUNC.
    if (call.kind == Call::kPwrite || call.kind == Call::kWrite || call.kind == Call::kTruncate ||
        call.kind == Call::kOpen) {
      return true;
    }
  }
  return false;
}

// Reads the trace line by line, keeping a table of the descriptors that belong to files of `dir`.
// Opens and closes update that table outside the marks too, as a marked call may use a file opened
// long before. Calls enter the script just between marks.
CallScript ParseTrace(const std::string& trace_path, const std::string& lengths_path,
                      const std::string& dir, int64_t ops) {
  CallScript script;
  script.ops = ops;
  // Files are known by base name, so a script traced in one directory can be replayed on copies in
  // another. A new name is added at its first use, and its index stays valid because nothing is
  // removed.
  auto file_index = [&](const std::string& path) {
    const std::string name = BaseName(path);
    for (size_t i = 0; i < script.files.size(); ++i) {
      if (script.files[i] == name) return static_cast<int>(i);
    }
    script.files.push_back(name);
    return static_cast<int>(script.files.size() - 1);
  };
  // A plain prefix test: `dir` needs its closing slash, or a neighbour whose name starts the same
  // way would match too.
  auto in_dir = [&](const std::string& path) { return path.rfind(dir, 0) == 0; };

  std::ifstream in(trace_path);
  if (!in) throw std::runtime_error("no trace " + trace_path);
  std::map<int, int> fds;  // traced descriptor -> file
  bool marked = false;
  bool seen_mark = false;
  std::string line;
  while (std::getline(in, line)) {
    // A line may begin with a process id, as in "31332 fsync(5) = 0": digits and blanks are passed
    // over to reach the call's name.
    size_t at = 0;
    while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])))) ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t open = line.find('(', at);
    // strace pads short calls: "getppid()            = 31332".
    const size_t eq = line.rfind(" = ");
    // The last " = " is the one before the result, even when a quoted buffer holds the same
    // characters. The closing parenthesis is then searched backwards from there. Lines without a
    // result, such as signals, are skipped.
    const size_t close = eq == std::string::npos ? eq : line.rfind(')', eq);
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string name = line.substr(at, open - at);
    const std::vector<std::string> args = SplitArgs(line.substr(open + 1, close - open - 1));
    const std::string result = line.substr(eq + 3);
    // atoll reads the leading number alone, so "-1 ENOENT (...)" gives -1. A result of "?" counts
    // as -1 as well.
    const int64_t ret = (result.empty() || result[0] == '?') ? -1 : std::atoll(result.c_str());

    // getppid is the mark: one call switches recording on, the next switches it off. At the first
    // mark the open descriptors are saved as the state FloorReplay has to start from; later marks
    // leave that state alone.
    if (name == "getppid") {
      if (!seen_mark) {
        seen_mark = true;
        script.open_fds = fds;
      }
      marked = !marked;
      continue;
    }
    if (name == "openat" && args.size() >= 3) {
      const std::string path = Unquote(args[1]);
      // Failed opens are left out, as they give no descriptor to follow.
      if (ret < 0 || !in_dir(path)) continue;
      const int file = file_index(path);
      fds[static_cast<int>(ret)] = file;
      if (marked) {
        Call call{Call::kOpen};
        call.file = file;
        call.cmd = OpenFlags(args[2]);
        call.result_fd = static_cast<int>(ret);
        script.calls.push_back(call);
      }
      continue;
    }
    // A newfstatat on AT_FDCWD names a path and becomes kStat. With a descriptor as its first
    // argument it is an fstat, handled further down.
    if ((name == "newfstatat" || name == "stat") && args.size() >= 2 &&
        (name == "stat" || args[0] == "AT_FDCWD")) {
      const std::string path = Unquote(name == "stat" ? args[0] : args[1]);
      // The result is not looked at, so a query for a file that does not exist is replayed as
      // well.
      if (!marked || !in_dir(path)) continue;
      Call call{Call::kStat};
      call.file = file_index(path);
      script.calls.push_back(call);
      continue;
    }
    if (args.empty()) continue;
    int fd = -1;
    // Calls whose first argument is no number, such as a path or NULL, do not act on a descriptor
    // and are passed over.
    try {
      fd = static_cast<int>(std::stol(args[0]));
    } catch (...) {
      continue;
    }
    if (fds.find(fd) == fds.end()) continue;
    if (name == "close") {
      if (marked) {
        Call call{Call::kClose};
        call.fd = fd;
        script.calls.push_back(call);
      }
      // Forgotten outside the marks too: the system hands the number out again, perhaps for a file
      // outside `dir`.
      fds.erase(fd);
      continue;
    }
    if (!marked) continue;
    Call call{Call::kFstat};
    call.fd = fd;
    if (name == "pread64" || name == "pwrite64") {
      call.kind = name == "pread64" ? Call::kPread : Call::kPwrite;
      // The size is the one asked for, not the one returned, so a short read at the end of a file
      // is asked for again in full.
      call.size = Number(args[2]);
      call.offset = Number(args[3]);
    } else if (name == "read" || name == "write") {
      call.kind = name == "read" ? Call::kRead : Call::kWrite;
      call.size = Number(args[2]);
    } else if (name == "lseek") {
      call.kind = Call::kLseek;
      call.offset = Number(args[1]);
      call.size = args[2] == "SEEK_SET" ? SEEK_SET : args[2] == "SEEK_CUR" ? SEEK_CUR : SEEK_END;
    } else if (name == "newfstatat" || name == "fstat") {
      call.kind = Call::kFstat;
    } else if (name == "fcntl" && args.size() >= 3 && LockCommand(args[1]) >= 0) {
      call.kind = Call::kLock;
      call.cmd = LockCommand(args[1]);
      call.lock_type = LockType(MemberText(args[2], "l_type"));
      call.offset = Member(args[2], "l_start");
      call.lock_len = Member(args[2], "l_len");
    } else if (name == "ftruncate") {
      call.kind = Call::kTruncate;
      call.size = Number(args[1]);
    } else if (name == "fsync" || name == "fdatasync") {
      call.kind = Call::kFsync;
    } else {
      continue;
    }
    script.calls.push_back(call);
  }
  std::ifstream lengths(lengths_path);
  std::string file_name;
  int64_t before = 0, after = 0;
  while (lengths >> file_name >> before >> after) {
    const int file = file_index(file_name);
    script.start_length[file] = before;
    // A file that went from 1000 to 1600 bytes has a growth of 600. One that shrank gets 0, so its
    // offsets do not move between rounds.
    script.growth[file] = after > before ? after - before : 0;
  }
  return script;
}

FloorReplay::FloorReplay(const CallScript& script, const std::string& dir)
    : script_(script), dir_(dir), buffer_(1 << 16) {
  // The script is kept by reference and must outlive this object. `dir` is joined to the base
  // names as it is, so it has to end in a slash. The files are opened for reading and writing
  // whatever the traced mode was, since open_fds does not record it.
  for (const auto& [traced, file] : script.open_fds) {
    const int fd = ::open((dir_ + script.files[static_cast<size_t>(file)]).c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("floor: cannot open " + script.files[file]);
    fds_[traced] = fd;
    open_at_start_[traced] = file;
  }
}

FloorReplay::~FloorReplay() {
  for (const auto& [traced, fd] : fds_) ::close(fd);
}

int FloorReplay::Fd(int traced) const {
  const auto it = fds_.find(traced);
  return it == fds_.end() ? -1 : it->second;
}

void FloorReplay::Round() {
  // Follows which file a traced descriptor stands for during this round, starting afresh from the
  // constructor's set.
  std::map<int, int> file_of = open_at_start_;
  auto shift = [&](int traced, int64_t offset) {
    const auto f = file_of.find(traced);
    if (f == file_of.end()) return offset;
    const auto start = script_.start_length.find(f->second);
    const auto grow = script_.growth.find(f->second);
    if (start == script_.start_length.end() || grow == script_.growth.end()) return offset;
    // With a start length of 1000 and a growth of 200, offset 1050 becomes 1450 when round_ is 2,
    // while offset 500 stays: rewritten places such as a header keep their position and appends
    // move on.
    return offset >= start->second ? offset + round_ * grow->second : offset;
  };
  char* buf = buffer_.data();
  struct stat st;
  for (const Call& call : script_.calls) {
    const int fd = Fd(call.fd);
    ssize_t done = 0;
    switch (call.kind) {
      case Call::kPread:
        done = ::pread(fd, buf, static_cast<size_t>(call.size), shift(call.fd, call.offset));
        break;
      case Call::kPwrite:
        done = ::pwrite(fd, buf, static_cast<size_t>(call.size), shift(call.fd, call.offset));
        break;
      case Call::kRead:
        done = ::read(fd, buf, static_cast<size_t>(call.size));
        break;
      case Call::kWrite:
        done = ::write(fd, buf, static_cast<size_t>(call.size));
        break;
      case Call::kLseek:
        // Offsets from the current position or the end already follow the file as it grows, so
        // SEEK_SET alone needs the shift.
        done = ::lseek(fd, call.size == SEEK_SET ? shift(call.fd, call.offset) : call.offset,
                       static_cast<int>(call.size));
        break;
      case Call::kFstat:
        done = ::fstat(fd, &st);
        break;
      case Call::kStat:
        done = ::stat((dir_ + script_.files[static_cast<size_t>(call.file)]).c_str(), &st);
        break;
      case Call::kLock: {
        // Cleared first because the F_OFD_ commands require l_pid to be 0. Lock offsets are not
        // shifted.
        struct flock lock = {};
        lock.l_type = call.lock_type;
        lock.l_whence = SEEK_SET;
        lock.l_start = call.offset;
        lock.l_len = call.lock_len;
        done = ::fcntl(fd, call.cmd, &lock);
        break;
      }
      case Call::kTruncate:
        // The new length is treated like an offset, so that a file extended by truncation grows
        // further in later rounds.
        done = ::ftruncate(fd, shift(call.fd, call.size));
        break;
      case Call::kOpen: {
        // The engine closed this descriptor between two timed parts: so does the floor.
        const auto previous = fds_.find(call.result_fd);
        if (previous != fds_.end()) ::close(previous->second);
        const int opened =
            ::open((dir_ + script_.files[static_cast<size_t>(call.file)]).c_str(), call.cmd, 0644);
        // Kept under the traced number, by which the following calls of the script look it up.
        fds_[call.result_fd] = opened;
        file_of[call.result_fd] = call.file;
        break;
      }
      case Call::kClose:
        done = ::close(fd);
        fds_.erase(call.fd);
        file_of.erase(call.fd);
        break;
      case Call::kFsync:
        done = ::fsync(fd);
        break;
    }
    (void)done;
  }
  // Descriptors the round opened and left open (the engine closed them after its timed part).
  for (auto it = fds_.begin(); it != fds_.end();) {
    // Descriptors of the constructor stay open for the next round; the destructor closes them.
    if (open_at_start_.count(it->first) == 0) {
      ::close(it->second);
      it = fds_.erase(it);
    } else {
      ++it;
    }
  }
  // Counted at the end, so the first round uses the offsets exactly as traced.
  ++round_;
}

}  // namespace bench
