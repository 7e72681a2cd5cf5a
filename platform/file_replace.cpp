// Replacing a set of files as one change: the steps of platform/file_replace.h, their test hook
// and their undo, over the file calls of platform/system_primitives.h.
#include "platform/file_replace.h"

#include <atomic>
#include <cstring>
#include <set>
#include <utility>

#include "platform/file_stream.h"
#include "platform/system_primitives.h"

namespace platform {
namespace {

using FaultHook = std::function<int(const std::string& step, const std::string& path)>;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// Runs the test hook for one step: the failure it asks for, or none (the call is then made).
os::CallResult Injected(const char* step, const std::string& path) {
  const int error = Hook() ? Hook()(step, path) : 0;
  if (error == 0) return {};
  return os::CallResult{error, std::strerror(error)};
}

// Throws EFileCopyError about `file` when the call failed.
void Check(const os::CallResult& result, const std::string& file) {
  if (result.failed()) throw EFileCopyError(file, result.reason, result.number);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// A name no other run of this process or another one uses at the same moment.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return os::ProcessNumber() + "-" + std::to_string(counter++);
}

// Closes a file once.
class OpenFile {
 public:
  explicit OpenFile(os::FileHandle file) : file_(file) {}
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  os::FileHandle get() const { return file_; }
  // Closes now; what the close answered (a second close does nothing).
  os::CallResult Close() {
    if (file_ == os::kNoFile) return {};
    return os::CloseFile(std::exchange(file_, os::kNoFile));
  }

 private:
  os::FileHandle file_;
};

// Writes all of `count` bytes, the test hook asked before each write.
os::CallResult WriteAll(os::FileHandle file, const char* data, size_t count,
                        const std::string& path) {
  while (count > 0) {
    if (os::CallResult injected = Injected("write", path); injected.failed()) return injected;
    size_t written = 0;
    if (os::CallResult result = os::WriteSome(file, data, count, &written); result.failed()) {
      return result;
    }
    data += written;
    count -= written;
  }
  return {};
}

// Syncs and closes the new file `path`.
os::CallResult SyncAndClose(OpenFile& out, const std::string& path) {
  os::CallResult result = Injected("sync", path);
  if (!result.failed()) result = os::SyncFile(out.get());
  if (!result.failed()) result = out.Close();
  return result;
}

// Copies `source` into the new file `temporary`, synced and closed. Throws EFileCopyError;
// `created` tells whether `temporary` was made (the caller then removes it).
void CopyToTemporary(const std::string& source, const std::string& temporary, bool& created) {
  os::FileHandle inFile = os::kNoFile;
  bool regular = false;
  Check(os::OpenToRead(source, &inFile, &regular), source);
  OpenFile in(inFile);
  if (!regular) throw EFileCopyError(source, "not a regular file");

  Check(Injected("create", temporary), temporary);
  os::FileHandle outFile = os::kNoFile;
  Check(os::CreateNew(temporary, &outFile), temporary);
  OpenFile out(outFile);
  created = true;

  char buffer[64 * 1024];
  for (;;) {
    size_t n = 0;
    Check(os::ReadSome(in.get(), buffer, sizeof buffer, &n), source);
    if (n == 0) break;
    Check(WriteAll(out.get(), buffer, n, temporary), temporary);
  }
  Check(SyncAndClose(out, temporary), temporary);
}

void SyncFolder(const std::string& folder) {
  Check(Injected("sync folder", folder), folder);
  Check(os::SyncFolder(folder), folder);
}

// True when `path` is a regular file, false when it is missing; throws for anything else and
// when the system cannot say.
bool ExistingRegularFile(const std::string& path) {
  os::PathKind kind = os::PathKind::kMissing;
  Check(os::KindOf(path, &kind), path);
  if (kind == os::PathKind::kOther) throw EFileCopyError(path, "not a regular file");
  return kind == os::PathKind::kRegularFile;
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

// Puts every destination back as it was and removes the temporary files; best effort: the
// failure that called for the undo is the one reported.
void Undo(std::vector<Entry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Entry& e = *it;
    if (e.renamed || e.old_moved) {
      if (!e.old.empty()) {
        os::Rename(e.old, e.copy.destination);
        e.old.clear();
      } else if (e.renamed) {
        os::Remove(e.copy.destination);
      }
    }
    if (!e.old.empty()) os::Remove(e.old);
    if (e.created) os::Remove(e.temporary);
  }
}

}  // namespace

void SetFileCopyFaultForTesting(FaultHook fault) { Hook() = std::move(fault); }

void WriteFileReplacing(const std::string& destination, std::string_view bytes) {
  ExistingRegularFile(destination);
  const std::string temporary = destination + ".tmp-" + UniqueSuffix();
  bool created = false;
  try {
    Check(Injected("create", temporary), temporary);
    os::FileHandle file = os::kNoFile;
    // From here on every failure is named by the destination.
    Check(os::CreateNew(temporary, &file), destination);
    OpenFile out(file);
    created = true;
    os::CallResult result = WriteAll(out.get(), bytes.data(), bytes.size(), temporary);
    if (!result.failed()) result = SyncAndClose(out, temporary);
    if (!result.failed()) result = Injected("rename", destination);
    if (!result.failed()) result = os::Rename(temporary, destination);
    Check(result, destination);
    created = false;
  } catch (...) {
    if (created) os::Remove(temporary);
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
      Check(Injected("keep", e.copy.destination), e.copy.destination);
      bool moved = false;
      Check(os::KeepAside(e.copy.destination, old, &moved), e.copy.destination);
      e.old = old;
      e.old_moved = moved;
    }
    for (Entry& e : entries) {
      os::CallResult result = Injected("rename", e.copy.destination);
      if (!result.failed()) result = os::Rename(e.temporary, e.copy.destination);
      Check(result, e.copy.destination);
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
    if (!e.old.empty()) os::Remove(e.old);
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
