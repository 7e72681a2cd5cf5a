// Windows files: the sharing rights of each AccessMode are CreateFileW share modes, and the
// byte-range locks are LockFileEx locks.
//
// Two things differ from the POSIX files and are made to behave the same here:
// - A Windows lock belongs to one handle and must be released with exactly the range it was
//   taken with; asking again for a range this handle already holds is refused. The stream keeps
//   the ranges it holds, so that asking again for a held range is granted (a shared lock asked
//   as exclusive is exchanged) and releasing a range releases every held range inside it.
// - A Windows lock also keeps other handles from reading and writing the locked bytes. Reads
//   report the lock violation (the caller retries); writes wait for the bytes to be free.
#include "platform/file_stream.h"

#include <windows.h>
#undef DeleteFile  // the Win32 macro; platform::DeleteFile is ours

#include <cstring>
#include <utility>

#include "platform/sleep.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

constexpr int kLockRetryMilliseconds = 10;
constexpr int kWriteRetryMilliseconds = 1;

using win32::Wide;

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED ov;
  std::memset(&ov, 0, sizeof ov);
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

FileStream::FileStream(void* handle, std::string path, bool writable)
    : handle_(handle), path_(std::move(path)), writable_(writable) {}

FileStream::~FileStream() {
  for (const HeldLock& held : locks_) {
    OVERLAPPED ov = At(held.offset);
    UnlockFileEx(AsHandle(handle_), 0, static_cast<DWORD>(held.length & 0xFFFFFFFFu),
                 static_cast<DWORD>(held.length >> 32), &ov);
  }
  CloseHandle(AsHandle(handle_));
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, AccessMode mode) {
  const bool writable = IsWritableMode(mode) && mode != amMemory;
  // Exclusive openers let others read only; every other opener lets everyone in. Deleting and
  // renaming stay allowed, as on the other systems.
  const DWORD share = (!writable || IsSharedMode(mode))
                          ? (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                          : (FILE_SHARE_READ | FILE_SHARE_DELETE);
  const DWORD access = writable ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  HANDLE h = CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      throw EFOpenError("Cannot open file \"" + path + "\": it is in use by another process", true);
    }
    throw EFOpenError("Cannot open file \"" + path + "\": " + win32::SystemErrorText(error), false);
  }
  return std::unique_ptr<FileStream>(new FileStream(h, path, writable));
}

ReadResult FileStream::ReadAt(int64_t position, void* buffer, size_t count) {
  ReadResult result;
  if (position < 0) return result;
  auto* out = static_cast<uint8_t*>(buffer);
  while (result.bytes < count) {
    OVERLAPPED ov = At(static_cast<uint64_t>(position) + result.bytes);
    const size_t chunk = count - result.bytes < 0x40000000u ? count - result.bytes : 0x40000000u;
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), out + result.bytes, static_cast<DWORD>(chunk), &n, &ov)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      if (error == ERROR_LOCK_VIOLATION && result.bytes == 0) {
        result.lockViolation = true;
        return result;
      }
      if (result.bytes > 0) return result;
      throw EStreamError("Read error on \"" + path_ + "\": " + win32::SystemErrorText(error));
    }
    if (n == 0) break;
    result.bytes += n;
  }
  return result;
}

size_t FileStream::WriteAt(int64_t position, const void* buffer, size_t count) {
  if (!writable_ || position < 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    OVERLAPPED ov = At(static_cast<uint64_t>(position) + done);
    const size_t chunk = count - done < 0x40000000u ? count - done : 0x40000000u;
    DWORD n = 0;
    if (!WriteFile(AsHandle(handle_), in + done, static_cast<DWORD>(chunk), &n, &ov)) {
      const DWORD error = GetLastError();
      if (error == ERROR_LOCK_VIOLATION) {  // another opener locks these bytes for a moment
        SleepMilliseconds(kWriteRetryMilliseconds);
        continue;
      }
      throw EStreamError("Write error on \"" + path_ + "\": " + win32::SystemErrorText(error));
    }
    done += n;
  }
  return done;
}

int64_t FileStream::Length() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle_), &size)) {
    throw EStreamError("Cannot read the length of \"" + path_ +
                       "\": " + win32::SystemErrorText(GetLastError()));
  }
  return static_cast<int64_t>(size.QuadPart);
}

void FileStream::SetLength(int64_t length) {
  if (!writable_ || length < 0) return;
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = length;
  if (!SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &info, sizeof info)) {
    throw EStreamError("Cannot set the length of \"" + path_ +
                       "\": " + win32::SystemErrorText(GetLastError()));
  }
}

void FileStream::Sync() {
  if (!writable_) return;
  if (!FlushFileBuffers(AsHandle(handle_))) {
    throw EStreamError("Cannot write \"" + path_ +
                       "\" to the disk: " + win32::SystemErrorText(GetLastError()));
  }
}

LockResult FileStream::Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) {
  // As on POSIX, a stream opened for reading only takes no exclusive lock.
  if (exclusive && !writable_) return LockResult::kRefused;
  bool exchange = false;
  for (const HeldLock& held : locks_) {
    if (held.offset != offset || held.length != length) continue;
    if (held.exclusive || !exclusive) return LockResult::kGranted;
    exchange = true;
  }
  // A shared lock asked as exclusive: released, then taken again below (Windows refuses an
  // exclusive lock over the handle's own shared one). When that fails the shared lock is taken
  // back, so that a refused request leaves what was held, as on POSIX.
  if (exchange) Unlock(offset, length);
  const auto take = [&](bool asExclusive) {
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (asExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    OVERLAPPED ov = At(offset);
    if (!LockFileEx(AsHandle(handle_), flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                    static_cast<DWORD>(length >> 32), &ov)) {
      return false;
    }
    locks_.push_back(HeldLock{offset, length, asExclusive});
    return true;
  };
  for (;;) {
    if (take(exclusive)) return LockResult::kGranted;
    const DWORD error = GetLastError();
    const bool violation = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (!violation || !wait) {
      if (exchange) take(false);
      return violation ? LockResult::kLockViolation : LockResult::kRefused;
    }
    SleepMilliseconds(kLockRetryMilliseconds);
  }
}

void FileStream::Unlock(uint64_t offset, uint64_t length) {
  for (size_t i = 0; i < locks_.size();) {
    const HeldLock held = locks_[i];
    if (held.offset >= offset && held.offset + held.length <= offset + length) {
      OVERLAPPED ov = At(held.offset);
      UnlockFileEx(AsHandle(handle_), 0, static_cast<DWORD>(held.length & 0xFFFFFFFFu),
                   static_cast<DWORD>(held.length >> 32), &ov);
      locks_.erase(locks_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void CreateEmptyFile(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw EFOpenError(
        "Cannot create file \"" + path + "\": " + win32::SystemErrorText(GetLastError()), false);
  }
  CloseHandle(h);
}

bool DeleteFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

}  // namespace platform
