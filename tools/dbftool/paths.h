// File names as dbftool gets them (UTF-8 on every system) and as the system takes them: on
// Windows wide names end to end, never the ANSI code page, which lacks most characters.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace dbftool {

// The path named by the UTF-8 text `utf8`.
std::filesystem::path PathOf(const std::string& utf8);
// The UTF-8 text of `path`, for messages and for the engine, which takes UTF-8 names.
std::string Utf8Of(const std::filesystem::path& path);
// std::fopen of a UTF-8 name.
FILE* OpenFile(const std::string& utf8, const char* mode);

}  // namespace dbftool
