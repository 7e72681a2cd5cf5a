// Levels of a tag's tree: loading and writing node pages, positioning, range limits, search.
#include "dbf/index/index_page.h"

#include <algorithm>
#include <string>

#include "dbf/base/assertion.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/base/lost_failures.h"

namespace dbf {

TIndexPage::TIndexPage(TPageStore* store, const TKeyLayout* layout)
    : store_(store), layout_(layout), buffer_(store->PageBytes(), 0) {
  ResetLevel();
}

TIndexPage::~TIndexPage() {
  // Destruction must not throw: a failed write here is noted for the process, as nothing
  // could report it.
  try {
    lower_.reset();
    WritePage();
  } catch (...) {
    NoteLostFailure("writing an index page at its level's end");
  }
}

void TIndexPage::ResetLevel() {
  std::fill(buffer_.begin(), buffer_.end(), 0);
  lower_.reset();
  upper_ = nullptr;
  block_ = -1;
  entryIndex_ = -1;
  weight_ = 1;
  modified_ = false;
  lowLimitBlock_ = highLimitBlock_ = 0;
  lowLimitEntry_ = highLimitEntry_ = 0;
  lowIndex_ = 0;
  highIndex_ = -1;
  lockCount_ = 0;
  entry_ = layout_->beforeFirst;
}

int32_t TIndexPage::GetNumber(const uint8_t* p) const {
  if (p == layout_->beforeFirst || p == layout_->afterLast) return 0;
  const size_t offset = static_cast<size_t>(p - buffer_.data());
  return static_cast<int32_t>(GetU32(buffer_.data(), buffer_.size(), offset));
}

void TIndexPage::PutNumber(uint8_t* p, int32_t v) {
  const size_t offset = static_cast<size_t>(p - buffer_.data());
  PutU32(buffer_.data(), buffer_.size(), offset, static_cast<uint32_t>(v));
}

int TIndexPage::EntryOffset(const uint8_t* entry) const {
  return static_cast<int>(entry - buffer_.data());
}

bool TIndexPage::OnBeforeFirst() const { return entry_ == layout_->beforeFirst; }
bool TIndexPage::OnAfterLast() const { return entry_ == layout_->afterLast; }

TIndexPage* TIndexPage::Leaf() {
  TIndexPage* level = this;
  while (level->lower_) level = level->lower_.get();
  return level;
}

int TIndexPage::Depth() const {
  int depth = 0;
  for (const TIndexPage* p = upper_; p != nullptr; p = p->upper_) ++depth;
  return depth;
}

void TIndexPage::SetEntryIndexDirect(int index) {
  entryIndex_ = index;
  entry_ = index < 0            ? layout_->beforeFirst
           : index > highIndex_ ? layout_->afterLast
                                : EntryAt(index);
}

void TIndexPage::AdoptLower(std::unique_ptr<TIndexPage> lower) {
  lower_ = std::move(lower);
  if (lower_) lower_->SetUpperLevel(this);
}

// ---- Pages on disk ----

void TIndexPage::LoadPage(int32_t block) {
  if (block == block_ && !store_->PagesShared()) return;
  WritePage();
  DBF_ASSERT(lockCount_ == 0);
  block_ = block;
  entryIndex_ = -1;
  if (block <= 0 || !store_->HoldsBlock(block)) {
    store_->TagDamaged("block " + std::to_string(block) + " lies outside the file");
  }
  std::fill(buffer_.begin(), buffer_.end(), 0);
  store_->ReadPage(block, buffer_.data());
  CheckLoadedPage();
  const bool inner = IsInnerNode();
  // Pages below the root are never empty in a sound tree (an emptied page leaves it): an empty
  // one is a page that was never written (a write that failed, a file cut short).
  if (upper_ != nullptr && EntryCount() == 0) {
    store_->TagDamaged("block " + std::to_string(block) + " below the root holds no entry");
  }
  RecalcLimits(inner);
  if (inner) {
    if (!lower_) {
      if (Depth() + 1 >= kMaxTreeDepth) {
        store_->TagDamaged("tree deeper than " + std::to_string(kMaxTreeDepth) +
                           " levels at block " + std::to_string(block));
      }
      lower_ = NewLevel();
      lower_->SetUpperLevel(this);
    }
    entry_ = layout_->beforeFirst;
  } else {
    // Only a root emptied of all its children becomes a leaf above other levels.
    if (lower_) {
      lower_.reset();
      RecomputeWeight();
    }
    MoveToEntry(lowIndex_);
  }
}

bool TIndexPage::SameAsOnDisk() {
  if (block_ <= 0 || modified_) return false;
  diskCopy_.resize(buffer_.size());
  const int32_t got = store_->ReadPage(block_, diskCopy_.data());
  if (got != static_cast<int32_t>(buffer_.size())) return false;
  return std::equal(buffer_.begin(), buffer_.end(), diskCopy_.begin());
}

// Refuses a page whose entry count does not fit its block.
void TIndexPage::CheckLoadedPage() {
  const uint32_t n = DecodeFixed32(buffer_.data());
  const int keysPerPage = layout_->keysPerPage;
  bool bad = n > static_cast<uint32_t>(keysPerPage);
  if (!bad && IsInnerNode() && n + 1 > static_cast<uint32_t>(keysPerPage) &&
      layout_->entryHeaderSize == 8) {
    bad = true;  // a single-index inner page needs room for its rightmost child
  }
  if (bad) {
    store_->TagDamaged("block " + std::to_string(block_) + " holds " + std::to_string(n) +
                       " entries, more than the " + std::to_string(keysPerPage) +
                       " a page can hold");
  }
}

void TIndexPage::WritePage() {
  if (modified_ && block_ > 0) {
    store_->WritePage(block_, buffer_.data());
    modified_ = false;
  }
}

void TIndexPage::WriteAllPages() {
  WritePage();
  if (lower_) lower_->WriteAllPages();
}

void TIndexPage::PinPage() {
  if (lockCount_ == 0) store_->LockPageForChange(block_);
  ++lockCount_;
}

void TIndexPage::UnpinPage() {
  DBF_ASSERT(lockCount_ > 0);
  --lockCount_;
  if (lockCount_ == 0) {
    if (store_->PagesShared()) WritePage();
    store_->UnlockPageForChange(block_);
  }
}

// ---- Positioning ----

void TIndexPage::MoveToEntryAgain(int index) {
  entryIndex_ = -2;  // never a position MoveToEntry is asked for
  MoveToEntry(index);
}

void TIndexPage::MoveToEntry(int index) {
  if (index == entryIndex_) return;
  if (index < lowIndex_) {
    if (!lower_) entryIndex_ = lowIndex_ - 1;
    entry_ = layout_->beforeFirst;
  } else if (index > highIndex_) {
    entryIndex_ = highIndex_ + 1;
    entry_ = layout_->afterLast;
  } else {
    entryIndex_ = index;
    entry_ = EntryAt(index);
    if (lower_) SyncLowerPage();
  }
}

// The lower level loads the child of the current entry. A child that cannot be a node page of
// this tree (block 0, beyond the file, or a page already on the path above) is damage.
void TIndexPage::SyncLowerPage() {
  if (!lower_) return;
  const int32_t child = LowerPageNo();
  bool bad = child <= 0 || !store_->HoldsBlock(child);
  for (const TIndexPage* p = this; !bad && p != nullptr; p = p->upper_) bad = p->block_ == child;
  if (bad) {
    store_->TagDamaged("entry " + std::to_string(entryIndex_) + " of block " +
                       std::to_string(block_) + " leads to block " + std::to_string(child));
  }
  lower_->LoadPage(child);
}

void TIndexPage::RefreshEntryAddress() {
  if (entry_ == layout_->afterLast) {
    DBF_ASSERT(entryIndex_ >= 0 && entryIndex_ < layout_->keysPerPage);
    entry_ = EntryAt(entryIndex_);
  }
}

int32_t TIndexPage::CurrentRecNo() {
  if (entryIndex_ < lowIndex_ || entryIndex_ > highIndex_) return -1;
  return RecNo();
}

void TIndexPage::GotoFirstEntry() {
  if (!lower_ && highIndex_ < lowIndex_) {
    // No entry in range: before the first.
    entryIndex_ = lowIndex_ - 1;
    entry_ = layout_->beforeFirst;
    return;
  }
  MoveToEntry(lowIndex_);
  if (lower_) lower_->GotoFirstEntry();
}

void TIndexPage::GotoLastEntry() {
  MoveToEntry(highIndex_);
  if (lower_) lower_->GotoLastEntry();
}

// Run off the end: the top level stays on the path of the last leaf, and the leaf goes after
// its last entry, so that the position reads as "after the last" and a step back returns.
bool TIndexPage::NextEntry() {
  if (entryIndex_ < highIndex_) {
    MoveToEntry(entryIndex_ + 1);
    if (lower_) lower_->GotoFirstEntry();
    return true;
  }
  const bool moved = upper_ != nullptr && upper_->NextEntry();
  if (!moved && !lower_) MoveToEntry(highIndex_ + 1);
  return moved;
}

bool TIndexPage::PrevEntry() {
  if (entryIndex_ > lowIndex_) {
    if (entry_ == layout_->afterLast) {
      const int target = highIndex_;
      entryIndex_ = target + 1;  // MoveToEntry below must not take it for the current one
      MoveToEntry(target);
    } else {
      MoveToEntry(entryIndex_ - 1);
    }
    if (lower_) lower_->GotoLastEntry();
    return true;
  }
  // Nothing moves when there is no entry before this one.
  return upper_ != nullptr && upper_->PrevEntry();
}

// ---- Range limits ----

// While the file suspends the limits (key maintenance), every entry is visible.
void TIndexPage::RecalcLimits(bool inner) {
  const int n = EntryCount();
  const bool limited = !store_->LimitsSuspended();
  lowIndex_ = (limited && lowLimitBlock_ != 0 && lowLimitBlock_ == block_) ? lowLimitEntry_ : 0;
  highIndex_ = (limited && highLimitBlock_ != 0 && highLimitBlock_ == block_) ? highLimitEntry_
               : inner                                                        ? n
                                                                              : n - 1;
}

// Every entry of the page visible; the limits stay stored for RecalcLimits.
void TIndexPage::ResetLimits() {
  const int n = EntryCount();
  lowIndex_ = 0;
  highIndex_ = lower_ ? n : n - 1;
}

void TIndexPage::SetLowLimitBlock(int32_t block) {
  lowLimitBlock_ = block;
  RecalcLimits();
}

void TIndexPage::SetHighLimitBlock(int32_t block) {
  highLimitBlock_ = block;
  RecalcLimits();
}

void TIndexPage::SetRangeStart() {
  lowLimitEntry_ = entryIndex_;
  SetLowLimitBlock(block_);
  if (lower_) lower_->SetRangeStart();
}

void TIndexPage::SetRangeEnd() {
  highLimitEntry_ = entryIndex_;
  SetHighLimitBlock(block_);
  if (lower_) lower_->SetRangeEnd();
}

void TIndexPage::ClearRange() {
  lowLimitBlock_ = highLimitBlock_ = 0;
  if (block_ > 0) RecalcLimits();
  if (lower_) lower_->ClearRange();
}

// ---- Search ----

int TIndexPage::CompareWithEntry(const uint8_t* key) {
  // The sentinels and the unused slot after the last entry hold no key: the search key is
  // greater than every key of the page (after the last) or smaller (before the first).
  if (entry_ == layout_->afterLast) return 1;
  if (entry_ == layout_->beforeFirst) return -1;
  return layout_->CompareSearchKey(key, KeyData());
}

int TIndexPage::SearchPage(const uint8_t* key, int32_t code) {
  const int n = EntryCount();
  int lo = lowIndex_;
  int hi = n;
  while (hi > lo) {
    const int mid = lo + (hi - lo) / 2;
    entryIndex_ = mid;
    entry_ = EntryAt(mid);
    const int c = CompareWithEntry(key);
    if (c < 0 || (c == 0 && code != kSearchAfterEqual)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lower_) {
    entryIndex_ = hi;
    entry_ = EntryAt(hi);
    SyncLowerPage();
    return 0;
  }
  // A leaf: a position after the last entry is "greater than every key" without reading it.
  entryIndex_ = hi;
  entry_ = (hi >= n || hi > highIndex_) ? layout_->afterLast : EntryAt(hi);
  int c = CompareWithEntry(key);
  if (code <= 0) return c;
  const int end0 = highIndex_ + 1;
  int end = end0;
  bool moved = false;
  while (entryIndex_ != end && entryIndex_ < end0) {
    if (moved) {
      entry_ = EntryAt(entryIndex_);
      c = CompareWithEntry(key);
    }
    if (c != 0 || RecNo() == code) {
      end = entryIndex_;
    } else {
      ++entryIndex_;
      c = 1;
      moved = true;
    }
  }
  if (c != 0) {
    const int target = end;
    if (target != entryIndex_ || target > highIndex_) {
      MoveToEntryAgain(target);
    }
  }
  return c;
}

// ---- Weights ----

void TIndexPage::RecomputeWeight() {
  weight_ = lower_ ? lower_->weight_ * layout_->keysPerPage : 1;
  if (weight_ > (int64_t{1} << 40)) weight_ = int64_t{1} << 40;
  if (upper_) upper_->RecomputeWeight();
}

void TIndexPage::SetUpperLevel(TIndexPage* upper) {
  if (upper == upper_) return;
  upper_ = upper;
  Leaf()->RecomputeWeight();
}

// ---- Multiple-index pages ----

uint8_t* TMdxPage::EntryAt(int index) {
  const size_t offset = 8 + static_cast<size_t>(index) * layout_->keyRecordLength;
  CheckRange(buffer_.size(), offset, layout_->keyRecordLength, "index entry");
  return buffer_.data() + offset;
}
int32_t TMdxPage::LowerPageNo() { return GetNumber(CurrentEntry()); }
uint8_t* TMdxPage::KeyData() { return CurrentEntry() + 4; }
int32_t TMdxPage::EntryCount() { return static_cast<int32_t>(DecodeFixed32(buffer_.data())); }
uint8_t* TMdxPage::KeyDataAt(int index) { return EntryAt(index) + 4; }
int32_t TMdxPage::RecNo() { return GetNumber(CurrentEntry()); }
bool TMdxPage::IsInnerNode() {
  const int32_t n = EntryCount();
  return n >= 0 && n < layout_->keysPerPage && GetNumber(EntryAt(n)) != 0;
}
void TMdxPage::IncEntryCount() { SetEntryCount(EntryCount() + 1); }
void TMdxPage::SetEntryCount(int32_t count) {
  EncodeFixed32(buffer_.data(), static_cast<uint32_t>(count));
}
void TMdxPage::SetNumber(int32_t recNo, int32_t child) {
  PutNumber(CurrentEntry(), Lower() ? child : recNo);
}
uint8_t* TMdxPage::SetNumberAt(int index, int32_t recNo, int32_t child) {
  uint8_t* entry = EntryAt(index);
  PutNumber(entry, Lower() ? child : recNo);
  return entry;
}
std::unique_ptr<TIndexPage> TMdxPage::NewLevel() {
  return std::make_unique<TMdxPage>(store_, layout_);
}

// ---- Single-index pages ----

uint8_t* TNdxPage::EntryAt(int index) {
  const size_t offset = 4 + static_cast<size_t>(index) * layout_->keyRecordLength;
  CheckRange(buffer_.size(), offset, layout_->keyRecordLength, "index entry");
  return buffer_.data() + offset;
}
int32_t TNdxPage::LowerPageNo() { return GetNumber(CurrentEntry()); }
uint8_t* TNdxPage::KeyData() { return CurrentEntry() + 8; }
int32_t TNdxPage::EntryCount() { return static_cast<int32_t>(DecodeFixed32(buffer_.data())); }
uint8_t* TNdxPage::KeyDataAt(int index) { return EntryAt(index) + 8; }
int32_t TNdxPage::RecNo() {
  uint8_t* entry = CurrentEntry();
  if (entry == layout_->beforeFirst || entry == layout_->afterLast) return 0;
  return GetNumber(entry + 4);
}
bool TNdxPage::IsInnerNode() { return GetNumber(EntryAt(0)) != 0; }
void TNdxPage::IncEntryCount() { SetEntryCount(EntryCount() + 1); }
void TNdxPage::SetEntryCount(int32_t count) {
  EncodeFixed32(buffer_.data(), static_cast<uint32_t>(count));
}
void TNdxPage::SetNumber(int32_t recNo, int32_t child) {
  PutNumber(CurrentEntry(), child);
  PutNumber(CurrentEntry() + 4, recNo);
}
uint8_t* TNdxPage::SetNumberAt(int index, int32_t recNo, int32_t child) {
  uint8_t* entry = EntryAt(index);
  PutNumber(entry, child);
  PutNumber(entry + 4, recNo);
  return entry;
}
std::unique_ptr<TIndexPage> TNdxPage::NewLevel() {
  return std::make_unique<TNdxPage>(store_, layout_);
}

}  // namespace dbf
