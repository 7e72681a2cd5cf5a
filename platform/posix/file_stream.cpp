// POSIX files with the sharing convention and open-file-description byte-range locks.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/sleep.h"

namespace platform {
namespace {

// Implements positioned file access and byte-range locks with POSIX calls on one descriptor per
// stream. Open takes the lock on the share byte before it hands out a writable stream, and that
// lock lasts until the destructor closes the descriptor. Open, Lock and Unlock all go through
// SetOfdLock, which never waits; waiting is a retry loop in Lock with this pause between tries.
// Reads and writes carry their own position, so they do not depend on the descriptor's file
// offset.
constexpr int kLockRetryMilliseconds = 10;

std::string ErrnoText(int error) { return std::strerror(error); }

// POSIX allows either code for a lock held by someone else, so both are accepted.
bool IsLockViolation(int error) { return error == EAGAIN || error == EACCES; }

// One non-blocking OFD lock request; returns 0 or the errno.
int SetOfdLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // To the system a length of 0 means up to the end of the file, however far it grows.
  fl.l_len = static_cast<off_t>(length);
  // Open-file-description locks require a zero l_pid; otherwise the call fails with EINVAL.
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno;
}

}  // namespace

FileStream::FileStream(int fd, std::string path, bool writable)
    : fd_(fd), path_(std::move(path)), writable_(writable) {}

// Closing the descriptor also drops the share byte and any range locks still held through it.
FileStream::~FileStream() { ::close(fd_); }

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, AccessMode mode) {
  const bool writable = IsWritableMode(mode) && mode != amMemory;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw EFOpenError("Cannot open file \"" + path + "\": " + ErrnoText(error), false);
  }
  // A read-only opener skips the share byte, so it neither blocks others nor is refused by them.
  if (writable) {
    const bool exclusive = !IsSharedMode(mode);
    // Read locks coexist, so a second shared opener gets in. A write lock conflicts with both
    // kinds, so an exclusive opener is refused while any writer is in, and keeps later ones out.
    const int error =
        SetOfdLock(fd, exclusive ? F_WRLCK : F_RDLCK, kShareRegionOffset, kShareRegionLength);
    if (error != 0) {
      ::close(fd);
      if (IsLockViolation(error)) {
        throw EFOpenError("Cannot open file \"" + path + "\": it is in use by another process",
                          true);
      }
      throw EFOpenError("Cannot open file \"" + path + "\": " + ErrnoText(error), false);
    }
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<FileStream>(new FileStream(fd, path, writable));
}

ReadResult FileStream::ReadAt(int64_t position, void* buffer, size_t count) {
  ReadResult result;
  if (position < 0) return result;
  auto* out = static_cast<uint8_t*>(buffer);
  // pread may return less than asked, so the loop continues until the count is reached or a read
  // of 0 bytes marks the end of the file.
  while (result.bytes < count) {
    ssize_t n = ::pread(fd_, out + result.bytes, count - result.bytes,
                        static_cast<off_t>(position + static_cast<int64_t>(result.bytes)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (IsLockViolation(errno) && result.bytes == 0) {
        result.lockViolation = true;
        return result;
      }
      // An error after some bytes have arrived gives a short read instead of an exception. If 4096
      // of 8192 bytes were read, the caller gets 4096.
      if (result.bytes > 0) return result;
      throw EStreamError("Read error on \"" + path_ + "\": " + ErrnoText(errno));
    }
    if (n == 0) break;
    result.bytes += static_cast<size_t>(n);
  }
  return result;
}

size_t FileStream::WriteAt(int64_t position, const void* buffer, size_t count) {
  if (!writable_ || position < 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  // A short write goes on from the bytes already taken. If a later pwrite fails, the exception
  // leaves the earlier bytes in the file.
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done,
                         static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamError("Write error on \"" + path_ + "\": " + ErrnoText(errno));
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t FileStream::Length() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    throw EStreamError("Cannot read the length of \"" + path_ + "\": " + ErrnoText(errno));
  }
  return static_cast<int64_t>(st.st_size);
}

void FileStream::SetLength(int64_t length) {
  if (!writable_ || length < 0) return;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    throw EStreamError("Cannot set the length of \"" + path_ + "\": " + ErrnoText(errno));
  }
}

void FileStream::Sync() {
  if (!writable_) return;
  // fdatasync also writes the metadata needed to read the data back, such as a changed file size,
  // but may leave out timestamps.
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    throw EStreamError("Cannot write \"" + path_ + "\" to the disk: " + ErrnoText(errno));
  }
}

LockResult FileStream::Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) {
  for (;;) {
    const int error = SetOfdLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length);
    if (error == 0) return LockResult::kGranted;
    // Only a conflict with another holder is worth retrying. Other errors, such as an exclusive
    // lock on a read-only descriptor, end the call even with wait set.
    if (!IsLockViolation(error)) return LockResult::kRefused;
    if (!wait) return LockResult::kLockViolation;
    SleepMilliseconds(kLockRetryMilliseconds);
  }
}

void FileStream::Unlock(uint64_t offset, uint64_t length) {
  SetOfdLock(fd_, F_UNLCK, offset, length);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as existing; a folder does
  // not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void CreateEmptyFile(const std::string& path) {
  // Without O_TRUNC and O_EXCL an existing file opens normally and keeps its contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    throw EFOpenError("Cannot create file \"" + path + "\": " + ErrnoText(error), false);
  }
  ::close(fd);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
