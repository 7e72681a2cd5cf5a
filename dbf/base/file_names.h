// File-name helpers for the files that belong to a table (".dbt", ".mdx").
#pragma once

#include <string>

#include "platform/file_lookup.h"

namespace dbf {

// `path` with its extension (from the last "." of the last path component) replaced by
// `extension` (which includes its dot); appended when there is none.
inline std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return path + extension;
  }
  return path.substr(0, dot) + extension;
}

// True when the last path component of `path` has an extension.
inline bool HasFileExt(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The file of table `tablePath` with `extension` (".dbt", ".fpt", ".mdx", dot included): the
// existing one whatever the case of its name and extension (the name spelled as below first,
// else the first match in byte order); when there is none, the name a new file gets: the
// table's name with the extension in the case of the table's own extension (upper case when
// that is all upper case, otherwise lower case).
inline std::string CompanionFileName(const std::string& tablePath, const std::string& extension) {
  const size_t slash = tablePath.find_last_of('/');
  const size_t dot = tablePath.find_last_of('.');
  bool upper = false;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    bool sawLetter = false;
    upper = true;
    for (size_t i = dot + 1; i < tablePath.size(); ++i) {
      const char c = tablePath[i];
      if (c >= 'a' && c <= 'z') upper = false;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) sawLetter = true;
    }
    upper = upper && sawLetter;
  }
  std::string ext = extension;
  for (char& c : ext) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string wanted = ChangeFileExt(tablePath, ext);
  const std::string found = platform::FindFileIgnoringCase(wanted);
  return found.empty() ? wanted : found;
}

}  // namespace dbf
