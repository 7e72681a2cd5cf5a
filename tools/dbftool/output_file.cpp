// Whole-or-nothing output files for dbftool export.
#include "tools/dbftool/output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE (glibc)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace dbftool {

namespace fs = std::filesystem;

namespace {

std::function<void()> before_rename_hook;
bool link_only_for_testing = false;

#ifndef _WIN32
// rename() that fails with EEXIST when `to` exists: the kernel's no-replace rename where the
// system and the file system have it, else a hard link under the new name (which cannot replace
// either) and the temporary name removed. Answers 0 or an errno value.
int RenameWithoutReplacing(const char* from, const char* to) {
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
// The C library's rename of Windows never replaces an existing file.
int RenameWithoutReplacing(const char* from, const char* to) {
  return std::rename(from, to) == 0 ? 0 : errno;
}

void SyncFolder(const fs::path&) {}
#endif

}  // namespace

void OutputFile::SetCommitHooksForTesting(std::function<void()> before_rename, bool link_only) {
  before_rename_hook = std::move(before_rename);
  link_only_for_testing = link_only;
}

OutputFile::OutputFile(const std::string& path, bool replace) : path_(path), replace_(replace) {
  CheckTarget();
  std::random_device random;
  const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
    std::string name(1, '.');
    name.append(path_.filename().string())
        .append(".part")
        .append(std::to_string(random() % 1000000));
    const fs::path candidate = folder / name;
    std::error_code ec;
    if (fs::exists(candidate, ec) || ec) continue;
    // Made here so that the name is taken; the writer then opens it again.
    if (FILE* f = std::fopen(candidate.string().c_str(), "wb")) {
      std::fclose(f);
      temporary_ = candidate;
    } else {
      break;
    }
  }
  if (temporary_.empty()) {
    throw std::runtime_error("Cannot write in the folder of \"" + path + "\".");
  }
}

OutputFile::~OutputFile() {
  if (committed_) return;
  std::error_code ec;
  fs::remove(temporary_, ec);
  fs::remove(temporary_.string() + "-journal", ec);  // left by a database writer stopped early
}

void OutputFile::CheckTarget() const {
  std::error_code ec;
  const fs::file_status status = fs::status(path_, ec);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status)) {
    throw std::runtime_error("\"" + path_.string() + "\" is a folder.");
  }
  if (!replace_) {
    throw std::runtime_error("\"" + path_.string() +
                             "\" already exists; it is left as it is (--replace replaces it).");
  }
}

void OutputFile::Commit() {
  CheckTarget();
  if (before_rename_hook) before_rename_hook();
  if (replace_) {
    std::error_code ec;
    fs::rename(temporary_, path_, ec);
    if (ec) {
      throw std::runtime_error("Cannot write \"" + path_.string() + "\": " + ec.message() + ".");
    }
  } else if (const int error =
                 RenameWithoutReplacing(temporary_.string().c_str(), path_.string().c_str())) {
    // A file made by another program since the check is kept as it is.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path_, ec))) CheckTarget();
    throw std::runtime_error("Cannot write \"" + path_.string() + "\": " + std::strerror(error) +
                             ".");
  }
  committed_ = true;
  SyncFolder(path_.has_parent_path() ? path_.parent_path() : fs::path("."));
}

}  // namespace dbftool
