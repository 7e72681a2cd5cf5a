// One tag's tree: the search for a key down its levels, inserting and removing an entry.
#include "dbf/index/tag_tree.h"

#include "dbf/base/assertion.h"

namespace dbf {

TTagTree::TTagTree(TPageStore* store, bool multipleIndex)
    : store_(store), multipleIndex_(multipleIndex) {}

void TTagTree::SetLayout(const TKeyLayout& layout) { layout_ = layout; }

std::unique_ptr<TIndexPage> TTagTree::NewLevel() {
  if (multipleIndex_) return std::make_unique<TMdxPage>(store_, &layout_);
  return std::make_unique<TNdxPage>(store_, &layout_);
}

TIndexPage* TTagTree::EnsureRoot() {
  if (!root_) root_ = NewLevel();
  return root_.get();
}

TIndexPage* TTagTree::GrowRoot(std::unique_ptr<TIndexPage> fresh) {
  TIndexPage* newRoot = fresh.get();
  newRoot->AdoptLower(std::move(root_));
  root_ = std::move(fresh);
  return newRoot;
}

void TTagTree::RecalcAllLimits() {
  for (TIndexPage* p = root_.get(); p != nullptr; p = p->Lower()) {
    p->RecalcLimits(p->Lower() != nullptr);
  }
}

int TTagTree::Search(const uint8_t* key, int32_t code, bool forInsert) {
  DBF_ASSERT(root_ != nullptr);
  if (forInsert) {
    for (TIndexPage* p = root_.get(); p != nullptr; p = p->Lower()) p->ResetLimits();
  }
  TIndexPage* level = root_.get();
  int c = 0;
  while (level != nullptr) {
    c = level->SearchPage(key, code);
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
      const int keysPerPage = layout_.keysPerPage;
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

void TTagTree::InsertAtLeaf(int32_t recNo, const uint8_t* key) {
  TIndexPage* leaf = Leaf();
  leaf->RefreshEntryAddress();
  leaf->InsertEntry(recNo, key, 0);
}

void TTagTree::RemoveAtLeaf() {
  Leaf()->DeleteEntry();
  if (root_->Lower() != nullptr && !root_->IsInnerNode()) root_->DropLowerLevels();
}

}  // namespace dbf
