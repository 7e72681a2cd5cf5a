// TIndexFile: one index file of a table, with its tags, key forms and key search.
//
// Two forms, chosen by the file name: the multiple-index file (extension ".MDX" in any case)
// with up to 47 tags, and the single-index file (any other extension) with one tree.
// Addressing: unit n starts at byte n x 512; a block number is a unit number.
//
// Multiple-index file header (2048 bytes, units 0 to 3; little-endian):
//
//   OFFSET          SIZE  DESCRIPTION
//   0               1     form byte: 3 = level 7, anything else level 4 (2 written)
//   1               3     date: year - 1900, month, day
//   4               16    index file name without directory and extension, NUL-terminated
//   20              2     units per block (2)
//   22              2     block size in bytes (1024)
//   24              1     production index flag (1)
//   25              1     tag capacity (48; 47 slots are used)
//   26              1     tag descriptor length L (32)
//   28              2     number of tags in use
//   31              1     language driver ID of the table
//   32              4     next free unit (4 in a new file)
//   44              3     date: year - 1900, month, day
//   512             L     tag table head slot: byte 529 = 1
//   512 + L(i + 1)  L     descriptor of tag slot i (see index_tag.h)
//
// Tag header (one block; in the single-index form the file header itself):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     root block
//   4       4     page counter (single-index form: next free unit)
//   8       1     key flags: 0x08 descending, 0x10 character, 0x20 unique enforced, 0x40 unique
//   9       1     key type "C" or "N"
//   10      2     form word: 0 (single-index form 0x5800)
//   12      2     key length
//   14      2     keys per page
//   16      2     numeric word: 0 (single-index form, numeric key: 1)
//   18      2     key record length
//   20      2     2
//   22      1     rebuild mark: 1 from the start of a rebuild until its last page is written,
//                 else 0 (a tag found marked is refused until rebuilt)
//   23      1     unique marker: 0x21 primary, 0x01 unique, else 0
//   24      220   key expression, NUL-terminated (at most 219 characters)
//   244     3     0, 0, 1
//   247     1     not written (0 in tags made here)
//   248     8     0
//
// Blocks are only taken from the end of the file (AllocatePage, under the lock of unit 0);
// nothing is reused until the file is cleared.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/base/table_format.h"
#include "dbf/index/index_def.h"
#include "dbf/index/index_owner.h"
#include "dbf/index/index_page.h"
#include "dbf/index/index_tag.h"
#include "dbf/index/key_layout.h"
#include "dbf/index/page_store.h"
#include "dbf/index/tag_tree.h"
#include "dbf/pager/lock_map.h"
#include "dbf/pager/paged_file.h"

namespace dbf {

// The offsets of the tables above.
namespace mdx_layout {
inline constexpr int kUnitSize = 512;
inline constexpr int kUnitsPerBlock = 2;
inline constexpr int kBlockSize = kUnitSize * kUnitsPerBlock;  // a tag header or node page
inline constexpr int kHeaderUnits = 4;
inline constexpr int kHeaderSize = kUnitSize * kHeaderUnits;  // the file header area
// File header.
inline constexpr int kFormByte = 0;
inline constexpr int kDate = 1;
inline constexpr int kName = 4;
inline constexpr int kNameRoom = 16;
inline constexpr int kUnitsPerBlockWord = kName + kNameRoom;
inline constexpr int kBlockSizeWord = 22;
inline constexpr int kProductionFlag = 24;
inline constexpr int kTagCapacity = 25;
inline constexpr int kDescriptorLength = 26;
inline constexpr int kTagCount = 28;
inline constexpr int kLanguageDriver = 31;
inline constexpr int kNextFreeUnit = 32;
inline constexpr int kDate2 = 44;
inline constexpr int kTagTableBase = kUnitSize;  // the head slot, then the descriptors
inline constexpr int kTagTableMarker = kTagTableBase + 17;
// Tag header.
inline constexpr int kRoot = 0;
inline constexpr int kPageCounter = kRoot + 4;
inline constexpr int kKeyFlags = kPageCounter + 4;
inline constexpr uint8_t kFlagDescending = 0x08;
inline constexpr uint8_t kFlagCharacter = 0x10;
inline constexpr uint8_t kFlagUniqueEnforced = 0x20;
inline constexpr uint8_t kFlagUnique = 0x40;
inline constexpr int kKeyType = kKeyFlags + 1;
inline constexpr int kFormWord = kKeyType + 1;
inline constexpr int kKeyLength = kFormWord + 2;
inline constexpr int kKeysPerPage = kKeyLength + 2;
inline constexpr int kNumericWord = kKeysPerPage + 2;
inline constexpr int kKeyRecordLength = kNumericWord + 2;
inline constexpr int kConstantWord = kKeyRecordLength + 2;  // 2
inline constexpr int kRebuildMark = kConstantWord + 2;
inline constexpr uint8_t kRebuilding = 1;
inline constexpr int kUniqueMarker = kRebuildMark + 1;
inline constexpr int kExpression = kUniqueMarker + 1;
inline constexpr int kExpressionRoom = 220;
inline constexpr int kTrailer = kExpression + kExpressionRoom;  // 0, 0, 1
inline constexpr int kTrailerSize = 3;
inline constexpr int kReserved = 248;  // two words of 0
inline constexpr int kReservedSize = 8;
inline constexpr int kTagHeaderUsed = kReserved + kReservedSize;

static_assert(kUnitsPerBlockWord == 20);
static_assert(kBlockSizeWord == kUnitsPerBlockWord + 2);
static_assert(kNextFreeUnit + 4 <= kDate2);
static_assert(kRebuildMark == 22 && kUniqueMarker == 23 && kExpression == 24);
static_assert(kTrailer == 244);
static_assert(kTrailer + kTrailerSize + 1 == kReserved);
static_assert(kTagHeaderUsed <= kUnitSize, "a tag header fits the single-index file header");
static_assert(kBlockSize == 1024 && kHeaderSize == 2048);
}  // namespace mdx_layout

inline constexpr int kMaxTags = 47;
inline constexpr int kMaxKeyLength = 100;
inline constexpr int kSearchKeyBufferSize = 104;

// A tag's unique mode (its key flags): every key, the first record of a key, or unique keys
// enforced (a second record of a key is refused).
enum TUniqueMode { umNone = 0, umUnique = 1, umPrimary = 2 };
// Which tags a key change reaches: every tag, or only those that enforce unique keys (a
// deletion that gives its keys up before the record is written).
enum class TKeyScope { kEveryTag, kPrimaryOnly };

// Problems of the locale check and the answers a handler may give.
enum TLocaleError { lcNone = 0, lcUnknownLocale = 1, lcLanguageMismatch = 2, lcLocaleMissing = 3 };
enum TLocaleSolution { lsSkipIndex = 0, lsReadOnlyKeys = 1 };
using TDbfLocaleErrorEvent = std::function<void(int& error, int& solution)>;

class TIndexFile : public TPagedFile, public TPageStore {
 public:
  TIndexFile(TIndexOwner* owner, std::string fileName);
  ~TIndexFile() override;

  // ---- Set by the owner before OpenIndex ----
  void SetTableCodePage(int codePage) { collation_.SetTableCodePage(codePage); }
  void SetOnLocaleError(TDbfLocaleErrorEvent handler) { onLocaleError_ = std::move(handler); }

  // ---- Opening and closing ----
  void OpenIndex();
  void CloseIndex();
  bool Opened() const { return opened_; }
  bool Skipped() const { return skip_; }
  bool ReadOnlyKeys() const { return readOnlyKeys_; }

  // ---- Tags ----
  void ClearIndexFile();
  void ClearTag();
  void CreateTag(const std::string& expression, const std::string& name, TIndexOptions options);
  void DeleteTag(const std::string& name);
  void SelectTag(int slot);
  void SelectTagByName(const std::string& name);
  int FindTagSlot(const std::string& name);
  void GetTagNames(std::vector<std::string>& list);
  void DescribeTag(const std::string& name, TDbfIndexDef& def);
  std::string KeyExpressionText() const { return expressionText_; }
  int32_t AllocatePage() override;
  void FlushIndex();
  void TagHeaderChanged();
  void WriteTagHeader(int slot);
  void SetUpdateMode(bool selectedOnly);
  void SetCollation(uint32_t lcid);
  void ApplyTagFlags();
  bool PrepareExpression();
  void ComputeKeyLayout();
  // A layout that cannot fit a page is repaired in memory; one that cannot be used raises the
  // damaged-index error. A key type and key length that disagree (TKeyLayout::Fault) raise it
  // too, or, with `typeFault`, are stored there (the layout is then not taken).
  void CheckKeyLayout(std::string* typeFault = nullptr);

  // ---- Overridden operations of the paged file ----
  void StoreHeader() override;  // a change of the selected tag header
  void Flush() override;        // FlushIndex

  // ---- Keys ----
  const uint8_t* KeyOfRecord(const uint8_t* record);
  const uint8_t* KeyFromValue(const uint8_t* value, TKeyValueKind kind);
  void TranslateKey(const uint8_t* source, uint8_t* destination) {
    Layout().Translate(source, destination);
  }
  int KeyCompare(const uint8_t* a, const uint8_t* b) { return Layout().Compare(a, b); }
  // The search key against an entry's key, inverted for a descending tag.
  int CompareSearchKeyWithEntry(const uint8_t* key, const uint8_t* entryKey) const {
    return Layout().CompareSearchKey(key, entryKey);
  }
  // The key layout of the selected tag.
  const TKeyLayout& Layout() const {
    return trees_[selectedSlot_ >= 0 ? selectedSlot_ : 0]->Layout();
  }

  // ---- Search ----
  // Positions the selected tag's levels where `key` (in the form the search compares) stands:
  // at the entry of record `code`, or by a search code (kSearchFirstEqual, kSearchAfterEqual).
  // The answer compares the key with the leaf's entry there. `forInsert`: every entry visible,
  // full pages split on the way down, the leaf left where the key belongs.
  int SearchTree(const uint8_t* key, int32_t code, bool forInsert = false);
  // In the shared modes, before a search or a move to either end: the selected tag's header
  // and its root page read again, so that a root another process made is seen. A shared
  // writer's copy of the tag header read under the readers' lock stays good while the index
  // file keeps the length it had then (see TagHeaderCurrent): only the root page is read.
  void ReloadRoot();
  // Tag header reads by ReloadRoot since the file was made (a cost measure).
  int64_t TagHeaderReads() const { return tagHeaderReads_; }
  // Descents of the tree by SearchTree since the file was made (a cost measure).
  int64_t SearchCount() const { return searchCount_; }

  // ---- The selected tag ----
  int SelectedSlot() const { return selectedSlot_; }
  const std::string& SelectedName() const { return selectedName_; }
  int TagCount();
  TIndexPage* Root() const { return root_; }
  TIndexPage* Leaf() { return root_ != nullptr ? root_->Leaf() : nullptr; }
  int32_t RootBlock() const;
  int KeyLength() const;
  int KeysPerPage() const;
  int KeyRecordLength() const;
  char KeyType() const;
  bool IsDescending() const { return Layout().descending; }
  TUniqueMode UniqueMode() const { return uniqueMode_; }
  uint32_t Collation() const { return collation_.Collation(); }
  int CollationCodePage() const { return collation_.CollationCodePage(); }
  TableFormat Form() const { return form_; }
  bool IsMultipleIndex() const { return form_ != tfDBase3; }
  TIndexOwner* Owner() const { return owner_; }
  // Slot i's root level (nullptr when the slot has none).
  TIndexPage* SlotRoot(int slot) { return trees_[slot]->Root(); }

  // The lock units of this file, their modes and their order: dbf/pager/lock_map.h.
  // Unit 0 locked by this object for writing (counted; the first lock re-reads the header
  // when shared).
  void LockFileHeader(bool reloadWhenShared);
  void UnlockFileHeader();
  // Key maintenance in the shared modes runs under the lock of unit 0, so that two processes
  // never change the same tree at once (a page read before another process's change would
  // otherwise be written back over it).
  void BeginUpdate();
  void EndUpdate();
  // Readers' lock: in the shared modes every search and every cursor operation runs under a
  // shared lock of unit 0 (TTreeLock, lock_map.h). A tag found damaged at open is refused here.
  void BeginRead();
  void EndRead();
  // Key maintenance that is all or nothing: from the outermost BeginMaintenance (under the
  // maintenance lock) the bytes every write replaces are kept; EndMaintenance(false) writes
  // them back, cuts the file to its length and reloads the tag headers and levels, so that a
  // write that failed in the middle of a split leaves the tree as it was. Counted.
  void BeginMaintenance();
  void EndMaintenance(bool failed);
  // A page of the tree: read at once under the readers' lock or the maintenance lock,
  // otherwise under a shared lock of its own bytes (LoadWholeRecord).
  int32_t ReadIndexBlock(int32_t block, uint8_t* buffer);
  int32_t HeaderBlock() const { return headerBlock_; }
  // EIndexDamaged for the selected tag: "Tag NOM of table "t.dbf" is damaged (index file
  // "t.mdx": <what>); reindexing rebuilds it."
  [[noreturn]] void TagDamaged(const std::string& what) const override;
  // The selected tag's rebuild mark (byte 22 of its header): set and written before a rebuild
  // fills the tag, cleared and written after its last page. A tag marked by another rebuild
  // than this object's is refused when read (CheckNotHalfRebuilt).
  void MarkRebuilding(bool on);
  // A rebuild that failed: the mark stays on the file, and this object refuses the tags too.
  void AbandonRebuild() { rebuildingSlots_.clear(); }
  // Building the selected tag in bulk. Possible when this object alone writes the file (not
  // shared), the tag is empty and keeps every key (not unique), and its keys can be made.
  bool CanBuildInBulk();
  // Fills the selected, empty tag with `keys` (KeyLength bytes each, as KeyOfRecord makes
  // them) of the records `recNos`, in key order, equal keys in the order given: the tree
  // that inserting the keys one by one in that order makes, built along its last path with
  // no search (every key goes after all the others).
  void BuildInBulk(const std::vector<uint8_t>& keys, const std::vector<int32_t>& recNos);
  bool TagBeingRebuilt() const;
  void CheckNotHalfRebuilt() const;
  std::string TagDamageText(const std::string& what) const;
  [[noreturn]] void RaiseTagDamage(const std::string& text) const;

 private:
  // ---- The store of the tags' pages ----
  int PageBytes() const override { return RecordSize(); }
  bool PagesShared() const override { return IsShared(); }
  bool HoldsBlock(int32_t block) override { return WithinRecords(block); }
  int32_t ReadPage(int32_t block, uint8_t* buffer) override {
    return ReadIndexBlock(block, buffer);
  }
  void WritePage(int32_t block, const uint8_t* buffer) override { SaveRecord(block, buffer); }
  void LockPageForChange(int32_t block) override { AcquirePageLock(block, true); }
  void UnlockPageForChange(int32_t block) override { ReleasePageLock(block); }
  void EndRootSplit() override;
  // The selected tag's layout made again from its header.
  // Key type and key length from the tag's expression, for a header whose layout has a fault.
  void MendKeyLayout();
  // The layout the selected tag header describes (RefreshLayout stores it).
  TKeyLayout HeaderLayout() const;
  void RefreshLayout();

  void ReadTags();
  void CheckLocale();
  void ClearAllTags();
  TTreeLock lock_{this};  // unit 0, the turnstile and the readers' lock (lock_map.h)
  int maintenanceDepth_ = 0;
  std::vector<int> rebuildingSlots_;  // the tags this object marked (and may still fill)
  std::vector<std::vector<uint8_t>> undoTagHeaders_;
  void UndoBegun() override;
  void UndoRolledBack() override;
  // The journal wrote the file back: the levels and tag headers are read again from it.
  void JournalRolledBack(bool complete) override;
  std::array<std::string, kMaxTags> damagedAtOpen_;  // why a tag's tree cannot be entered
  TIndexTag& Descriptor(int slot);                   // the first accessor, set on slot's descriptor
  int DescriptorOffset(int slot) const { return tagTableOffset_ + descriptorLength_ * slot; }
  int MaxTagSlots() const;
  std::string IndexBaseName() const;
  [[noreturn]] void Damaged(const std::string& what) const;

  TIndexOwner* owner_;
  std::unique_ptr<TIndexKeyParser> parser_;
  std::string expressionText_;
  std::string selectedName_;
  std::vector<std::vector<uint8_t>> tagHeaders_;  // kMaxTags blocks (multiple-index form)
  std::array<bool, kMaxTags> tagHeaderChanged_{};
  // Per tag slot: the index file's length when ReloadRoot last read and checked that tag's
  // header, -1 when it must be read again (see TagHeaderCurrent).
  std::array<int64_t, kMaxTags> tagHeaderReadAt_;
  int64_t tagHeaderReads_ = 0;
  bool TagHeaderCurrent();
  void ForgetTagHeaders() { tagHeaderReadAt_.fill(-1); }
  uint8_t* tagHeader_ = nullptr;
  TableFormat form_ = tfDBase4;
  TIndexPage* root_ = nullptr;
  std::unique_ptr<TIndexTag> tag_;  // descriptor accessors of the form's class
  int entryHeaderSize_ = 4;
  int pageHeaderSize_ = 8;
  int descriptorLength_ = 32;
  int tagTableOffset_ = 544;
  int32_t headerBlock_ = 0;
  int selectedSlot_ = -1;
  TUniqueMode uniqueMode_ = umNone;
  int32_t heldHeaderBlock_ = -1;
  int64_t searchCount_ = 0;
  std::array<uint8_t, kSentinelSize> beforeFirst_{};
  std::array<uint8_t, kSentinelSize> afterLast_{};
  // Slot i's tree: its key layout and its levels (moved with the slot).
  std::array<std::unique_ptr<TTagTree>, kMaxTags> trees_;
  bool expressionReady_ = false;
  bool opened_ = false;
  bool updateSelectedOnly_ = true;
  std::array<uint8_t, 12> packedKey_{};
  std::array<uint8_t, 8> doubleKey_{};
  bool skip_ = false;
  bool readOnlyKeys_ = false;
  TKeyCollation collation_;
  TDbfLocaleErrorEvent onLocaleError_;

 public:
  // ---- Key maintenance ----
  void InsertRecordKeys(int32_t recNo, const uint8_t* record,
                        TKeyScope scope = TKeyScope::kEveryTag);
  void UpdateRecordKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record);
  void DeleteRecordKeys(int32_t recNo, const uint8_t* record,
                        TKeyScope scope = TKeyScope::kEveryTag);
  void DeleteUniqueKeys(int32_t recNo, const uint8_t* record);
  // The keys DeleteUniqueKeys removed, given back (a deletion that could not be written).
  void InsertUniqueKeys(int32_t recNo, const uint8_t* record);
  bool FindKeyViolation(const uint8_t* record);
  [[noreturn]] void RaiseKeyViolation();
  // The selected tag gains (loses) the entry of `key` (as the record holds it) for record
  // `recNo`. With kPrimaryOnly only a tag that enforces unique keys changes.
  void AddKey(const uint8_t* key, int32_t recNo, TKeyScope scope = TKeyScope::kEveryTag);
  void RemoveKey(const uint8_t* key, int32_t recNo, TKeyScope scope = TKeyScope::kEveryTag);
  void ReplaceKey(int32_t recNo, const uint8_t* previous, const uint8_t* record);
  // The root is about to be split: a new root above it, locked, with the old root as child.
  void AddRootLevel(TIndexPage* oldRoot) override;
  // Key maintenance sees every entry: range limits are suspended for its searches.
  bool LimitsSuspended() const override {
    return selectedSlot_ >= 0 && trees_[selectedSlot_]->LimitsSuspended();
  }

 private:
  void ForEachTag(const std::function<void()>& step);
  std::string violationName_;
  int32_t violationRecNo_ = 0;
  std::string violationKey_;
};

// BeginRead for the life of a block.
class TIndexReadScope {
 public:
  explicit TIndexReadScope(TIndexFile* index) : index_(index) { index_->BeginRead(); }
  ~TIndexReadScope() { index_->EndRead(); }
  TIndexReadScope(const TIndexReadScope&) = delete;
  TIndexReadScope& operator=(const TIndexReadScope&) = delete;

 private:
  TIndexFile* index_;
};

// The locales the system supports (filled once per process).
class TLCIDList {
 public:
  static TLCIDList& Instance();
  bool Contains(uint32_t lcid) const;
  const std::vector<uint32_t>& Items() const { return items_; }

 private:
  TLCIDList();
  std::vector<uint32_t> items_;
};

}  // namespace dbf
