// A file that a command writes whole or not at all: written under a temporary name beside
// it, put in place by Commit(), removed when the command fails.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dbftool {

class OutputFile {
 public:
  // Throws when `path` exists and `replace` is false, when it is anything but a regular file
  // (a folder, a link, a device, a pipe), or when its folder cannot be written.
  OutputFile(const std::string& path, bool replace);
  ~OutputFile();  // removes the temporary file when Commit() did not run
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary name to write to (UTF-8). Made for this export alone, it holds a lock while
  // the export runs; the temporary files that killed exports left behind are removed first.
  std::string TemporaryPath() const;
  // Puts the written file in place under its own name: without --replace it never takes the
  // place of a file that appeared meanwhile. The folder is then written to disk.
  void Commit();

  // Test hooks: `before_rename` runs between the last check of the target and the move; with
  // `link_only` the move takes the path of systems whose rename cannot refuse to replace.
  static void SetCommitHooksForTesting(std::function<void()> before_rename, bool link_only);
  // Test hook: the numbers of the temporary names to try, in order, instead of random ones
  // (empty: random ones again).
  static void SetTemporaryNumbersForTesting(std::vector<unsigned> numbers);

 private:
  void CheckTarget() const;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  bool replace_;
  int fd_ = -1;  // the temporary file, open (and locked) until the export ends
  bool committed_ = false;
};

}  // namespace dbftool
