// Index keys of records and values, and the search down a tag's tree.
#include <cstring>
#include <optional>

#include "dbf/base/assertion.h"
#include "dbf/base/errors.h"
#include "dbf/index/index_file.h"
#include "dbf/index/index_key.h"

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

// The tag header in memory is the file's when, under the readers' lock, the index file has
// the length it had when the header was last read and checked. A shared read-write opener
// holds the sharing lock, so no exclusive opener (a rebuild, a new or deleted tag) can be in
// while it is; shared writers change a tag header only to name a new root or count a new
// page, and every new page lengthens the file (pages come from the file header's next free
// unit and are never reused). A read-only opener keeps no one out: it always reads again.
bool TIndexFile::TagHeaderCurrent() {
  if (!IsMultipleIndex() || selectedSlot_ < 0 || selectedSlot_ >= kMaxTags) return false;
  if (Mode() != amSharedOpen && Mode() != amSharedCreate) return false;
  if (!lock_.TreeLocked()) return false;
  const int64_t at = tagHeaderReadAt_[selectedSlot_];
  return at >= 0 && at == LengthNow();
}

void TIndexFile::ReloadRoot() {
  if (root_ == nullptr) return;
  TIndexReadScope read(this);
  if (!TagHeaderCurrent()) {
    if (selectedSlot_ >= 0 && selectedSlot_ < kMaxTags) tagHeaderReadAt_[selectedSlot_] = -1;
    ++tagHeaderReads_;
    if (IsMultipleIndex()) {
      ReadIndexBlock(headerBlock_, tagHeader_);
    } else {
      ReloadHeader();
    }
    CheckNotHalfRebuilt();
    CheckKeyLayout();
    // Read and found sound under the lock: good while the file keeps this length.
    if (selectedSlot_ >= 0 && selectedSlot_ < kMaxTags)
      tagHeaderReadAt_[selectedSlot_] = LengthNow();
  }
  root_->LoadPage(RootBlock());
}

int TIndexFile::SearchTree(const uint8_t* key, int32_t recNo, bool forInsert) {
  DBF_ASSERT(root_ != nullptr);
  DBF_ASSERT(key != nullptr);
  ++searchCount_;
  TTagTree& tree = *trees_[selectedSlot_];
  std::optional<TTagTree::TLimitsSuspension> suspension;
  if (forInsert) suspension.emplace(&tree);
  TIndexReadScope read(this);
  if (IsShared()) ReloadRoot();
  const int32_t code = uniqueMode_ != umNone ? kSearchFirstEqual
                       : forInsert           ? kSearchAfterEqual
                                             : recNo;
  return tree.Search(key, code, forInsert);
}

}  // namespace dbf
