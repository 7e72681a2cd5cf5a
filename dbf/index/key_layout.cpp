// Key layouts of tags: the collation of character keys, key translation and key comparison.
#include "dbf/index/key_layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dbf/base/translate_text.h"
#include "dbf/index/index_key.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace dbf {

// Brings character keys from the table's code page into the collation's and orders them under the
// locale, while TKeyLayout picks the comparison that fits a tag's key type and checks that the key
// length suits it. Ordered hands locale keys to CompareCharacterKeys, which answers from the last
// result or goes on to CompareUncached. The const comparisons write the caches and scratch
// buffers, so threads sharing one TKeyCollation must take turns.
void TKeyCollation::SetCollation(uint32_t lcid) {
  collation_ = lcid;
  if (lcid == kBinaryCollation) {
    // The value is copied here, so SetTableCodePage has to run before this call.
    collationCodePage_ = tableCodePage_;
  } else {
    const int codePage = platform::LocaleAnsiCodePage(lcid);
    collationCodePage_ = codePage > 0 ? codePage : platform::AnsiCodePage();
  }
}

void TKeyCollation::Translate(const uint8_t* source, uint8_t* destination, int length) const {
  if (collation_ == kBinaryCollation || tableCodePage_ == collationCodePage_ ||
      tableCodePage_ <= 0 || collationCodePage_ <= 0) {
    // memmove, because source and destination may be the same buffer or overlap.
    if (source != destination) std::memmove(destination, source, length);
    return;
  }
  // Two single-byte pages: byte for byte, the length unchanged.
  if (const uint8_t* map = platform::SingleByteMap(tableCodePage_, collationCodePage_)) {
    // Works in place too: each byte is read before its own position is written.
    for (int i = 0; i < length; ++i) destination[i] = map[source[i]];
    return;
  }
  // Conversion through a copy: the result never grows past the key length. Keys are short:
  // the copy sits on the stack unless the key is unusually long.
  constexpr int kStackKey = 256;
  uint8_t stackCopy[kStackKey];
  char stackOut[kStackKey + 1];
  std::vector<uint8_t> heapCopy;
  std::vector<char> heapOut;
  uint8_t* copy = stackCopy;
  char* out = stackOut;
  if (length > kStackKey) {
    heapCopy.resize(length);
    heapOut.resize(length + 1);
    copy = heapCopy.data();
    out = heapOut.data();
  }
  // The copy lets destination be source, and keeps the original bytes for the case where the
  // conversion fails.
  std::memcpy(copy, source, length);
  std::memset(out, 0, length + 1);
  const int got = dbf::TranslateText(tableCodePage_, collationCodePage_,
                                     reinterpret_cast<const char*>(copy), length, out);
  // A failed conversion leaves the key as it was, so there is still a full-length key to compare.
  if (got <= 0) {
    std::memmove(destination, copy, length);
    return;
  }
  // The key keeps its fixed length: with length 10 and 7 bytes converted, bytes 7 to 9 are zero; a
  // longer result is cut at 10.
  std::memset(destination, 0, length);
  std::memcpy(destination, out, std::min(got, length));
}

int TKeyCollation::CompareCharacterKeys(const uint8_t* a, const uint8_t* b, int length,
                                        bool convertA) const {
  LastComparison& last = lastComparison_;
  const size_t n = static_cast<size_t>(length);
  // Empty keys and those over 128 bytes, which the cache arrays cannot hold, bypass the cache.
  if (n == 0 || n > LastComparison::kMaxKey) return CompareUncached(a, b, length, convertA);
  // The settings are part of the match, so a change of collation or code page needs no clearing of
  // the cache: the old result just stops matching.
  if (last.valid && last.length == n && last.convertA == convertA && last.collation == collation_ &&
      last.collationCodePage == collationCodePage_ && last.tableCodePage == tableCodePage_ &&
      std::memcmp(last.b.data(), b, n) == 0 && std::memcmp(last.a.data(), a, n) == 0) {
    return last.result;
  }
  const int result = CompareUncached(a, b, length, convertA);
  std::memcpy(last.a.data(), a, n);
  std::memcpy(last.b.data(), b, n);
  last.length = n;
  last.convertA = convertA;
  last.collation = collation_;
  last.collationCodePage = collationCodePage_;
  last.tableCodePage = tableCodePage_;
  last.result = result;
  last.valid = true;
  return result;
}

// Keys of up to 256 bytes are compared as UTF-16 when both tables exist and the collation's page
// is installed; the rest go through Translate and a comparison in that page.
int TKeyCollation::CompareUncached(const uint8_t* a, const uint8_t* b, int length,
                                   bool convertA) const {
  // Keys of single-byte pages go to UTF-16 through one table per side, on the stack: the same
  // characters as translating the key (Translate) and reading it in the collation page.
  constexpr int kStackKey = 256;
  if (length <= kStackKey && collationCodePage_ > 0) {
    const char16_t* direct = platform::SingleByteToUtf16Table(collationCodePage_);
    const bool translates = !(collation_ == kBinaryCollation ||
                              tableCodePage_ == collationCodePage_ || tableCodePage_ <= 0);
    const char16_t* translated =
        translates ? platform::SingleByteToUtf16Via(tableCodePage_, collationCodePage_) : direct;
    if (direct != nullptr && translated != nullptr &&
        platform::IsCodePageInstalled(collationCodePage_)) {
      // A search key is already in the collation's page and must not be converted twice; b is a
      // stored key and takes the translated table.
      const char16_t* tableA = convertA ? translated : direct;
      const size_t n = static_cast<size_t>(length);
      // The first operand is the same search key through a whole search: converted once.
      char16_t ua[kStackKey];
      const char16_t* textA = ua;
      LastKeyText& lastA = lastKeyText_;
      // Keys of 129 to 256 bytes do not fit the cached text and are converted into ua at each
      // call.
      if (n <= LastKeyText::kMaxKey) {
        if (!(lastA.valid && lastA.table == tableA && lastA.length == n &&
              std::memcmp(lastA.bytes.data(), a, n) == 0)) {
          for (size_t i = 0; i < n; ++i) lastA.text[i] = tableA[a[i]];
          std::memcpy(lastA.bytes.data(), a, n);
          lastA.length = n;
          lastA.table = tableA;
          lastA.valid = true;
        }
        textA = lastA.text.data();
      } else {
        for (size_t i = 0; i < n; ++i) ua[i] = tableA[a[i]];
      }
      char16_t ub[kStackKey];
      for (size_t i = 0; i < n; ++i) ub[i] = translated[b[i]];
      const int c = platform::CompareLocaleUtf16(collation_, std::u16string_view(textA, n),
                                                 std::u16string_view(ub, n), false);
      // Reduced to -1, 0 or 1, which Ordered can negate without overflow.
      return (c > 0) - (c < 0);
    }
  }
  // Both buffers are written whole below (Translate and the copy fill all `length` bytes).
  if (localKey_.size() != static_cast<size_t>(length)) localKey_.resize(length);
  if (localKey2_.size() != static_cast<size_t>(length)) localKey2_.resize(length);
  if (convertA) {
    Translate(a, localKey_.data(), length);
  } else {
    std::memcpy(localKey_.data(), a, length);
  }
  Translate(b, localKey2_.data(), length);
  const int c = platform::CompareLocale(
      collation_, std::string_view(reinterpret_cast<const char*>(localKey_.data()), length),
      std::string_view(reinterpret_cast<const char*>(localKey2_.data()), length),
      collationCodePage_, false);
  return (c > 0) - (c < 0);
}

bool TKeyCollation::AppendSortKey(const uint8_t* key, int length, std::string& out) const {
  // The characters CompareUncached compares a stored key by, on the same conditions.
  constexpr int kStackKey = 256;
  // These tests must stay in step with CompareUncached: a sort key made where the comparison takes
  // its other route could order keys differently.
  if (length <= 0 || length > kStackKey || collationCodePage_ <= 0) return false;
  const char16_t* direct = platform::SingleByteToUtf16Table(collationCodePage_);
  const bool translates = !(collation_ == kBinaryCollation ||
                            tableCodePage_ == collationCodePage_ || tableCodePage_ <= 0);
  const char16_t* translated =
      translates ? platform::SingleByteToUtf16Via(tableCodePage_, collationCodePage_) : direct;
  if (direct == nullptr || translated == nullptr ||
      !platform::IsCodePageInstalled(collationCodePage_)) {
    return false;
  }
  char16_t text[kStackKey];
  for (int i = 0; i < length; ++i) text[i] = translated[key[i]];
  return platform::AppendSortKeyUtf16(
      collation_, std::u16string_view(text, static_cast<size_t>(length)), false, out);
}

void TKeyLayout::Translate(const uint8_t* source, uint8_t* destination) const {
  collation->Translate(source, destination, keyLength);
}

std::string TKeyLayout::Fault() const {
  // Only a visible ASCII character is shown as itself; a space, for instance, reads "byte 32".
  const std::string type = keyType >= 0x21 && keyType <= 0x7E
                               ? std::string(1, keyType)
                               : "byte " + std::to_string(static_cast<uint8_t>(keyType));
  const std::string stated = "key type " + type + " with key length " + std::to_string(keyLength);
  // Packed and double comparisons are given no length and read a fixed number of bytes, so
  // keyLength must match exactly; other keys need at least one byte.
  switch (comparison) {
    case TKeyComparison::kPacked:
      if (keyLength != kPackedKeySize) {
        return stated + " (its keys are packed numbers of " + std::to_string(kPackedKeySize) +
               " bytes)";
      }
      break;
    case TKeyComparison::kDouble:
      if (keyLength != kDoubleKeySize) {
        return stated + " (its keys are numbers of " + std::to_string(kDoubleKeySize) + " bytes)";
      }
      break;
    default:
      if (keyLength < 1) return stated;
      break;
  }
  // Each entry holds its header and then the key: a 12-byte packed key behind a 4-byte header
  // needs entries of at least 16 bytes.
  if (keyRecordLength < keyLength + entryHeaderSize) {
    return stated + " in entries of " + std::to_string(keyRecordLength) + " bytes";
  }
  return {};
}

// convertA matters to locale keys alone; the other comparisons ignore it.
int TKeyLayout::Ordered(const uint8_t* a, const uint8_t* b, bool convertA) const {
  int c = 0;
  switch (comparison) {
    case TKeyComparison::kBinary:
      c = CompareBinaryKeys(a, b, keyLength);
      break;
    case TKeyComparison::kLocale:
      c = collation->CompareCharacterKeys(a, b, keyLength, convertA);
      break;
    case TKeyComparison::kPacked:
      c = ComparePackedKeys(a, b);
      break;
    case TKeyComparison::kDouble:
      c = CompareDoubleKeys(a, b);
      break;
  }
  // Flipping the sign here lets callers treat both directions alike: a result of -1 becomes 1 in a
  // descending tag, and equal keys stay 0.
  return descending ? -c : c;
}

}  // namespace dbf
