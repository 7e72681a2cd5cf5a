// A file that a command writes whole or not at all: written under a temporary name beside
// it, put in place by Commit(), removed when the command fails.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace dbftool {

class OutputFile {
 public:
  // Throws when `path` exists and `replace` is false, or when its folder cannot be written.
  OutputFile(const std::string& path, bool replace);
  ~OutputFile();  // removes the temporary file when Commit() did not run
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary name to write to.
  std::string TemporaryPath() const { return temporary_.string(); }
  // Puts the written file in place under its own name: without --replace it never takes the
  // place of a file that appeared meanwhile. The folder is then written to disk.
  void Commit();

  // Test hooks: `before_rename` runs between the last check of the target and the move; with
  // `link_only` the move takes the path of systems whose rename cannot refuse to replace.
  static void SetCommitHooksForTesting(std::function<void()> before_rename, bool link_only);

 private:
  void CheckTarget() const;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  bool replace_;
  bool committed_ = false;
};

}  // namespace dbftool
