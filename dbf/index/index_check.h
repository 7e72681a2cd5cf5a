// Verifying the tree of a tag: page layout, separators, key order and leaf depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

class TIndexFile;

struct TIndexCheckEntry {
  int32_t recNo;
  std::string key;
};

struct TIndexCheckResult {
  std::vector<std::string> problems;      // one line each; empty when the tree is sound
  std::vector<TIndexCheckEntry> entries;  // the leaf entries in tree order
};

// Reads every page of the selected tag straight from the file (the tag's position is left as
// it is) and checks the invariants of the tree. Never writes.
TIndexCheckResult CheckSelectedTag(TIndexFile& index);

}  // namespace dbf
