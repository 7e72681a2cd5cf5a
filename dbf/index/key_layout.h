// TKeyLayout: the facts of a tag's keys that its pages need, fixed while the tag is selected.
//
// A layout is made from the tag header when a tag is selected or its header is read again:
// key length, key record length, keys per page, the entry and page header sizes of the form,
// the sentinel entries, and how two keys compare (with the file's collation for character
// keys). A tag's tree (tag_tree.h) holds its layout and its levels point at it in place of
// the file; the file replaces it as a whole, never field by field.
//
// TKeyCollation: the collation of a file's character keys (locale, its code page and the
// table's code page), the translation of a key into the collation's page, and the comparison
// under the locale with its small caches (results, never file content).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

// Keys compared byte by byte, no locale consulted.
inline constexpr uint32_t kBinaryCollation = 0x0A03;
inline constexpr uint32_t kUnknownLocale = 0x10000;
// The longest sentinel entry: an entry header and the longest key, with room to spare.
inline constexpr size_t kSentinelSize = 128;

class TKeyCollation {
 public:
  // The locale `lcid` (kBinaryCollation: bytes) over the table's code page set before.
  void SetCollation(uint32_t lcid);
  void SetTableCodePage(int codePage) { tableCodePage_ = codePage; }
  uint32_t Collation() const { return collation_; }
  int CollationCodePage() const { return collationCodePage_; }
  bool Binary() const { return collation_ == kBinaryCollation; }

  // A key of `length` bytes from the table's code page into the collation's (in place allowed).
  void Translate(const uint8_t* source, uint8_t* destination, int length) const;
  // Character keys under the locale; `convertA`: a is in the table's page (else translated).
  int CompareCharacterKeys(const uint8_t* a, const uint8_t* b, int length, bool convertA) const;
  // Appends the sort key of a stored key (in the table's page): bytes in the order of
  // CompareCharacterKeys(a, b, length, true), equal for keys it finds equal. False, `out`
  // unchanged, when the comparison takes another way than the one the sort key follows.
  bool AppendSortKey(const uint8_t* key, int length, std::string& out) const;

 private:
  int CompareUncached(const uint8_t* a, const uint8_t* b, int length, bool convertA) const;

  uint32_t collation_ = 0;
  int collationCodePage_ = 0;
  int tableCodePage_ = 0;
  mutable std::vector<uint8_t> localKey_;  // scratch for the key comparisons under a locale
  mutable std::vector<uint8_t> localKey2_;
  // The last comparison under a locale, by its operands' bytes and settings: a walk along equal
  // keys compares the same two keys again and again.
  struct LastComparison {
    static constexpr size_t kMaxKey = 128;
    std::array<uint8_t, kMaxKey> a{}, b{};
    size_t length = 0;
    bool convertA = false;
    uint32_t collation = 0;
    int collationCodePage = 0, tableCodePage = 0;
    int result = 0;
    bool valid = false;
  };
  mutable LastComparison lastComparison_;
  // The first operand of the last comparison as UTF-16, by its bytes and conversion table.
  struct LastKeyText {
    static constexpr size_t kMaxKey = 128;
    std::array<uint8_t, kMaxKey> bytes{};
    std::array<char16_t, kMaxKey> text{};
    size_t length = 0;
    const char16_t* table = nullptr;
    bool valid = false;
  };
  mutable LastKeyText lastKeyText_;
};

enum class TKeyComparison { kBinary, kLocale, kPacked, kDouble };

struct TKeyLayout {
  int keyLength = 0;
  int keyRecordLength = 0;
  int keysPerPage = 0;
  int entryHeaderSize = 4;  // 4 multiple-index form, 8 single-index form
  int pageHeaderSize = 8;   // 8 multiple-index form, 4 single-index form
  char keyType = 'C';
  bool descending = false;
  TKeyComparison comparison = TKeyComparison::kBinary;
  const TKeyCollation* collation = nullptr;
  // The positions before the first and after the last entry of a level: entries of zeros,
  // told apart by their address.
  uint8_t* beforeFirst = nullptr;
  uint8_t* afterLast = nullptr;

  bool IsSentinel(const uint8_t* entry) const { return entry == beforeFirst || entry == afterLast; }
  // Two keys as stored, inverted for a descending tag.
  int Compare(const uint8_t* a, const uint8_t* b) const { return Ordered(a, b, true); }
  // A search key (already in the collation's page) against a stored key.
  int CompareSearchKey(const uint8_t* key, const uint8_t* entryKey) const {
    return Ordered(key, entryKey, false);
  }
  // A character key into the form the search compares; other keys are copied.
  void Translate(const uint8_t* source, uint8_t* destination) const;
  // Why keys of this layout cannot be compared (empty when they can): a key type whose keys
  // have a length of their own (packed numbers of 12 bytes, doubles of 8) with another key
  // length, or entries shorter than their keys. A comparison reads that many bytes of each
  // key: a layout with a fault is never used.
  std::string Fault() const;

 private:
  int Ordered(const uint8_t* a, const uint8_t* b, bool convertA) const;
};

}  // namespace dbf
