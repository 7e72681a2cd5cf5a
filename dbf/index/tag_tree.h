// TTagTree: one tag's tree. It owns the tag's key layout and the chain of levels from the
// root down, and does the search for a key, the insertion and the removal of one entry, with
// the range-limit bookkeeping they need. The key and the record number come as arguments; the
// position found is the chain's current entries (the leaf's entry: Leaf()).
//
// The tree asks nothing of the index file but what its page store offers (page_store.h); the
// file above it reads the tag header, holds the locks and the undo, and says which tree is
// selected.
#pragma once

#include <cstdint>
#include <memory>

#include "dbf/index/index_page.h"
#include "dbf/index/key_layout.h"
#include "dbf/index/page_store.h"

namespace dbf {

class TTagTree {
 public:
  // `multipleIndex`: the levels are multiple-index pages (TMdxPage), else single-index ones.
  TTagTree(TPageStore* store, bool multipleIndex);
  TTagTree(const TTagTree&) = delete;
  TTagTree& operator=(const TTagTree&) = delete;

  const TKeyLayout& Layout() const { return layout_; }
  // The layout made again from the tag header: replaced as a whole, the sentinels kept.
  void SetLayout(const TKeyLayout& layout);

  // The form of the levels, set when the file opens (before the first level is made).
  void SetMultipleIndex(bool multipleIndex) { multipleIndex_ = multipleIndex; }
  TIndexPage* Root() const { return root_.get(); }
  // The root level, made (empty, on no page) when the tree has none.
  TIndexPage* EnsureRoot();
  // The levels go (each writes its changes first).
  void DropRoot() { root_.reset(); }
  TIndexPage* Leaf() const { return root_ ? root_->Leaf() : nullptr; }
  // A new level of the tree's form, holding the tree's layout.
  std::unique_ptr<TIndexPage> NewLevel();
  // `fresh` becomes the root, with the old root as its lower level.
  TIndexPage* GrowRoot(std::unique_ptr<TIndexPage> fresh);

  // Positions the levels where `key` (in the form the search compares) stands: at the entry
  // of record `code`, or by a search code (kSearchFirstEqual, kSearchAfterEqual); answers the
  // key against the leaf's entry there. `forInsert`: every entry visible, full pages split on
  // the way down, the leaf left where the key belongs.
  int Search(const uint8_t* key, int32_t code, bool forInsert);
  // The entry of `key` for record `recNo` goes in where Search(forInsert) left the leaf.
  void InsertAtLeaf(int32_t recNo, const uint8_t* key);
  // The leaf's current entry goes; a root left without children becomes a leaf.
  void RemoveAtLeaf();

  // Key maintenance sees every entry for the life of the scope; the outermost scope puts the
  // limits back on every level when it ends.
  bool LimitsSuspended() const { return limitsSuspended_; }
  void RecalcAllLimits();
  class TLimitsSuspension {
   public:
    explicit TLimitsSuspension(TTagTree* tree) : tree_(tree), outermost_(!tree->limitsSuspended_) {
      tree_->limitsSuspended_ = true;
    }
    ~TLimitsSuspension() {
      if (!outermost_) return;
      tree_->limitsSuspended_ = false;
      tree_->RecalcAllLimits();
    }
    TLimitsSuspension(const TLimitsSuspension&) = delete;
    TLimitsSuspension& operator=(const TLimitsSuspension&) = delete;

   private:
    TTagTree* tree_;
    bool outermost_;
  };

 private:
  TPageStore* store_;
  bool multipleIndex_;
  TKeyLayout layout_;
  std::unique_ptr<TIndexPage> root_;
  bool limitsSuspended_ = false;
};

}  // namespace dbf
