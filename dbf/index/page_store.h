// TPageStore: what the levels of a tag's tree ask of the file that holds their pages.
//
// A level reads, writes and locks its own block, takes a new block for a split, asks for a new
// root above the top level, and reports damage; nothing else of the file is visible to it. The
// index file is the one store; the facts of the key (lengths, keys per page, comparison) come
// with the key layout (key_layout.h), not from here.
#pragma once

#include <cstdint>
#include <string>

namespace dbf {

class TIndexPage;

class TPageStore {
 public:
  virtual ~TPageStore() = default;

  // Size of one node page in bytes.
  virtual int PageBytes() const = 0;
  // True when other processes may change the pages between two operations of this one.
  virtual bool PagesShared() const = 0;
  // True when `block` is a node page that lies wholly inside the file.
  virtual bool HoldsBlock(int32_t block) = 0;
  // Reads block's page into `buffer` (PageBytes() bytes); the number of bytes read.
  virtual int32_t ReadPage(int32_t block, uint8_t* buffer) = 0;
  virtual void WritePage(int32_t block, const uint8_t* buffer) = 0;
  // The exclusive lock of one page (see lock_map.h), held while the page is changed.
  virtual void LockPageForChange(int32_t block) = 0;
  virtual void UnlockPageForChange(int32_t block) = 0;
  // A new block at the end of the file for a page split.
  virtual int32_t AllocatePage() = 0;
  // The top level is about to be split: a new root above it, locked, with it as its child.
  // The tag header stays locked until EndRootSplit.
  virtual void AddRootLevel(TIndexPage* oldRoot) = 0;
  // The split that AddRootLevel began is written: the tag header's lock goes.
  virtual void EndRootSplit() = 0;
  // Key maintenance sees every entry of a page: the range limits are suspended.
  virtual bool LimitsSuspended() const = 0;
  // EIndexDamaged for the tag these pages belong to, saying what is wrong.
  [[noreturn]] virtual void TagDamaged(const std::string& what) const = 0;
};

}  // namespace dbf
