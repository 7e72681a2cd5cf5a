// Index keys of records and values, their comparison, and the search down a tag's tree.
#include <cstring>

#include "dbf/base/assertion.h"
#include "dbf/base/errors.h"
#include "dbf/base/translate_text.h"
#include "dbf/index/index_file.h"
#include "dbf/index/index_key.h"
#include "platform/code_page.h"
#include "platform/collation.h"

namespace dbf {

const uint8_t* TIndexFile::KeyOfRecord(const uint8_t* record) {
  const uint8_t* value = parser_->EvaluateRecord(record);
  return KeyFromValue(value, parser_->ResultKind());
}

const uint8_t* TIndexFile::KeyFromValue(const uint8_t* value, TKeyValueKind kind) {
  if (KeyType() == 'C') return value;
  if (IsMultipleIndex()) {
    packedKey_.fill(0);
    if (kind == TKeyValueKind::kInteger) {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      EncodePackedInteger(v, packedKey_.data());
    } else if (kind == TKeyValueKind::kLargeInt) {
      int64_t v;
      std::memcpy(&v, value, sizeof v);
      EncodePackedInteger(v, packedKey_.data());
    } else {
      double v;
      std::memcpy(&v, value, sizeof v);
      EncodePackedFloat(v, packedKey_.data());
    }
    return packedKey_.data();
  }
  double v = 0;
  if (kind == TKeyValueKind::kInteger) {
    int32_t i;
    std::memcpy(&i, value, sizeof i);
    v = i;
  } else if (kind == TKeyValueKind::kLargeInt) {
    int64_t i;
    std::memcpy(&i, value, sizeof i);
    v = static_cast<double>(i);
  } else {
    std::memcpy(&v, value, sizeof v);
  }
  EncodeDoubleKey(v, doubleKey_.data());
  return doubleKey_.data();
}

void TIndexFile::TranslateKey(const uint8_t* source, uint8_t* destination) {
  const int length = KeyLength();
  if (collation_ == kBinaryCollation || tableCodePage_ == collationCodePage_ ||
      tableCodePage_ <= 0 || collationCodePage_ <= 0) {
    if (source != destination) std::memmove(destination, source, length);
    return;
  }
  // Two single-byte pages: byte for byte, the length unchanged.
  if (const uint8_t* map = platform::SingleByteMap(tableCodePage_, collationCodePage_)) {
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
  std::memcpy(copy, source, length);
  std::memset(out, 0, length + 1);
  const int got = dbf::TranslateText(tableCodePage_, collationCodePage_,
                                     reinterpret_cast<const char*>(copy), length, out);
  if (got <= 0) {
    std::memmove(destination, copy, length);
    return;
  }
  std::memset(destination, 0, length);
  std::memcpy(destination, out, std::min(got, length));
}

int TIndexFile::CompareCharacterKeys(const uint8_t* a, const uint8_t* b, bool convertA) {
  const int length = KeyLength();
  if (keyComparison_ == Comparison::kBinary) return CompareBinaryKeys(a, b, length);
  LastComparison& last = lastComparison_;
  const size_t n = static_cast<size_t>(length);
  if (n == 0 || n > LastComparison::kMaxKey) return CompareCharacterKeysUnder(a, b, convertA);
  if (last.valid && last.length == n && last.convertA == convertA && last.collation == collation_ &&
      last.collationCodePage == collationCodePage_ && last.tableCodePage == tableCodePage_ &&
      std::memcmp(last.b.data(), b, n) == 0 && std::memcmp(last.a.data(), a, n) == 0) {
    return last.result;
  }
  const int result = CompareCharacterKeysUnder(a, b, convertA);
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

int TIndexFile::CompareCharacterKeysUnder(const uint8_t* a, const uint8_t* b, bool convertA) {
  const int length = KeyLength();
  // Keys of single-byte pages go to UTF-16 through one table per side, on the stack: the same
  // characters as translating the key (TranslateKey) and reading it in the collation page.
  constexpr int kStackKey = 256;
  if (length <= kStackKey && collationCodePage_ > 0) {
    const char16_t* direct = platform::SingleByteToUtf16Table(collationCodePage_);
    const bool translates = !(collation_ == kBinaryCollation ||
                              tableCodePage_ == collationCodePage_ || tableCodePage_ <= 0);
    const char16_t* translated =
        translates ? platform::SingleByteToUtf16Via(tableCodePage_, collationCodePage_) : direct;
    if (direct != nullptr && translated != nullptr &&
        platform::IsCodePageInstalled(collationCodePage_)) {
      const char16_t* tableA = convertA ? translated : direct;
      const size_t n = static_cast<size_t>(length);
      // The first operand is the same search key through a whole search: converted once.
      char16_t ua[kStackKey];
      const char16_t* textA = ua;
      LastKeyText& lastA = lastKeyText_;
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
      return (c > 0) - (c < 0);
    }
  }
  // Both buffers are written whole below (TranslateKey and the copy fill all `length` bytes).
  if (localKey_.size() != static_cast<size_t>(length)) localKey_.resize(length);
  if (localKey2_.size() != static_cast<size_t>(length)) localKey2_.resize(length);
  if (convertA) {
    TranslateKey(a, localKey_.data());
  } else {
    std::memcpy(localKey_.data(), a, length);
  }
  TranslateKey(b, localKey2_.data());
  const int c = platform::CompareLocale(
      collation_, std::string_view(reinterpret_cast<const char*>(localKey_.data()), length),
      std::string_view(reinterpret_cast<const char*>(localKey2_.data()), length),
      collationCodePage_, false);
  return (c > 0) - (c < 0);
}

int TIndexFile::KeyCompare(const uint8_t* a, const uint8_t* b) {
  int c = 0;
  switch (keyComparison_) {
    case Comparison::kBinary:
    case Comparison::kLocale:
      c = CompareCharacterKeys(a, b, true);
      break;
    case Comparison::kPacked:
      c = ComparePackedKeys(a, b);
      break;
    case Comparison::kDouble:
      c = CompareDoubleKeys(a, b);
      break;
  }
  return descending_ ? -c : c;
}

int TIndexFile::CompareSearchKeyWithEntry(const uint8_t* entryKey) {
  DBF_ASSERT(searchKey_ != nullptr);
  int c = 0;
  switch (keyComparison_) {
    case Comparison::kBinary:
    case Comparison::kLocale:
      c = CompareCharacterKeys(searchKey_, entryKey, false);
      break;
    case Comparison::kPacked:
      c = ComparePackedKeys(searchKey_, entryKey);
      break;
    case Comparison::kDouble:
      c = CompareDoubleKeys(searchKey_, entryKey);
      break;
  }
  return descending_ ? -c : c;
}

void TIndexFile::ReloadRoot() {
  if (root_ == nullptr) return;
  TIndexReadScope read(this);
  if (IsMultipleIndex()) {
    ReadIndexBlock(headerBlock_, tagHeader_);
  } else {
    ReloadHeader();
  }
  CheckNotHalfRebuilt();
  CheckKeyLayout();
  root_->LoadPage(RootBlock());
}

int TIndexFile::SearchTree(bool forInsert) {
  DBF_ASSERT(root_ != nullptr);
  ++searchCount_;
  const bool suspended = limitsSuspended_;
  if (forInsert) limitsSuspended_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{limitsSuspended_, suspended};
  TIndexReadScope read(this);
  if (IsShared()) ReloadRoot();
  const int32_t code = uniqueMode_ != 0 ? kSearchFirstEqual
                       : forInsert      ? kSearchAfterEqual
                                        : searchRecNo_;
  if (forInsert) {
    for (TIndexPage* p = root_; p != nullptr; p = p->Lower()) p->ResetLimits();
  }
  TIndexPage* level = root_;
  int c = 0;
  while (level != nullptr) {
    c = level->SearchPage(code);
    if (level->Lower() == nullptr && c > 0 && code > 0) {
      // The record was not among the equal keys of this leaf: go on in the next subtree.
      TIndexPage* ancestor = level->Upper();
      while (ancestor != nullptr && ancestor->EntryIndex() >= ancestor->HighIndex()) {
        ancestor = ancestor->Upper();
      }
      if (ancestor == nullptr) break;
      ancestor->MoveToEntry(ancestor->EntryIndex() + 1);
      ancestor->Lower()->GotoFirstEntry();
      level = ancestor->Lower();
      continue;
    }
    if (forInsert) {
      const int n = level->EntryCount();
      const int keysPerPage = KeysPerPage();
      const bool full = level->Lower() == nullptr ? n >= keysPerPage : n >= keysPerPage - 1;
      if (full) {
        level->SplitPage();
        // The split leaves this level on the page and entry where the key belongs.
      }
    }
    level = level->Lower();
  }
  return c;
}

}  // namespace dbf
