// UTF-8 file names at the system's boundary.
#include "tools/dbftool/paths.h"

namespace dbftool {

#ifdef _WIN32
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

FILE* OpenFile(const std::string& utf8, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(PathOf(utf8).c_str(), wide_mode.c_str());
}
#else
// The bytes as they are: a name need not be valid UTF-8 on these systems.
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

FILE* OpenFile(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }
#endif

}  // namespace dbftool
