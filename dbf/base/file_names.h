// File-name helpers for the files that belong to a table (".dbt", ".mdx").
#pragma once

#include <string>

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

}  // namespace dbf
