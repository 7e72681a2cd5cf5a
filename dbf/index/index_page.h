// TIndexPage: one level of a tag's tree, holding one node page of that level.
//
// Node page, multiple-index form (TMdxPage), one block of 1024 bytes:
//
//   OFFSET     SIZE  DESCRIPTION
//   0          4     entry count n
//   4          4     not interpreted (0 in pages made here)
//   8 + i * R  R     entry i: 4-byte record number (leaf) or child block (inner page),
//                    then the key (key length bytes), then padding to R
//
// Node page, single-index form (TNdxPage), one block of 512 bytes:
//
//   OFFSET     SIZE  DESCRIPTION
//   0          4     entry count n
//   4 + i * R  R     entry i: 4-byte child block (0 in a leaf), 4-byte record number, key
//
// R is the key record length of the tag header. A leaf holds n keys with their records; an
// inner page holds n keys and n + 1 children, entry n carrying only the rightmost child. The
// key of entry i of an inner page is the greatest key below child i. A multiple-index page is
// inner exactly when n is below the keys per page and the number of entry n is not 0; a
// single-index page when the child of entry 0 is not 0.
//
// The levels of a tag form a chain from the root level down to the leaf level; the chain's
// current entries are the tag's position. Entries outside [low index, high index] (the range
// limits) are invisible to positioning.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dbf/index/key_layout.h"
#include "dbf/index/page_store.h"

namespace dbf {

// Search codes in place of a record number.
inline constexpr int32_t kSearchFirstEqual = -2;
inline constexpr int32_t kSearchAfterEqual = -3;

// Deepest tree a tag may have; a deeper chain only comes from a damaged file.
inline constexpr int kMaxTreeDepth = 32;

class TIndexPage {
 public:
  TIndexPage(TPageStore* store, const TKeyLayout* layout);
  virtual ~TIndexPage();
  TIndexPage(const TIndexPage&) = delete;
  TIndexPage& operator=(const TIndexPage&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual uint8_t* EntryAt(int index) = 0;
  virtual int32_t LowerPageNo() = 0;  // child of the current entry
  virtual uint8_t* KeyData() = 0;     // key of the current entry
  virtual int32_t EntryCount() = 0;
  virtual uint8_t* KeyDataAt(int index) = 0;
  virtual int32_t RecNo() = 0;  // record number of the current entry
  virtual bool IsInnerNode() = 0;
  virtual void IncEntryCount() = 0;
  virtual void SetEntryCount(int32_t count) = 0;
  virtual void SetNumber(int32_t recNo, int32_t child) = 0;
  virtual uint8_t* SetNumberAt(int index, int32_t recNo, int32_t child) = 0;
  // A new level of the same class.
  virtual std::unique_ptr<TIndexPage> NewLevel() = 0;

  // ---- Pages on disk ----
  void ResetLevel();
  void LoadPage(int32_t block);
  // True when the page's block on disk still holds exactly the bytes this level holds (read
  // again, one read): the position on this level is then still sound. False for a level
  // without a page or with changes of its own not yet written.
  bool SameAsOnDisk();
  void WritePage();
  void WriteAllPages();
  void PinPage();
  void UnpinPage();

  // ---- Positioning ----
  void MoveToEntry(int index);
  // MoveToEntry even when `index` is the current entry index (after direct changes).
  void MoveToEntryAgain(int index);
  void SyncLowerPage();
  void RefreshEntryAddress();
  void GotoFirstEntry();
  void GotoLastEntry();
  bool NextEntry();
  bool PrevEntry();
  int32_t CurrentRecNo();

  // ---- Range limits ----
  void RecalcLimits(bool inner);
  void RecalcLimits() { RecalcLimits(IsInnerNode()); }
  void ResetLimits();
  void SetLowLimitBlock(int32_t block);
  void SetHighLimitBlock(int32_t block);
  void SetRangeStart();  // this level and every level below
  void SetRangeEnd();
  void ClearRange();

  // ---- Search ----
  // `key` (in the form the search compares) against the current entry's key.
  int CompareWithEntry(const uint8_t* key);
  // The entry of this page where `key` belongs; `code` a record number or a search code.
  int SearchPage(const uint8_t* key, int32_t code);

  // ---- Weights ----
  void RecomputeWeight();
  void SetUpperLevel(TIndexPage* upper);

  // ---- Changing pages (key maintenance) ----
  void InsertEntry(int32_t recNo, const uint8_t* key, int32_t child);
  void WriteEntry(int32_t recNo, const uint8_t* key, int32_t child);
  void DeleteEntry();
  void SplitPage();
  // Drops the levels below (a root emptied of all its children has become a leaf).
  void DropLowerLevels();

  // ---- State ----
  const TKeyLayout& Layout() const { return *layout_; }
  TIndexPage* Lower() const { return lower_.get(); }
  TIndexPage* Upper() const { return upper_; }
  TIndexPage* Leaf();  // the lowest level of the chain from here
  uint8_t* Buffer() { return buffer_.data(); }
  int32_t Block() const { return block_; }
  int EntryIndex() const { return entryIndex_; }
  int LowIndex() const { return lowIndex_; }
  int HighIndex() const { return highIndex_; }
  int64_t Weight() const { return weight_; }
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }
  // Forgets the changes of this level's page and its pins (the file was restored under it).
  void DiscardChanges() {
    modified_ = false;
    lockCount_ = 0;
  }
  bool OnBeforeFirst() const;
  bool OnAfterLast() const;
  uint8_t* CurrentEntry() const { return entry_; }
  // Takes over `lower` as the level below this one (used when the tree grows a root).
  void AdoptLower(std::unique_ptr<TIndexPage> lower);
  std::unique_ptr<TIndexPage> ReleaseLower() { return std::move(lower_); }
  void SetBlockNumber(int32_t block) { block_ = block; }
  void SetEntryIndexDirect(int index);
  void SetHighIndex(int index) { highIndex_ = index; }
  // A new root above `lower`: limits on entry 0 wherever `lower` has them.
  void InheritLimitsFrom(const TIndexPage& lower) {
    if (lower.lowLimitBlock_ != 0) {
      lowLimitBlock_ = block_;
      lowLimitEntry_ = 0;
    }
    if (lower.highLimitBlock_ != 0) {
      highLimitBlock_ = block_;
      highLimitEntry_ = 0;
    }
  }

 protected:
  // Reads and writes a 32-bit number inside the buffer (checked against its size).
  int32_t GetNumber(const uint8_t* p) const;
  void PutNumber(uint8_t* p, int32_t v);
  int EntryOffset(const uint8_t* entry) const;
  TPageStore* store_;
  const TKeyLayout* layout_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> diskCopy_;  // SameAsOnDisk's reading of the block

 private:
  void CheckLoadedPage();
  void DeleteInnerEntry();
  int Depth() const;

  std::unique_ptr<TIndexPage> lower_;
  TIndexPage* upper_ = nullptr;
  uint8_t* entry_ = nullptr;  // into buffer_ or one of the file's sentinels
  int entryIndex_ = -1;
  int lockCount_ = 0;
  bool modified_ = false;
  int32_t block_ = -1;
  int64_t weight_ = 1;
  int lowLimitEntry_ = 0;
  int lowIndex_ = 0;
  int32_t lowLimitBlock_ = 0;
  int highLimitEntry_ = 0;
  int highIndex_ = -1;
  int32_t highLimitBlock_ = 0;
};

class TMdxPage : public TIndexPage {
 public:
  TMdxPage(TPageStore* store, const TKeyLayout* layout) : TIndexPage(store, layout) {}
  uint8_t* EntryAt(int index) override;
  int32_t LowerPageNo() override;
  uint8_t* KeyData() override;
  int32_t EntryCount() override;
  uint8_t* KeyDataAt(int index) override;
  int32_t RecNo() override;
  bool IsInnerNode() override;
  void IncEntryCount() override;
  void SetEntryCount(int32_t count) override;
  void SetNumber(int32_t recNo, int32_t child) override;
  uint8_t* SetNumberAt(int index, int32_t recNo, int32_t child) override;
  std::unique_ptr<TIndexPage> NewLevel() override;
};

class TNdxPage : public TIndexPage {
 public:
  TNdxPage(TPageStore* store, const TKeyLayout* layout) : TIndexPage(store, layout) {}
  uint8_t* EntryAt(int index) override;
  int32_t LowerPageNo() override;
  uint8_t* KeyData() override;
  int32_t EntryCount() override;
  uint8_t* KeyDataAt(int index) override;
  int32_t RecNo() override;
  bool IsInnerNode() override;
  void IncEntryCount() override;
  void SetEntryCount(int32_t count) override;
  void SetNumber(int32_t recNo, int32_t child) override;
  uint8_t* SetNumberAt(int index, int32_t recNo, int32_t child) override;
  std::unique_ptr<TIndexPage> NewLevel() override;
};

}  // namespace dbf
