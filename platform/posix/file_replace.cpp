// The file calls of a replace with POSIX: copies synced with fsync, old contents kept by hard
// links, renames, and the folders synced after them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system_primitives.h"

namespace platform::os {
namespace {

// Carries out the single file steps of a replace and reports each failure as a CallResult with the
// errno and its text. A default CallResult means success, and outputs are set only then. The
// handles from OpenToRead and CreateNew belong to the caller, who ends them with CloseFile.
CallResult Error(int error) { return CallResult{error, std::strerror(error)}; }

int Descriptor(FileHandle file) { return static_cast<int>(file); }

}  // namespace

CallResult KindOf(const std::string& path, PathKind* kind) {
  struct stat info;
  // lstat does not follow symbolic links, so a link counts as kOther even when it points to a
  // regular file.
  if (::lstat(path.c_str(), &info) == 0) {
    *kind = S_ISREG(info.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
    return {};
  }
  const int error = errno;
  // A missing file is an answer, not an error; other failures are reported.
  if (error != ENOENT) return Error(error);
  *kind = PathKind::kMissing;
  return {};
}

CallResult OpenToRead(const std::string& path, FileHandle* file, bool* regular) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    return Error(error);
  }
  *file = fd;
  *regular = S_ISREG(info.st_mode);
  return {};
}

CallResult CreateNew(const std::string& path, FileHandle* file) {
  // O_EXCL makes the call fail if the name already exists, so an existing file is never opened or
  // overwritten here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error(errno);
  *file = fd;
  return {};
}

CallResult ReadSome(FileHandle file, char* buffer, size_t size, size_t* count) {
  // A read interrupted by a signal is repeated. A count of 0 with success means the end of the
  // file.
  for (;;) {
    const ssize_t n = ::read(Descriptor(file), buffer, size);
    if (n >= 0) {
      *count = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return Error(errno);
  }
}

CallResult WriteSome(FileHandle file, const char* data, size_t size, size_t* written) {
  for (;;) {
    const ssize_t n = ::write(Descriptor(file), data, size);
    // The system may take fewer bytes than asked; the caller must go on from the written count.
    if (n >= 0) {
      *written = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return Error(errno);
  }
}

CallResult SyncFile(FileHandle file) {
  if (::fsync(Descriptor(file)) != 0) return Error(errno);
  return {};
}

CallResult CloseFile(FileHandle file) {
  if (::close(Descriptor(file)) != 0) return Error(errno);
  return {};
}

CallResult Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error(errno);
  return {};
}

CallResult KeepAside(const std::string& path, const std::string& kept, bool* moved) {
  // A hard link gives the contents a second name while the path stays in place. Where linking
  // fails, the rename keeps the contents but leaves the path missing, which moved tells the
  // caller.
  if (::link(path.c_str(), kept.c_str()) == 0) {
    *moved = false;
    return {};
  }
  if (::rename(path.c_str(), kept.c_str()) == 0) {
    *moved = true;
    return {};
  }
  return Error(errno);
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

CallResult SyncFolder(const std::string& folder) {
  // fsync needs a descriptor, so the folder itself is opened, read-only.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error(errno);
  CallResult result;
  // Some file systems cannot sync a folder (EINVAL): their renames are then as durable as
  // they can be made.
  if (::fsync(fd) != 0 && errno != EINVAL) result = Error(errno);
  ::close(fd);
  return result;
}

std::string ProcessNumber() { return std::to_string(::getpid()); }

}  // namespace platform::os
