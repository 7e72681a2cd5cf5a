// The case-blind file lookup over a directory listing (names on POSIX systems are
// case-sensitive; on Windows the exact name already matches any case).
#include "platform/file_lookup.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_stream.h"

namespace platform {
namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string FindFileIgnoringCase(const std::string& path) {
#ifndef _WIN32
  if (FileExists(path)) return path;
#endif
  // On Windows the name as asked opens the file in any case; the listing gives its spelling.
  const size_t slash = path.find_last_of(kPathSeparators);
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  std::error_code error;
  std::filesystem::directory_iterator entries(directory.empty() ? "." : directory, error);
  if (error) return {};
  std::string best;
  for (const auto& entry : entries) {
    const std::string candidate = entry.path().filename().string();
    if (!EqualIgnoringCase(candidate, name)) continue;
    if (candidate == name) {
      if (FileExists(directory + candidate)) return directory + candidate;
      continue;
    }
    if (!best.empty() && candidate >= best) continue;
    if (FileExists(directory + candidate)) best = candidate;
  }
  return best.empty() ? std::string() : directory + best;
}

}  // namespace platform
