// Whole-or-nothing output files for dbftool export.
#include "tools/dbftool/output_file.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace dbftool {

namespace fs = std::filesystem;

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
  std::error_code ec;
  fs::rename(temporary_, path_, ec);
  if (ec) {
    throw std::runtime_error("Cannot write \"" + path_.string() + "\": " + ec.message() + ".");
  }
  committed_ = true;
}

}  // namespace dbftool
