// The file calls of a replace with Win32: copies flushed with FlushFileBuffers, old contents
// kept by hard links, and the renames made with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH), which returns only once the new name is on the disk.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/system_primitives.h"
#include "platform/win32/win32_text.h"

namespace platform::os {
namespace {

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

// A failure of the system: the error number and its words as on POSIX where the error has a
// POSIX name, the system's own words otherwise.
CallResult Failure(DWORD error) {
  const int number = ErrnoOf(error);
  return CallResult{number, number != EIO ? std::strerror(number) : win32::SystemErrorText(error)};
}

// A failure of the system call just made.
CallResult LastFailure() { return Failure(GetLastError()); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool MoveReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

CallResult KindOf(const std::string& path, PathKind* kind) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Failure(error);
    *kind = PathKind::kMissing;
    return {};
  }
  // A folder, a link (reparse point) or a device.
  const bool other = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                    FILE_ATTRIBUTE_DEVICE)) != 0;
  *kind = other ? PathKind::kOther : PathKind::kRegularFile;
  return {};
}

CallResult OpenToRead(const std::string& path, FileHandle* file, bool* regular) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastFailure();
  *file = reinterpret_cast<FileHandle>(h);
  *regular = GetFileType(h) == FILE_TYPE_DISK;
  return {};
}

CallResult CreateNew(const std::string& path, FileHandle* file) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastFailure();
  *file = reinterpret_cast<FileHandle>(h);
  return {};
}

CallResult ReadSome(FileHandle file, char* buffer, size_t size, size_t* count) {
  DWORD n = 0;
  if (!ReadFile(AsHandle(file), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    return LastFailure();
  }
  *count = n;
  return {};
}

CallResult WriteSome(FileHandle file, const char* data, size_t size, size_t* written) {
  const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
  DWORD n = 0;
  if (!WriteFile(AsHandle(file), data, chunk, &n, nullptr)) return LastFailure();
  *written = n;
  return {};
}

CallResult SyncFile(FileHandle file) {
  if (!FlushFileBuffers(AsHandle(file))) return LastFailure();
  return {};
}

CallResult CloseFile(FileHandle file) {
  if (!CloseHandle(AsHandle(file))) return LastFailure();
  return {};
}

CallResult Rename(const std::string& from, const std::string& to) {
  if (!MoveReplacing(from, to)) return LastFailure();
  return {};
}

CallResult KeepAside(const std::string& path, const std::string& kept, bool* moved) {
  if (CreateHardLinkW(Wide(kept).c_str(), Wide(path).c_str(), nullptr)) {
    *moved = false;
    return {};
  }
  if (MoveFileExW(Wide(path).c_str(), Wide(kept).c_str(), MOVEFILE_WRITE_THROUGH)) {
    *moved = true;
    return {};
  }
  return LastFailure();
}

void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// Windows has no folder to sync: the renames were made with MOVEFILE_WRITE_THROUGH, the
// folders hold them already (the "sync folder" step is the test hook alone).
CallResult SyncFolder(const std::string&) { return {}; }

std::string ProcessNumber() { return std::to_string(GetCurrentProcessId()); }

}  // namespace platform::os
