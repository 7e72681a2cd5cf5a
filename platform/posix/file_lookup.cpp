// The case-blind file lookup over a directory listing (POSIX names are case-sensitive).
#include "platform/file_lookup.h"

#include <dirent.h>

#include <string>

#include "platform/file_stream.h"

namespace platform {
namespace {

// Finds a regular file whose name matches except for the case of ASCII letters.
// FindFileIgnoringCase tries the exact path first and lists the folder only when that fails,
// comparing each entry through EqualIgnoringCase. Only the last part of the path is matched this
// way; the folder must be spelled exactly.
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
  if (FileExists(path)) return path;
  const size_t slash = path.find_last_of('/');
  // The slash stays with the folder, so "data/A.dat" splits into "data/" and "A.dat" and the parts
  // can simply be joined again.
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!EqualIgnoringCase(candidate, name)) continue;
    // Among several matches the smallest in byte order wins, whatever order readdir lists them in:
    // "A.DAT" comes before "a.dat".
    if (!best.empty() && candidate >= best) continue;
    if (FileExists(directory + candidate)) best = candidate;
  }
  ::closedir(dir);
  return best.empty() ? std::string() : directory + best;
}

}  // namespace platform
