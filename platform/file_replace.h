// Replacing a set of files as one change: afterwards either every destination holds its new
// content, complete and on disk, or every destination is exactly as it was before.
//
//   1. Each source is copied, start to end, to a new temporary file in its destination's folder
//      ("<destination>.tmp-<unique>"), which is synced to disk and closed.
//   2. Only when every copy is complete: each destination that exists keeps its old content
//      under a second temporary name ("<destination>.old-<unique>", a hard link, or the file
//      moved there where links cannot be made); each temporary copy is then renamed to its
//      destination, and every destination folder is synced.
//   3. The old contents kept in step 2 are removed, and the folders synced again.
//
// Any failure in steps 1 and 2 undoes everything done so far: the temporary copies are removed,
// every destination gets its old content back (or is removed again when it did not exist), and
// EFileCopyError names the file and the reason. Nothing is ever written outside the
// destinations' folders. A failure in step 3 leaves a stale old copy behind and is not an
// error: the new set is complete.
//
// The sources are read with plain reads and no locks: whoever calls keeps the sources' writers
// out while the copy runs, so that the copies belong together.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileCopy {
  std::string source;       // the file whose content is copied
  std::string destination;  // the file that gets it (made when missing, else replaced)
};

// A set of copies that could not be made; every destination is as it was.
class EFileCopyError : public std::runtime_error {
 public:
  EFileCopyError(std::string file, std::string reason, int error_number = 0)
      : std::runtime_error("Cannot copy to \"" + file + "\": " + reason),
        file_(std::move(file)),
        reason_(std::move(reason)),
        error_number_(error_number) {}
  // The file the failure concerns (a source or a destination).
  const std::string& File() const { return file_; }
  // The system's reason, in its words (e.g. "No space left on device").
  const std::string& Reason() const { return reason_; }
  // The system's error number; 0 when the file was refused (not a regular file, named twice).
  int ErrorNumber() const { return error_number_; }

 private:
  std::string file_;
  std::string reason_;
  int error_number_;
};

// The names of the two temporary files of each destination: the destination's name followed by
// these suffixes. Empty: a suffix no other run uses (".tmp-<unique>", ".old-<unique>"). Fixed
// suffixes let a later run find what a change cut short left behind (the restore of a backup
// does so at start-up); a temporary name that exists already makes the change fail.
struct FileReplaceNames {
  std::string temporary_suffix;  // the new content, until renamed to the destination
  std::string kept_suffix;       // the old content, until the change is complete
};

// Makes every copy of `copies` as described at the top of this file. A destination that exists
// and is not a regular file (a folder, a link, a device) is refused before anything is written.
// Two copies may not share a destination. Throws EFileCopyError.
void CopyFilesReplacing(const std::vector<FileCopy>& copies, const FileReplaceNames& names = {});

// Writes `bytes` as the whole new content of `destination` the same way: a complete temporary
// file in its folder, synced, then renamed over it, the folder synced. A destination that
// exists and is not a regular file (a link, a folder) is refused, so nothing is ever written
// through a link. Throws EFileCopyError; the destination is then as it was.
void WriteFileReplacing(const std::string& destination, std::string_view bytes);

// Test hook: called before each system call of the copy with the step's name ("create",
// "write", "sync", "keep", "rename", "sync folder") and the path concerned; a non-zero answer
// makes that call fail with this error number, as a full disk (ENOSPC) or an I/O error would.
// An empty function removes the hook.
void SetFileCopyFaultForTesting(
    std::function<int(const std::string& step, const std::string& path)> fault);

}  // namespace platform
