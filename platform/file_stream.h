// A file opened with the sharing rights of an AccessMode, and the file-system calls around it.
//
// On Windows the rights are the system's own share modes (CreateFileW): an exclusive opener
// lets others read only, every other opener lets everyone in, and a refused opener gets
// EFOpenError with SharingViolation() set. The byte-range locks are LockFileEx locks, which
// also keep other openers from reading and writing the locked bytes (platform/win32/).
//
// Sharing convention. POSIX has no share modes, so the processes of this system keep the
// rights of the AccessMode table among themselves with one reserved byte far above 4 GiB
// (kShareRegionOffset, beyond any data or lock region of the data files):
//
//   opener                          takes on the share byte        refused while
//   amSharedOpen / amSharedCreate   shared OFD lock                an exclusive opener is in
//   amExclusiveOpen / ...Create     exclusive OFD lock             any shared or exclusive
//                                                                  writer is in
//   amReadOnly                      nothing                        never
//
// So an exclusive opener lets others read but not write, a shared opener lets everyone in,
// and a read-only opener allows everything. A refused opener gets EFOpenError with
// SharingViolation() set. The locks are open-file-description locks (F_OFD_SETLK): they
// belong to the open file, so two opens of one file in one process exclude each other just
// as two processes do, and they vanish when the file is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/access_mode.h"
#include "platform/stream.h"

namespace platform {

inline constexpr uint64_t kShareRegionOffset = uint64_t{1} << 62;

// The characters that end a folder name in a path: "/", and on Windows "\\" too.
#ifdef _WIN32
inline constexpr const char kPathSeparators[] = "/\\";
#else
inline constexpr const char kPathSeparators[] = "/";
#endif
inline bool IsPathSeparator(char c) { return c == '/' || (kPathSeparators[1] != 0 && c == '\\'); }
inline constexpr uint64_t kShareRegionLength = 1;

class FileStream : public Stream {
 public:
  // Opens an existing file with the rights of `mode` (not amMemory). Never creates and never
  // truncates: the caller does both (see CreateEmptyFile, SetLength). Throws EFOpenError.
  static std::unique_ptr<FileStream> Open(const std::string& path, AccessMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  ReadResult ReadAt(int64_t position, void* buffer, size_t count) override;
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override;
  int64_t Length() override;
  void SetLength(int64_t length) override;
  bool Writable() const override { return writable_; }
  void Sync() override;
  LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override;
  void Unlock(uint64_t offset, uint64_t length) override;

  const std::string& path() const { return path_; }

 private:
#ifdef _WIN32
  struct HeldLock {
    uint64_t offset;
    uint64_t length;
    bool exclusive;
  };
  FileStream(void* handle, std::string path, bool writable);
  void* handle_;
  std::vector<HeldLock> locks_;  // the ranges this handle holds, as they were taken
#else
  FileStream(int fd, std::string path, bool writable);
  int fd_;
#endif
  std::string path_;
  bool writable_;
};

bool FileExists(const std::string& path);
// Creates the file when missing (an existing file is left as it is). Throws EFOpenError.
void CreateEmptyFile(const std::string& path);
// Removes the file; false when it could not be removed.
bool DeleteFile(const std::string& path);

}  // namespace platform
