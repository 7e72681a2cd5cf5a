// Replacing a set of files as one change, with POSIX calls: copies to temporary files synced
// with fsync, old contents kept by hard links, renames, and the folders synced after them.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace platform {
namespace {

using FaultHook = std::function<int(const std::string& step, const std::string& path)>;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// Runs the test hook for one step: its error number, or 0 to make the call.
int Injected(const char* step, const std::string& path) { return Hook() ? Hook()(step, path) : 0; }

std::string Reason(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name no other run of this process or another one uses at the same moment.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Closes a descriptor once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; answers the error number of close (0 when it went well).
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes all of `count` bytes; answers 0 or the error number.
int WriteAll(int fd, const char* data, size_t count, const std::string& path) {
  while (count > 0) {
    if (const int error = Injected("write", path)) return error;
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

// Copies `source` into the new file `temporary`, synced and closed. Throws EFileCopyError;
// `created` tells whether `temporary` was made (the caller then removes it).
void CopyToTemporary(const std::string& source, const std::string& temporary, bool& created) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    const int e = errno;
    throw EFileCopyError(source, Reason(e), e);
  }
  struct stat info;
  if (::fstat(in.get(), &info) != 0) {
    const int e = errno;
    throw EFileCopyError(source, Reason(e), e);
  }
  if (!S_ISREG(info.st_mode)) throw EFileCopyError(source, "not a regular file");

  if (const int error = Injected("create", temporary))
    throw EFileCopyError(temporary, Reason(error), error);
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0) {
    const int e = errno;
    throw EFileCopyError(temporary, Reason(e), e);
  }
  created = true;

  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      {
        const int e = errno;
        throw EFileCopyError(source, Reason(e), e);
      }
    }
    if (n == 0) break;
    if (const int error = WriteAll(out.get(), buffer, static_cast<size_t>(n), temporary)) {
      throw EFileCopyError(temporary, Reason(error), error);
    }
  }
  int error = Injected("sync", temporary);
  if (error == 0 && ::fsync(out.get()) != 0) error = errno;
  if (error == 0) error = out.Close();
  if (error != 0) throw EFileCopyError(temporary, Reason(error), error);
}

void SyncFolder(const std::string& folder) {
  if (const int error = Injected("sync folder", folder))
    throw EFileCopyError(folder, Reason(error), error);
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    const int e = errno;
    throw EFileCopyError(folder, Reason(e), e);
  }
  // Some file systems cannot sync a folder (EINVAL): their renames are then as durable as
  // they can be made.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) {
    const int e = errno;
    throw EFileCopyError(folder, Reason(e), e);
  }
}

// One destination's progress through the change.
struct Entry {
  FileCopy copy;
  std::string temporary;   // the new content, until renamed
  std::string old;         // the old content kept aside (empty: none kept)
  bool existed = false;    // the destination existed before
  bool created = false;    // the temporary copy exists (made by this change)
  bool old_moved = false;  // the old content was moved (not linked) aside
  bool renamed = false;    // the destination holds the new content
};

// Puts every destination back as it was and removes the temporary files; best effort.
void Undo(std::vector<Entry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Entry& e = *it;
    if (e.renamed || e.old_moved) {
      if (!e.old.empty()) {
        ::rename(e.old.c_str(), e.copy.destination.c_str());
        e.old.clear();
      } else if (e.renamed) {
        ::unlink(e.copy.destination.c_str());
      }
    }
    if (!e.old.empty()) ::unlink(e.old.c_str());
    if (e.created) ::unlink(e.temporary.c_str());
  }
}

}  // namespace

void SetFileCopyFaultForTesting(FaultHook fault) { Hook() = std::move(fault); }

void WriteFileReplacing(const std::string& destination, std::string_view bytes) {
  struct stat info;
  if (::lstat(destination.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw EFileCopyError(destination, "not a regular file");
  } else if (errno != ENOENT) {
    const int error = errno;
    throw EFileCopyError(destination, Reason(error), error);
  }
  const std::string temporary = destination + ".tmp-" + UniqueSuffix();
  bool created = false;
  try {
    if (const int error = Injected("create", temporary)) {
      throw EFileCopyError(temporary, Reason(error), error);
    }
    Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
      const int error = errno;
      throw EFileCopyError(destination, Reason(error), error);
    }
    created = true;
    int error = WriteAll(out.get(), bytes.data(), bytes.size(), temporary);
    if (error == 0) error = Injected("sync", temporary);
    if (error == 0 && ::fsync(out.get()) != 0) error = errno;
    if (error == 0) error = out.Close();
    if (error == 0) error = Injected("rename", destination);
    if (error == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) error = errno;
    if (error != 0) throw EFileCopyError(destination, Reason(error), error);
    created = false;
  } catch (...) {
    if (created) ::unlink(temporary.c_str());
    throw;
  }
  try {
    SyncFolder(FolderOf(destination));
  } catch (const EFileCopyError&) {
    // The new content is complete and in place; only its name may not be on disk yet.
  }
}

void CopyFilesReplacing(const std::vector<FileCopy>& copies, const FileReplaceNames& names) {
  auto temporary_suffix = [&] {
    return names.temporary_suffix.empty() ? ".tmp-" + UniqueSuffix() : names.temporary_suffix;
  };
  auto kept_suffix = [&] {
    return names.kept_suffix.empty() ? ".old-" + UniqueSuffix() : names.kept_suffix;
  };
  std::vector<Entry> entries;
  std::set<std::string> destinations, folders;
  for (const FileCopy& copy : copies) {
    if (!destinations.insert(copy.destination).second) {
      throw EFileCopyError(copy.destination, "named twice as a destination");
    }
    Entry e;
    e.copy = copy;
    struct stat info;
    if (::lstat(copy.destination.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) throw EFileCopyError(copy.destination, "not a regular file");
      e.existed = true;
    } else if (errno != ENOENT) {
      {
        const int e = errno;
        throw EFileCopyError(copy.destination, Reason(e), e);
      }
    }
    folders.insert(FolderOf(copy.destination));
    entries.push_back(std::move(e));
  }

  try {
    // 1. Every new content, complete and on disk, under a temporary name.
    for (Entry& e : entries) {
      e.temporary = e.copy.destination + temporary_suffix();
      CopyToTemporary(e.copy.source, e.temporary, e.created);
    }
    // 2. The old contents kept, then the new ones in place.
    for (Entry& e : entries) {
      if (!e.existed) continue;
      const std::string old = e.copy.destination + kept_suffix();
      if (const int error = Injected("keep", e.copy.destination)) {
        throw EFileCopyError(e.copy.destination, Reason(error), error);
      }
      if (::link(e.copy.destination.c_str(), old.c_str()) == 0) {
        e.old = old;
      } else if (::rename(e.copy.destination.c_str(), old.c_str()) == 0) {
        e.old = old;
        e.old_moved = true;
      } else {
        const int error = errno;
        throw EFileCopyError(e.copy.destination, Reason(error), error);
      }
    }
    for (Entry& e : entries) {
      int error = Injected("rename", e.copy.destination);
      if (error == 0 && ::rename(e.temporary.c_str(), e.copy.destination.c_str()) != 0) {
        error = errno;
      }
      if (error != 0) throw EFileCopyError(e.copy.destination, Reason(error), error);
      e.renamed = true;
      e.created = false;
    }
    for (const std::string& folder : folders) SyncFolder(folder);
  } catch (...) {
    Undo(entries);
    throw;
  }

  // 3. The old contents go.
  for (Entry& e : entries) {
    if (!e.old.empty()) ::unlink(e.old.c_str());
  }
  for (const std::string& folder : folders) {
    try {
      SyncFolder(folder);
    } catch (const EFileCopyError&) {
      // The new set is complete and was synced once; only the removal may not be on disk.
    }
  }
}

}  // namespace platform
