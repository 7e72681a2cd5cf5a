// Replacing a set of files as one change, with Win32 calls: copies to temporary files flushed
// with FlushFileBuffers, old contents kept by hard links, and the renames made with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns only once the
// new name is on the disk. Windows has no folder to sync: the "sync folder" step is the test
// hook alone.
#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/win32/win32_text.h"

namespace platform {
namespace {

using FaultHook = std::function<int(const std::string& step, const std::string& path)>;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// Runs the test hook for one step: its error number, or 0 to make the call.
int Injected(const char* step, const std::string& path) { return Hook() ? Hook()(step, path) : 0; }

using win32::Wide;

// The error number callers test (ErrorNumber()) for a Win32 error.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

// A failure of the system, about `file`: the error number and its words as on POSIX where the
// error has a POSIX name, the system's own words otherwise.
EFileCopyError Failure(const std::string& file, DWORD error) {
  const int number = ErrnoOf(error);
  return EFileCopyError(file, number != EIO ? std::strerror(number) : win32::SystemErrorText(error),
                        number);
}

// A failure of the system call just made, about `file`.
EFileCopyError SystemError(const std::string& file) { return Failure(file, GetLastError()); }

// A failure the test hook asked for.
EFileCopyError InjectedError(const std::string& file, int error) {
  return EFileCopyError(file, std::strerror(error), error);
}

// A name no other run of this process or another one uses at the same moment.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

// Closes a handle once.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up: the caller closes it.
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void Close() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// A destination that exists: true when it is a regular file; false when it is missing. Throws
// for a folder, a link (reparse point) or a device, and when the system cannot say.
bool ExistingRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw Failure(path, error);
  }
  if ((attributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    throw EFileCopyError(path, "not a regular file");
  }
  return true;
}

HANDLE CreateNew(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes all of `count` bytes; throws EFileCopyError about `path`.
void WriteAll(HANDLE h, const char* data, size_t count, const std::string& path) {
  while (count > 0) {
    if (const int error = Injected("write", path)) throw InjectedError(path, error);
    const DWORD chunk = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) throw SystemError(path);
    data += written;
    count -= written;
  }
}

// Flushes and closes the new file `path`.
void SyncAndClose(Handle& out, const std::string& path) {
  if (const int error = Injected("sync", path)) throw InjectedError(path, error);
  if (!FlushFileBuffers(out.get())) throw SystemError(path);
  if (!CloseHandle(out.Release())) throw SystemError(path);
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// Copies `source` into the new file `temporary`, flushed and closed. Throws EFileCopyError;
// `created` tells whether `temporary` was made (the caller then removes it).
void CopyToTemporary(const std::string& source, const std::string& temporary, bool& created) {
  Handle in(CreateFileW(Wide(source).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.valid()) throw SystemError(source);
  if (GetFileType(in.get()) != FILE_TYPE_DISK) throw EFileCopyError(source, "not a regular file");

  if (const int error = Injected("create", temporary)) throw InjectedError(temporary, error);
  Handle out(CreateNew(temporary));
  if (!out.valid()) throw SystemError(temporary);
  created = true;

  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(in.get(), buffer, sizeof buffer, &n, nullptr)) throw SystemError(source);
    if (n == 0) break;
    WriteAll(out.get(), buffer, n, temporary);
  }
  SyncAndClose(out, temporary);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The renames were made with MOVEFILE_WRITE_THROUGH: the folders hold them already.
void SyncFolder(const std::string& folder) {
  if (const int error = Injected("sync folder", folder)) throw InjectedError(folder, error);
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
        MoveReplacing(e.old, e.copy.destination);
        e.old.clear();
      } else if (e.renamed) {
        Remove(e.copy.destination);
      }
    }
    if (!e.old.empty()) Remove(e.old);
    if (e.created) Remove(e.temporary);
  }
}

}  // namespace

void SetFileCopyFaultForTesting(FaultHook fault) { Hook() = std::move(fault); }

void WriteFileReplacing(const std::string& destination, std::string_view bytes) {
  ExistingRegularFile(destination);
  const std::string temporary = destination + ".tmp-" + UniqueSuffix();
  bool created = false;
  try {
    if (const int error = Injected("create", temporary)) throw InjectedError(temporary, error);
    Handle out(CreateNew(temporary));
    if (!out.valid()) throw SystemError(destination);
    created = true;
    try {
      WriteAll(out.get(), bytes.data(), bytes.size(), temporary);
      SyncAndClose(out, temporary);
      if (const int error = Injected("rename", destination))
        throw InjectedError(destination, error);
      if (!MoveReplacing(temporary, destination)) throw SystemError(destination);
    } catch (const EFileCopyError& e) {
      // Named by the destination, as on every system.
      throw EFileCopyError(destination, e.Reason(), e.ErrorNumber());
    }
    created = false;
  } catch (...) {
    if (created) Remove(temporary);
    throw;
  }
  try {
    SyncFolder(FolderOf(destination));
  } catch (const EFileCopyError&) {
    // The new content is complete and in place.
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
    e.existed = ExistingRegularFile(copy.destination);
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
        throw InjectedError(e.copy.destination, error);
      }
      if (CreateHardLinkW(Wide(old).c_str(), Wide(e.copy.destination).c_str(), nullptr)) {
        e.old = old;
      } else if (MoveFileExW(Wide(e.copy.destination).c_str(), Wide(old).c_str(),
                             MOVEFILE_WRITE_THROUGH)) {
        e.old = old;
        e.old_moved = true;
      } else {
        throw SystemError(e.copy.destination);
      }
    }
    for (Entry& e : entries) {
      if (const int error = Injected("rename", e.copy.destination)) {
        throw InjectedError(e.copy.destination, error);
      }
      if (!MoveReplacing(e.temporary, e.copy.destination)) throw SystemError(e.copy.destination);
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
    if (!e.old.empty()) Remove(e.old);
  }
  for (const std::string& folder : folders) {
    try {
      SyncFolder(folder);
    } catch (const EFileCopyError&) {
      // The new set is complete; only the removal may not be on disk.
    }
  }
}

}  // namespace platform
