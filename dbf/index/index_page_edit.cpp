// Changing node pages: inserting and writing entries, deleting them, splitting a full page.
#include <cstring>

#include "dbf/base/assertion.h"
#include "dbf/index/index_page.h"

namespace dbf {

void TIndexPage::InsertEntry(int32_t recNo, const uint8_t* key, int32_t child) {
  PinPage();
  const int n = EntryCount();
  const int keysPerPage = layout_->keysPerPage;
  const int recordLength = layout_->keyRecordLength;
  const bool inner = lower_ != nullptr;
  const int freeSlots = keysPerPage - n - (inner ? 1 : 0);
  DBF_ASSERT(freeSlots > 0);
  DBF_ASSERT(entryIndex_ >= 0 && entryIndex_ <= n);
  // The trailing child of an inner page, or the zero number after the last entry of a leaf
  // that keeps a free slot, moves along.
  const size_t bytes = static_cast<size_t>(n - entryIndex_) * recordLength +
                       ((inner || freeSlots > 1) ? layout_->entryHeaderSize : 0);
  const size_t from = static_cast<size_t>(EntryAt(entryIndex_) - buffer_.data());
  DBF_ASSERT(from + recordLength + bytes <= buffer_.size());
  std::memmove(buffer_.data() + from + recordLength, buffer_.data() + from, bytes);
  entry_ = buffer_.data() + from;
  // Range limits follow their entries.
  if (lowLimitBlock_ == block_ && lowLimitEntry_ >= entryIndex_) ++lowLimitEntry_;
  if (highLimitBlock_ == block_ && highLimitEntry_ >= entryIndex_) ++highLimitEntry_;
  ++highIndex_;
  IncEntryCount();
  WriteEntry(recNo, key, child);
  UnpinPage();
}

void TIndexPage::WriteEntry(int32_t recNo, const uint8_t* key, int32_t child) {
  DBF_ASSERT(entryIndex_ >= 0 && entryIndex_ <= highIndex_);
  DBF_ASSERT(entry_ != layout_->beforeFirst && entry_ != layout_->afterLast);
  // The entry becomes the page's greatest: the separator above follows it.
  if (upper_ != nullptr && entryIndex_ == highIndex_) upper_->WriteEntry(0, key, block_);
  uint8_t* keyData = KeyData();
  if (key != nullptr) {
    std::memmove(keyData, key, layout_->keyLength);
  } else {
    keyData[0] = 0;
  }
  SetNumber(recNo, child);
  modified_ = true;
}

void TIndexPage::DropLowerLevels() {
  if (!lower_) return;
  lower_.reset();
  RecomputeWeight();
  RecalcLimits(false);
  entryIndex_ = -1;
  MoveToEntry(lowIndex_);
}

void TIndexPage::DeleteEntry() {
  if (lower_) {
    DeleteInnerEntry();
    return;
  }
  const int n = EntryCount();
  const int i = entryIndex_;
  DBF_ASSERT(n >= 1 && i >= 0 && i < n);
  const int keysPerPage = layout_->keysPerPage;
  const int recordLength = layout_->keyRecordLength;
  if (i < n - 1) {
    const size_t bytes = static_cast<size_t>(n - i - 1) * recordLength +
                         (n < keysPerPage ? layout_->entryHeaderSize : 0);
    uint8_t* at = EntryAt(i);
    DBF_ASSERT(static_cast<size_t>(at - buffer_.data()) + recordLength + bytes <= buffer_.size());
    std::memmove(at, at + recordLength, bytes);
  }
  --highIndex_;
  SetEntryCount(n - 1);
  SetNumberAt(n - 1, 0, 0);
  if (highLimitBlock_ == block_ && highLimitBlock_ != 0 && highLimitEntry_ >= i) --highLimitEntry_;
  if (lowLimitBlock_ == block_ && lowLimitBlock_ != 0 && lowLimitEntry_ > i) --lowLimitEntry_;
  modified_ = true;
  entry_ = i <= highIndex_ ? EntryAt(i) : layout_->afterLast;
  if (i == n - 1 && n - 1 > 0 && upper_ != nullptr) {
    // The greatest key went: the separator above becomes the new greatest.
    MoveToEntryAgain(n - 2);
    upper_->WriteEntry(0, KeyData(), block_);
  }
  if (highIndex_ < i) {
    MoveToEntryAgain(highIndex_);
  }
  if (n - 1 == 0 && upper_ != nullptr) {
    // An emptied leaf leaves the tree; its block stays in the file unused.
    upper_->DeleteEntry();
  }
}

// Removes the current child of an inner page (the one whose page was emptied). The page
// keeps n - 1 keys and n children; an inner page left without children is removed from the
// page above in turn, and a root left without children becomes an empty leaf.
void TIndexPage::DeleteInnerEntry() {
  PinPage();
  const int n = EntryCount();
  const int j = entryIndex_;
  DBF_ASSERT(j >= 0 && j <= n);
  const int recordLength = layout_->keyRecordLength;
  if (n == 0) {
    // The only child went.
    SetNumberAt(0, 0, 0);
    modified_ = true;
    UnpinPage();
    if (upper_ != nullptr) {
      upper_->DeleteEntry();
    } else {
      SetEntryCount(0);
      // Now a leaf; the caller drops the levels below (DropLowerLevels).
    }
    return;
  }
  const bool removedRightmost = j == n;
  if (!removedRightmost) {
    uint8_t* at = EntryAt(j);
    const size_t bytes = static_cast<size_t>(n - j - 1) * recordLength + layout_->entryHeaderSize;
    std::memmove(at, at + recordLength, bytes);
  }
  SetEntryCount(n - 1);
  highIndex_ = n - 1;
  modified_ = true;
  const int target = j < n - 1 ? j : n - 1;
  entryIndex_ = target;
  entry_ = EntryAt(target);
  if (removedRightmost && upper_ != nullptr) {
    // The new rightmost child holds the greatest keys: its key is the page's new greatest.
    upper_->WriteEntry(0, KeyDataAt(n - 1), block_);
  }
  UnpinPage();
}

void TIndexPage::SplitPage() {
  if (upper_ != nullptr) {
    upper_->PinPage();
  } else {
    store_->AddRootLevel(this);  // the new root arrives locked
  }
  TIndexPage* upper = upper_;
  PinPage();
  const int n = EntryCount();
  const bool inner = lower_ != nullptr;
  int left = n / 2;
  if (inner && n % 2 == 1) ++left;
  int right = n - left;
  const int e = entryIndex_;
  if (right > left && e > left) {
    ++left;
    --right;
  } else if (right < left && e < left) {
    --left;
    ++right;
  }
  const int recordLength = layout_->keyRecordLength;
  std::unique_ptr<TIndexPage> page = NewLevel();
  page->block_ = store_->AllocatePage();
  page->modified_ = true;
  modified_ = true;
  const size_t bytes =
      static_cast<size_t>(right) * recordLength + (inner ? layout_->entryHeaderSize : 0);
  uint8_t* from = EntryAt(left);
  DBF_ASSERT(static_cast<size_t>(from - buffer_.data()) + bytes <= buffer_.size());
  std::memcpy(page->EntryAt(0), from, bytes);
  if (!inner) SetNumberAt(left, 0, 0);
  page->SetEntryCount(right);
  SetEntryCount(inner ? left - 1 : left);
  highIndex_ = EntryCount() - (inner ? 0 : 1);
  // Range limits on the entries that moved follow them to the new page.
  const int upperIndex = upper->entryIndex_;
  const bool lowMoved = lowLimitBlock_ == block_ && lowLimitEntry_ >= left;
  const bool highMoved = highLimitBlock_ == block_ && highLimitEntry_ >= left;
  if (lowMoved) {
    lowLimitBlock_ = page->block_;
    lowLimitEntry_ -= left;
  }
  if (highMoved) {
    highLimitBlock_ = page->block_;
    highLimitEntry_ -= left;
  }
  // The separator: the greatest key this page keeps.
  upper->InsertEntry(0, KeyDataAt(left - 1), block_);
  upper->SetNumberAt(upperIndex + 1, 0, page->block_);
  // The upper limits that led to this page now lead to the page holding their entry.
  if (upper->lowLimitBlock_ == upper->block_ && upper->lowLimitEntry_ == upperIndex + 1 &&
      !lowMoved && lowLimitBlock_ == block_) {
    upper->lowLimitEntry_ = upperIndex;
  }
  if (upper->highLimitBlock_ == upper->block_ && upper->highLimitEntry_ == upperIndex + 1 &&
      !highMoved && highLimitBlock_ == block_) {
    upper->highLimitEntry_ = upperIndex;
  }
  page->WritePage();
  page.reset();
  UnpinPage();
  upper->UnpinPage();
  store_->EndRootSplit();
  if (e >= left) {
    upper->MoveToEntry(upper->entryIndex_ + 1);
    MoveToEntryAgain(e - left);
  } else {
    MoveToEntryAgain(e);
  }
}

}  // namespace dbf
