// TDbfIndexDef: one index definition of the dataset (a tag name or an index file name, the key
// expression and the options), and the options of a tag.
#pragma once

#include <cstdint>
#include <string>

namespace dbf {

// Options of an index, stored as one byte with these bit numbers.
enum TIndexOption : uint8_t {
  ixPrimary = 0,
  ixUnique = 1,
  ixDescending = 2,
  ixCaseInsensitive = 3,
  ixExpression = 4,
  ixNonMaintained = 5,
};

using TIndexOptions = uint8_t;

constexpr TIndexOptions IndexOptionBit(TIndexOption option) {
  return static_cast<TIndexOptions>(1u << option);
}
constexpr bool HasIndexOption(TIndexOptions options, TIndexOption option) {
  return (options & IndexOptionBit(option)) != 0;
}

class TDbfIndexDef {
 public:
  // Stored trimmed and upper-cased (ANSI rules).
  void SetIndexFile(const std::string& value);
  void SetSortField(const std::string& value);
  void SetOptions(TIndexOptions value) { options_ = value; }
  const std::string& IndexFile() const { return indexFile_; }
  const std::string& SortField() const { return sortField_; }
  TIndexOptions Options() const { return options_; }
  bool FromIndexFile() const { return fromIndexFile_; }
  void SetFromIndexFile(bool value) { fromIndexFile_ = value; }

  // Copies the three stored properties; FromIndexFile stays as it is.
  void Assign(const TDbfIndexDef& other);

 private:
  std::string indexFile_;
  std::string sortField_;
  TIndexOptions options_ = 0;
  bool fromIndexFile_ = false;
};

// Upper case by the rules of the ANSI code page (1252): a-z, and the accented letters
// 0xE0-0xFE except 0xF7 become 0xC0-0xDE; 0x9A, 0x9C, 0x9E, 0xFF become 0x8A, 0x8C, 0x8E, 0x9F.
std::string AnsiUpperCase(const std::string& text);
// Blanks and control characters removed from both ends.
std::string TrimText(const std::string& text);

}  // namespace dbf
