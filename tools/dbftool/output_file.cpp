// Whole-or-nothing output files for dbftool export.
#include "tools/dbftool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <stdio.h>  // renameat2, RENAME_NOREPLACE (glibc)
#include <sys/file.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "tools/dbftool/paths.h"

namespace dbftool {

namespace fs = std::filesystem;

namespace {

std::function<void()> before_rename_hook;
bool link_only_for_testing = false;
std::vector<unsigned> temporary_numbers_for_testing;

#ifndef _WIN32
// rename() that fails with EEXIST when `to` exists: the kernel's no-replace rename where the
// system and the file system have it, else a hard link under the new name (which cannot replace
// either) and the temporary name removed. Answers 0 or an errno value.
int RenameWithoutReplacing(const fs::path& from_path, const fs::path& to_path) {
  const char* from = from_path.c_str();
  const char* to = to_path.c_str();
#ifdef RENAME_NOREPLACE
  if (!link_only_for_testing) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  }
#endif
  if (link(from, to) == 0) {
    unlink(from);  // the file is in place; a temporary name left behind is only a stray link
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // A file system without hard links either: the plain rename right after a last check.
  struct stat target;
  if (lstat(to, &target) == 0) return EEXIST;
  return rename(from, to) == 0 ? 0 : errno;
}

// Writes the folder's entries to disk, so that the renamed file survives a power loss.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems cannot sync a folder; the file itself is already on disk
  close(fd);
}
#else
// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces an existing file.
int RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
}

void SyncFolder(const fs::path&) {}
#endif

// The temporary names of an export to `target`: "." + its name + ".part" + digits, and the
// journal a database writer keeps beside one ("-journal" after it).
bool IsTemporaryName(const std::string& name, const std::string& target, bool& journal) {
  const std::string prefix = "." + target + ".part";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  std::string digits = name.substr(prefix.size());
  journal = digits.size() > 8 && digits.compare(digits.size() - 8, 8, "-journal") == 0;
  if (journal) digits.resize(digits.size() - 8);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

#ifndef _WIN32
// A temporary file of ours that no export holds any more (its writer was killed): an export
// holds a lock on its temporary file until it is put in place or removed.
bool IsStale(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  // Removed while the lock is held, so that no export can take it up in between.
  const bool stale = ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(file.c_str()) == 0;
  close(fd);
  return stale;
}
#else
// Windows does not delete a file that a running export holds open.
bool IsStale(const fs::path& file) { return DeleteFileW(file.c_str()) != 0; }
#endif

// Removes the temporary files that killed exports to `target` left in its folder.
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& target) {
  const std::string name = Utf8Of(target.filename());
  std::error_code ec;
  std::vector<fs::path> journals;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    bool journal = false;
    if (!IsTemporaryName(Utf8Of(entry.path().filename()), name, journal)) continue;
    if (journal) {
      journals.push_back(entry.path());
    } else {
      IsStale(entry.path());
    }
  }
  // A journal whose database is gone belongs to no export any more.
  for (const fs::path& journal : journals) {
    fs::path::string_type main = journal.native();
    main.resize(main.size() - 8);  // "-journal"
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(fs::path(main), missing)) &&
        fs::is_regular_file(fs::symlink_status(journal, missing))) {
      fs::remove(journal, missing);
    }
  }
}

// Makes the temporary file `candidate` for this export only: refused when any name (a link
// too, even one that leads nowhere) is already there. Answers its descriptor, -1 when the
// name is taken, or throws.
int CreateTemporary(const fs::path& candidate, const std::string& target) {
#ifndef _WIN32
  const int fd =
      open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return -1;
  if (fd >= 0) {
    // Held until the export ends: the next export knows the file is in use. The name must
    // still be this file once the lock is held (a cleanup may have taken it just before).
    struct stat mine, named;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && lstat(candidate.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
      return fd;
    }
    close(fd);
    return -1;
  }
#else
  const int fd =
      _wopen(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd >= 0) return fd;
  if (errno == EEXIST) return -1;
#endif
  throw std::runtime_error("Cannot write in the folder of \"" + target +
                           "\": " + std::strerror(errno) + ".");
}

}  // namespace

void OutputFile::SetTemporaryNumbersForTesting(std::vector<unsigned> numbers) {
  temporary_numbers_for_testing = std::move(numbers);
}

void OutputFile::SetCommitHooksForTesting(std::function<void()> before_rename, bool link_only) {
  before_rename_hook = std::move(before_rename);
  link_only_for_testing = link_only;
}

OutputFile::OutputFile(const std::string& path, bool replace)
    : path_(PathOf(path)), replace_(replace) {
  CheckTarget();
  const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  RemoveStaleTemporaries(folder, path_);
  std::random_device random;
  const std::vector<unsigned>& fixed = temporary_numbers_for_testing;
  const size_t attempts = fixed.empty() ? 100 : fixed.size();
  for (size_t attempt = 0; attempt < attempts && temporary_.empty(); ++attempt) {
    const unsigned number = fixed.empty() ? random() % 1000000 : fixed[attempt];
    const fs::path candidate =
        folder / PathOf("." + Utf8Of(path_.filename()) + ".part" + std::to_string(number));
    fd_ = CreateTemporary(candidate, path);
    if (fd_ >= 0) temporary_ = candidate;
  }
  if (temporary_.empty()) {
    throw std::runtime_error("Cannot write in the folder of \"" + path + "\".");
  }
}

OutputFile::~OutputFile() {
  if (!committed_) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    fs::remove(fs::path(temporary_.native() + fs::path("-journal").native()), ec);
  }
  if (fd_ >= 0) close(fd_);
}

std::string OutputFile::TemporaryPath() const { return Utf8Of(temporary_); }

void OutputFile::CheckTarget() const {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path_, ec);
  if (!fs::exists(status)) return;
  const std::string name = "\"" + Utf8Of(path_) + "\"";
  if (fs::is_directory(status)) throw std::runtime_error(name + " is a folder.");
  if (fs::is_symlink(status)) {
    throw std::runtime_error(name +
                             " is a link; it is left as it is (--replace replaces only a "
                             "regular file).");
  }
  if (!fs::is_regular_file(status)) {
    throw std::runtime_error(name +
                             " is not a regular file (a device, a pipe or a socket); it is "
                             "left as it is.");
  }
  if (!replace_) {
    throw std::runtime_error(name +
                             " already exists; it is left as it is (--replace replaces it).");
  }
}

void OutputFile::Commit() {
#ifdef _WIN32
  // Windows moves no file that is open; the lock is for POSIX systems only.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
#endif
  CheckTarget();
  if (before_rename_hook) before_rename_hook();
  if (replace_) {
    std::error_code ec;
    fs::rename(temporary_, path_, ec);
    if (ec) {
      throw std::runtime_error("Cannot write \"" + Utf8Of(path_) + "\": " + ec.message() + ".");
    }
  } else if (const int error = RenameWithoutReplacing(temporary_, path_)) {
    // A file made by another program since the check is kept as it is.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path_, ec))) CheckTarget();
    throw std::runtime_error("Cannot write \"" + Utf8Of(path_) + "\": " + std::strerror(error) +
                             ".");
  }
  committed_ = true;
  SyncFolder(path_.has_parent_path() ? path_.parent_path() : fs::path("."));
}

}  // namespace dbftool
