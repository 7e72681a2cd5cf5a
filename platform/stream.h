// The byte stream under every data file: positioned reads and writes, length, byte-range locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// What a byte-range lock request came to.
enum class LockResult {
  kGranted,
  kLockViolation,  // another opener holds an overlapping region
  kRefused,        // any other refusal (for instance an exclusive lock on a read-only stream)
};

struct ReadResult {
  size_t bytes = 0;            // bytes read; fewer than asked at the end of the stream
  bool lockViolation = false;  // nothing read because another opener locks the bytes
};

// The stream could not be opened: missing rights, or the sharing rights of another opener
// (SharingViolation() is then true). This is the platform's file-open error.
class EFOpenError : public std::runtime_error {
 public:
  EFOpenError(const std::string& message, bool sharing_violation)
      : std::runtime_error(message), sharing_violation_(sharing_violation) {}
  bool SharingViolation() const { return sharing_violation_; }

 private:
  bool sharing_violation_;
};

// A read or write that the operating system failed (disk full, I/O error).
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or a memory buffer seen as bytes addressed from 0. Positions are absolute: a stream
// has no current position of its own.
class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to `count` bytes at `position` into `buffer`.
  virtual ReadResult ReadAt(int64_t position, void* buffer, size_t count) = 0;
  // Writes `count` bytes at `position`, growing the stream as needed. Returns the number of
  // bytes taken: 0 on a read-only stream, which keeps its contents unchanged.
  virtual size_t WriteAt(int64_t position, const void* buffer, size_t count) = 0;
  virtual int64_t Length() = 0;
  // Truncates or extends (with zero bytes) to `length`. Nothing on a read-only stream.
  virtual void SetLength(int64_t length) = 0;
  virtual bool Writable() const = 0;
  // Makes every byte written so far durable: on the disk, not only in the system's cache (a
  // power cut keeps it). EStreamError when the system reports a failure. Nothing to do for a
  // stream that is not a file.
  virtual void Sync() {}

  // Byte-range locks: `exclusive` excludes every other lock on overlapping bytes, a shared
  // lock only exclusive ones. With `wait`, a lock violation is retried every 10 ms without
  // limit; any other refusal ends the wait. Two opens of one file exclude each other even
  // inside one process.
  virtual LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) = 0;
  virtual void Unlock(uint64_t offset, uint64_t length) = 0;
};

}  // namespace platform
