// Keeping the tags in step with the records: adding, removing and replacing keys.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/base/assertion.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/index/index_file.h"

namespace dbf {

void TIndexFile::BeginMaintenance() {
  if (maintenanceDepth_++ > 0) {
    BeginUpdate();
    return;
  }
  // Pages and tag headers changed by earlier operations reach the file first: the undo
  // restores the file, and the levels are read again from it.
  if (!IsShared()) FlushIndex();
  BeginUpdate();
  BeginUndo();
}

void TIndexFile::EndMaintenance(bool failed) {
  DBF_ASSERT(maintenanceDepth_ > 0);
  if (--maintenanceDepth_ > 0) {
    // A failure inside goes on to the outermost scope, which undoes everything.
    EndUpdate();
    return;
  }
  if (failed) {
    try {
      RollbackUndo();
    } catch (...) {
      // The write back failed too: the file is broken (TPagedFile::RollbackUndo noted it) and
      // refuses every later operation; the failure that began it goes on to the caller.
    }
    try {
      EndUpdate();
    } catch (...) {
      // A broken file refuses the flush; EndUpdate has given the lock back before its error.
      // The caller's error is the first failure and goes on.
    }
    return;
  }
  CommitUndo();
  EndUpdate();
}

void TIndexFile::UndoBegun() {
  const int count = IsMultipleIndex() ? std::min(TagCount(), kMaxTags) : 0;
  undoTagHeaders_.assign(tagHeaders_.begin(), tagHeaders_.begin() + count);
}

// The file is as it was: the tag headers in memory and every level follow it again.
void TIndexFile::UndoRolledBack() {
  for (size_t i = 0; i < undoTagHeaders_.size() && i < tagHeaders_.size(); ++i) {
    tagHeaders_[i] = undoTagHeaders_[i];
  }
  tagHeaderChanged_.fill(false);
  ForgetTagHeaders();
  heldHeaderBlock_ = -1;
  if (IsShared()) ReleasePageLocksExcept(lock_.Writing() ? 0 : -1);
  const int previous = selectedSlot_;
  const int count = IsMultipleIndex() ? std::min(TagCount(), kMaxTags) : 1;
  for (int i = 0; i < count; ++i) {
    TIndexPage* root = trees_[i]->Root();
    if (root == nullptr) continue;
    for (TIndexPage* p = root; p != nullptr; p = p->Lower()) p->DiscardChanges();
    root->ResetLevel();
    SelectTag(i);
    try {
      root_->LoadPage(RootBlock());
    } catch (const EDbfError&) {
      // Read again at the next search, which reports the damage.
    }
  }
  SelectTag(previous);
}

void TIndexFile::JournalRolledBack(bool complete) {
  TPagedFile::JournalRolledBack(complete);
  if (!opened_ || !complete) return;
  const int previous = selectedSlot_;
  heldHeaderBlock_ = -1;
  for (auto& tree : trees_) {
    TIndexPage* root = tree ? tree->Root() : nullptr;
    if (root == nullptr) continue;
    for (TIndexPage* p = root; p != nullptr; p = p->Lower()) p->DiscardChanges();
    root->ResetLevel();
  }
  try {
    ReadTags();
  } catch (const EDbfError&) {
    // Read again at the next search, which reports the damage.
  }
  if (previous >= 0) SelectTag(previous);
}

void TIndexFile::ForEachTag(const std::function<void()>& step) {
  BeginMaintenance();
  const int previous = selectedSlot_;
  try {
    if (updateSelectedOnly_ && selectedSlot_ >= 0) {
      step();
    } else {
      const int count = IsMultipleIndex() ? std::min(TagCount(), kMaxTags) : 1;
      for (int i = 0; i < count; ++i) {
        SelectTag(i);
        step();
      }
      SelectTag(previous);
    }
  } catch (...) {
    if (!(updateSelectedOnly_ && previous >= 0)) SelectTag(previous);
    EndMaintenance(true);
    throw;
  }
  EndMaintenance(false);
}

void TIndexFile::InsertRecordKeys(int32_t recNo, const uint8_t* record, TKeyScope scope) {
  ForEachTag([&] {
    if (!PrepareExpression() || KeyLength() == 0) return;
    AddKey(KeyOfRecord(record), recNo, scope);
  });
}

void TIndexFile::DeleteRecordKeys(int32_t recNo, const uint8_t* record, TKeyScope scope) {
  ForEachTag([&] {
    if (!PrepareExpression() || KeyLength() == 0) return;
    RemoveKey(KeyOfRecord(record), recNo, scope);
  });
}

// A key violation met while replacing keys puts every tag already changed back in step with
// the unchanged record before the error leaves: no tag keeps a key of a record not written.
void TIndexFile::UpdateRecordKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record) {
  BeginUpdate();
  struct End {
    TIndexFile* file;
    ~End() { file->EndUpdate(); }
  } end{this};
  std::vector<int> changed;
  int current = selectedSlot_;
  try {
    ForEachTag([&] {
      current = selectedSlot_;
      if (!PrepareExpression() || KeyLength() == 0) return;
      ReplaceKey(recNo, previous, record);
      changed.push_back(selectedSlot_);
    });
  } catch (const EDbfError&) {
    // The tag that refused the new key has lost the previous one: it gets it back, and the
    // tags already changed lose the new key and get the previous one back.
    const int failed = current;
    const int selectedNow = selectedSlot_;
    const bool selectedOnly = updateSelectedOnly_ && selectedSlot_ >= 0;
    auto restore = [&](int slot, bool removeNew) {
      if (!selectedOnly) SelectTag(slot);
      if (!PrepareExpression()) return;
      if (removeNew) RemoveKey(KeyOfRecord(record), recNo);
      AddKey(KeyOfRecord(previous), recNo);
    };
    try {
      for (int slot : changed) restore(slot, true);
      restore(failed, false);
    } catch (...) {
      // The key violation goes on to the caller. A tag left out of step here is put back by
      // the maintenance scope of the record's write, which undoes every index write of it (and
      // leaves the file broken when that fails too).
    }
    if (!selectedOnly) SelectTag(selectedNow);
    throw;
  }
}

void TIndexFile::DeleteUniqueKeys(int32_t recNo, const uint8_t* record) {
  DeleteRecordKeys(recNo, record, TKeyScope::kPrimaryOnly);
}

void TIndexFile::InsertUniqueKeys(int32_t recNo, const uint8_t* record) {
  InsertRecordKeys(recNo, record, TKeyScope::kPrimaryOnly);
}

bool TIndexFile::FindKeyViolation(const uint8_t* record) {
  bool found = false;
  auto test = [&] {
    if (uniqueMode_ != umPrimary || !PrepareExpression()) return;
    const uint8_t* key = KeyOfRecord(record);
    std::array<uint8_t, kSearchKeyBufferSize> translated{};
    if (KeyType() == 'C') {
      TranslateKey(key, translated.data());
      key = translated.data();
    }
    if (SearchTree(key, kSearchFirstEqual) == 0) {
      found = true;
      violationName_ = IsMultipleIndex() ? selectedName_ : FileName();
      violationRecNo_ = Leaf()->CurrentRecNo();
      violationKey_.assign(reinterpret_cast<const char*>(key), KeyLength());
    }
  };
  if (form_ == tfDBase4) {
    const int previous = selectedSlot_;
    const int count = std::min(TagCount(), kMaxTags);
    for (int i = 0; i < count && !found; ++i) {
      SelectTag(i);
      test();
    }
    SelectTag(previous);
  } else if (selectedSlot_ >= 0) {
    test();
  }
  return found;
}

void TIndexFile::RaiseKeyViolation() {
  std::string key = violationKey_;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  throw EDbfError("Key violation. (Key already present in file).\r\nIndex: " + violationName_ +
                  "\r\nRecord=" + std::to_string(violationRecNo_) + " Key='" + key + "'.");
}

void TIndexFile::AddKey(const uint8_t* key, int32_t recNo, TKeyScope scope) {
  if (scope == TKeyScope::kPrimaryOnly && uniqueMode_ != umPrimary) return;
  const uint8_t* searched = key;
  std::array<uint8_t, kSearchKeyBufferSize> translated{};
  if (KeyType() == 'C') {
    TranslateKey(key, translated.data());
    searched = translated.data();
  }
  TTagTree& tree = *trees_[selectedSlot_];
  TTagTree::TLimitsSuspension suspension(&tree);
  const int c = SearchTree(searched, recNo, true);
  if (c != 0 || uniqueMode_ == umNone) {
    tree.InsertAtLeaf(recNo, key);
  } else if (uniqueMode_ == umPrimary) {
    violationName_ = IsMultipleIndex() ? selectedName_ : FileName();
    violationRecNo_ = Leaf()->CurrentRecNo();
    violationKey_.assign(reinterpret_cast<const char*>(key), KeyLength());
    RaiseKeyViolation();
  }
}

namespace {

// Sorts `order` (indexes of `keys`) stably as layout.Compare orders the keys, by the locale's
// sort key of each key made once: false, `order` as it was, when the keys have none.
bool SortBySortKeys(const TKeyLayout& layout, const std::vector<uint8_t>& keys,
                    std::vector<uint32_t>& order) {
  if (layout.comparison != TKeyComparison::kLocale || layout.collation == nullptr) return false;
  const size_t length = static_cast<size_t>(layout.keyLength);
  std::string bytes;
  std::vector<size_t> start(order.size() + 1, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    if (!layout.collation->AppendSortKey(&keys[i * length], layout.keyLength, bytes)) {
      return false;
    }
    start[i + 1] = bytes.size();
  }
  const auto sortKey = [&](uint32_t i) {
    return std::string_view(bytes.data() + start[i], start[i + 1] - start[i]);
  };
  const bool descending = layout.descending;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return descending ? sortKey(b) < sortKey(a) : sortKey(a) < sortKey(b);
  });
  return true;
}

}  // namespace

bool TIndexFile::CanBuildInBulk() {
  if (IsShared() || !IsMultipleIndex() || root_ == nullptr || uniqueMode_ != umNone) return false;
  if (!PrepareExpression() || KeyLength() == 0) return false;
  return root_->Lower() == nullptr && root_->EntryCount() == 0;
}

void TIndexFile::BuildInBulk(const std::vector<uint8_t>& keys, const std::vector<int32_t>& recNos) {
  DBF_ASSERT(CanBuildInBulk());
  const size_t length = static_cast<size_t>(KeyLength());
  DBF_ASSERT(keys.size() == recNos.size() * length);
  std::vector<uint32_t> order(recNos.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const TKeyLayout& layout = Layout();
  if (!SortBySortKeys(layout, keys, order)) {
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return layout.Compare(&keys[a * length], &keys[b * length]) < 0;
    });
  }
  const int keysPerPage = KeysPerPage();
  // One maintenance scope for the whole build: the pages of the last path stay in memory
  // and each is written once, when the path leaves it or at the end.
  BeginMaintenance();
  try {
    TTagTree::TLimitsSuspension suspension(trees_[selectedSlot_].get());
    for (TIndexPage* p = root_; p != nullptr; p = p->Lower()) p->ResetLimits();
    for (const uint32_t i : order) {
      // The search of an insertion, for a key after every other: the last entry of each
      // level (an inner page's last child), full pages split on the way down.
      for (TIndexPage* level = root_; level != nullptr; level = level->Lower()) {
        const int n = level->EntryCount();
        level->MoveToEntryAgain(n);
        const bool full = level->Lower() == nullptr ? n >= keysPerPage : n >= keysPerPage - 1;
        if (full) level->SplitPage();
      }
      TIndexPage* leaf = Leaf();
      leaf->RefreshEntryAddress();
      leaf->InsertEntry(recNos[i], &keys[i * length], 0);
    }
  } catch (...) {
    EndMaintenance(true);
    throw;
  }
  EndMaintenance(false);
}

// An entry that is not there (an index out of step with its table) leaves the tree as it is.
void TIndexFile::RemoveKey(const uint8_t* key, int32_t recNo, TKeyScope scope) {
  if (scope == TKeyScope::kPrimaryOnly && uniqueMode_ != umPrimary) return;
  TTagTree& tree = *trees_[selectedSlot_];
  TTagTree::TLimitsSuspension suspension(&tree);
  tree.RecalcAllLimits();
  TIndexPage* leaf = Leaf();
  // The leaf this object last stood on may have been changed by another process since: in
  // the shared modes the key is always looked for afresh from the root.
  if (IsShared() || leaf->CurrentRecNo() != recNo) {
    const uint8_t* searched = key;
    std::array<uint8_t, kSearchKeyBufferSize> translated{};
    if (KeyType() == 'C') {
      TranslateKey(key, translated.data());
      searched = translated.data();
    }
    const int c = SearchTree(searched, recNo);
    leaf = Leaf();
    if (c != 0 || leaf->CurrentRecNo() != recNo) return;
  }
  tree.RemoveAtLeaf();
}

void TIndexFile::ReplaceKey(int32_t recNo, const uint8_t* previous, const uint8_t* record) {
  std::array<uint8_t, kSearchKeyBufferSize> fresh{};
  std::memcpy(fresh.data(), KeyOfRecord(record), KeyLength());
  const uint8_t* old = KeyOfRecord(previous);
  if (KeyCompare(old, fresh.data()) == 0) return;
  RemoveKey(old, recNo);
  AddKey(fresh.data(), recNo);
}

void TIndexFile::AddRootLevel(TIndexPage* oldRoot) {
  DBF_ASSERT(oldRoot == root_);
  TTagTree& tree = *trees_[selectedSlot_];
  std::unique_ptr<TIndexPage> fresh = tree.NewLevel();
  fresh->SetBlockNumber(AllocatePage());
  fresh->PinPage();
  const int32_t headerBlock = IsMultipleIndex() ? headerBlock_ : 0;
  if (headerBlock > 0) {
    AcquirePageLock(headerBlock, true);
  } else {
    LockFileHeader(false);
  }
  heldHeaderBlock_ = headerBlock;
  EncodeFixed32(tagHeader_, static_cast<uint32_t>(fresh->Block()));
  fresh->SetEntryCount(0);
  TIndexPage* newRoot = tree.GrowRoot(std::move(fresh));
  root_ = newRoot;
  newRoot->SetHighIndex(0);
  newRoot->SetEntryIndexDirect(0);
  newRoot->WriteEntry(0, oldRoot->KeyDataAt(0), oldRoot->Block());
  // A range on the old root continues through the new one.
  newRoot->InheritLimitsFrom(*oldRoot);
  // The new root (leading to the old one) is on disk before the header names it: a process
  // that stops here leaves a sound tree one level deeper, never a root outside the file.
  newRoot->WritePage();
  // On the disk before the switch that names it, so that a power cut cannot leave a header
  // naming a root that never reached the disk.
  if (Stream() != nullptr && IsOpen() && Mode() != amMemory) Stream()->Sync();
  if (IsMultipleIndex()) {
    SaveRecord(headerBlock_, tagHeader_);
    tagHeaderChanged_[selectedSlot_] = false;
  } else {
    TPagedFile::StoreHeader();
    WriteHeaderIfChanged();
  }
}

}  // namespace dbf
