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
//   10      2     0 (single-index form 0x5800)
//   12      2     key length
//   14      2     keys per page
//   16      2     0 (single-index form, numeric key: 1)
//   18      2     key record length
//   20      2     2
//   22      1     0
//   23      1     unique marker: 0x21 primary, 0x01 unique, else 0
//   24      220   key expression, NUL-terminated (at most 219 characters)
//   244     3     0, 0, 1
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
#include "dbf/pager/paged_file.h"

namespace dbf {

inline constexpr int kMaxTags = 47;
inline constexpr int kMaxKeyLength = 100;
inline constexpr int kSearchKeyBufferSize = 104;
// Search codes in place of a record number.
inline constexpr int32_t kSearchFirstEqual = -2;
inline constexpr int32_t kSearchAfterEqual = -3;
// Keys compared byte by byte, no locale consulted.
inline constexpr uint32_t kBinaryCollation = 0x0A03;
inline constexpr uint32_t kUnknownLocale = 0x10000;

// Problems of the locale check and the answers a handler may give.
enum TLocaleError { lcNone = 0, lcUnknownLocale = 1, lcLanguageMismatch = 2, lcLocaleMissing = 3 };
enum TLocaleSolution { lsSkipIndex = 0, lsReadOnlyKeys = 1 };
using TDbfLocaleErrorEvent = std::function<void(int& error, int& solution)>;

class TIndexFile : public TPagedFile {
 public:
  TIndexFile(TIndexOwner* owner, std::string fileName);
  ~TIndexFile() override;

  // ---- Set by the owner before OpenIndex ----
  void SetTableCodePage(int codePage) { tableCodePage_ = codePage; }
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
  int32_t AllocatePage();
  void FlushIndex();
  void TagHeaderChanged();
  void WriteTagHeader(int slot);
  void SetUpdateMode(bool selectedOnly);
  void SetCollation(uint32_t lcid);
  void ApplyTagFlags();
  bool PrepareExpression();
  void ComputeKeyLayout();
  void CheckKeyLayout();

  // ---- Overridden operations of the paged file ----
  void StoreHeader() override;  // a change of the selected tag header
  void Flush() override;        // FlushIndex

  // ---- Keys ----
  const uint8_t* KeyOfRecord(const uint8_t* record);
  const uint8_t* KeyFromValue(const uint8_t* value, TKeyValueKind kind);
  void TranslateKey(const uint8_t* source, uint8_t* destination);
  int KeyCompare(const uint8_t* a, const uint8_t* b);
  // The search key against an entry's key, inverted for a descending tag.
  int CompareSearchKeyWithEntry(const uint8_t* entryKey);

  // ---- Search ----
  int SearchTree(bool forInsert);
  void ReloadRoot();
  void SetSearchKey(const uint8_t* key) { searchKey_ = key; }
  const uint8_t* SearchKeyAddress() const { return searchKey_; }
  uint8_t* SearchKeyBuffer() { return searchKeyBuffer_.data(); }
  void SetSearchRecNo(int32_t recNo) { searchRecNo_ = recNo; }
  int32_t SearchRecNo() const { return searchRecNo_; }
  // Descents of the tree by SearchTree since the file was made (a cost measure).
  int64_t SearchCount() const { return searchCount_; }

  // ---- The selected tag ----
  int SelectedSlot() const { return selectedSlot_; }
  const std::string& SelectedName() const { return selectedName_; }
  int TagCount();
  TIndexPage* Root() const { return root_; }
  TIndexPage* Leaf() { return root_ != nullptr ? root_->Leaf() : nullptr; }
  uint8_t* TagHeader() { return tagHeader_; }
  int32_t RootBlock() const;
  int KeyLength() const;
  int KeysPerPage() const;
  int KeyRecordLength() const;
  char KeyType() const;
  bool IsDescending() const { return descending_; }
  int UniqueMode() const { return uniqueMode_; }
  bool UpdateSelectedOnly() const { return updateSelectedOnly_; }
  uint32_t Collation() const { return collation_; }
  int CollationCodePage() const { return collationCodePage_; }
  TableFormat Form() const { return form_; }
  bool IsMultipleIndex() const { return form_ != tfDBase3; }
  int EntryHeaderSize() const { return entryHeaderSize_; }
  int PageHeaderSize() const { return pageHeaderSize_; }
  uint8_t* BeforeFirstSentinel() { return beforeFirst_.data(); }
  uint8_t* AfterLastSentinel() { return afterLast_.data(); }
  TIndexOwner* Owner() const { return owner_; }
  // Slot i's root level (nullptr when the slot has none).
  TIndexPage* SlotRoot(int slot) { return roots_[slot].get(); }

  // The tag header lock held by a root split: -1 none.
  int32_t HeldHeaderBlock() const { return heldHeaderBlock_; }
  void SetHeldHeaderBlock(int32_t block) { heldHeaderBlock_ = block; }
  // Unit 0 locked by this object (counted; the first lock re-reads the header when shared).
  void LockFileHeader(bool reloadWhenShared);
  void UnlockFileHeader();
  // Key maintenance in the shared modes runs under the lock of unit 0, so that two processes
  // never change the same tree at once (a page read before another process's change would
  // otherwise be written back over it).
  void BeginUpdate();
  void EndUpdate();
  // Readers' lock. In the shared modes every search and every cursor operation runs under a
  // shared lock of unit 0, the region key maintenance holds exclusively: a reader sees the
  // tree between two changes, never in the middle of one, and reads its pages without a lock
  // of their own. Counted per object: only the outermost BeginRead asks the system. Inside
  // BeginUpdate (this object holding unit 0 itself) nothing more is taken. A writer first
  // takes the turnstile (unit 2, a header unit no page lock ever covers) exclusively, then
  // unit 0; a reader passes the turnstile shared before it asks for unit 0, so that a writer
  // that waits is not overtaken by an endless row of readers.
  void BeginRead();
  void EndRead();
  // Key maintenance that is all or nothing: from the outermost BeginMaintenance (under the
  // maintenance lock) the bytes every write replaces are kept; EndMaintenance(false) writes
  // them back, cuts the file to its length and reloads the tag headers and levels, so that a
  // write that failed in the middle of a split leaves the tree as it was. Counted.
  void BeginMaintenance();
  void EndMaintenance(bool failed);
  bool InReadLock() const { return readLocks_ > 0; }
  // A page of the tree: read at once under the readers' lock or the maintenance lock,
  // otherwise under a shared lock of its own bytes (LoadWholeRecord).
  int32_t ReadIndexBlock(int32_t block, uint8_t* buffer);
  int32_t HeaderBlock() const { return headerBlock_; }
  // EIndexDamaged for the selected tag: "Tag NOM of table "t.dbf" is damaged (index file
  // "t.mdx": <what>); reindexing rebuilds it."
  [[noreturn]] void TagDamaged(const std::string& what) const;
  // The selected tag's rebuild mark (byte 22 of its header): set and written before a rebuild
  // fills the tag, cleared and written after its last page. A tag marked by another rebuild
  // than this object's is refused when read (CheckNotHalfRebuilt).
  void MarkRebuilding(bool on);
  // A rebuild that failed: the mark stays on the file, and this object refuses the tags too.
  void AbandonRebuild() { rebuildingSlots_.clear(); }
  bool TagBeingRebuilt() const;
  void CheckNotHalfRebuilt() const;
  std::string TagDamageText(const std::string& what) const;
  [[noreturn]] void RaiseTagDamage(const std::string& text) const;

 private:
  enum class Comparison { kBinary, kLocale, kPacked, kDouble };
  void ReadTags();
  void CheckLocale();
  void ClearAllTags();
  int fileHeaderLocks_ = 0;
  int readLocks_ = 0;
  int maintenanceDepth_ = 0;
  std::vector<int> rebuildingSlots_;  // the tags this object marked (and may still fill)
  std::vector<std::vector<uint8_t>> undoTagHeaders_;
  void UndoBegun() override;
  void UndoRolledBack() override;
  // The journal wrote the file back: the levels and tag headers are read again from it.
  void JournalRolledBack() override;
  std::array<std::string, kMaxTags> damagedAtOpen_;  // why a tag's tree cannot be entered
  bool readLockHeld_ = false;  // the shared lock of unit 0 taken by the outermost BeginRead
  void TakeReadLock();
  TIndexTag& Descriptor(int slot);  // the first accessor, set on slot's descriptor
  int DescriptorOffset(int slot) const { return tagTableOffset_ + descriptorLength_ * slot; }
  int MaxTagSlots() const;
  std::string IndexBaseName() const;
  [[noreturn]] void Damaged(const std::string& what) const;
  int CompareCharacterKeys(const uint8_t* a, const uint8_t* b, bool convertA);
  int CompareCharacterKeysUnder(const uint8_t* a, const uint8_t* b, bool convertA);  // no memo
  void SetRoot(int slot, std::unique_ptr<TIndexPage> root);
  std::unique_ptr<TIndexPage> NewPage();

  TIndexOwner* owner_;
  std::unique_ptr<TIndexKeyParser> parser_;
  std::string expressionText_;
  std::string selectedName_;
  std::vector<std::vector<uint8_t>> tagHeaders_;  // kMaxTags blocks (multiple-index form)
  std::array<bool, kMaxTags> tagHeaderChanged_{};
  uint8_t* tagHeader_ = nullptr;
  TableFormat form_ = tfDBase4;
  std::array<std::unique_ptr<TIndexPage>, kMaxTags> roots_;
  TIndexPage* root_ = nullptr;
  std::unique_ptr<TIndexTag> tag_;  // descriptor accessors of the form's class
  std::unique_ptr<TIndexTag> otherTag_;
  int entryHeaderSize_ = 4;
  int pageHeaderSize_ = 8;
  int descriptorLength_ = 32;
  int tagTableOffset_ = 544;
  int32_t headerBlock_ = 0;
  int selectedSlot_ = -1;
  bool descending_ = false;
  int uniqueMode_ = 0;
  bool deleteUniqueOnly_ = false;
  int32_t heldHeaderBlock_ = -1;
  std::array<uint8_t, kSearchKeyBufferSize> searchKeyBuffer_{};
  const uint8_t* searchKey_ = nullptr;
  int32_t searchRecNo_ = -1;
  int64_t searchCount_ = 0;
  std::array<uint8_t, 128> beforeFirst_{};
  std::array<uint8_t, 128> afterLast_{};
  bool expressionReady_ = false;
  bool opened_ = false;
  bool updateSelectedOnly_ = true;
  std::array<uint8_t, 12> packedKey_{};
  std::array<uint8_t, 8> doubleKey_{};
  bool skip_ = false;
  bool readOnlyKeys_ = false;
  uint32_t collation_ = 0;
  int collationCodePage_ = 0;
  int tableCodePage_ = 0;
  Comparison keyComparison_ = Comparison::kBinary;
  TDbfLocaleErrorEvent onLocaleError_;
  std::vector<uint8_t> localKey_;  // scratch for the key comparisons under a locale
  std::vector<uint8_t> localKey2_;
  // The last comparison under a locale, by its operands' bytes and settings: a walk along equal
  // keys compares the same two keys again and again. A result, never file content.
  struct LastComparison {
    static constexpr size_t kMaxKey = 128;
    std::array<uint8_t, kMaxKey> a{}, b{};
    size_t length = 0;
    bool convertA = false;
    uint32_t collation = 0;
    int collationCodePage = 0, tableCodePage = 0;
    int result = 0;
    bool valid = false;
  } lastComparison_;
  // The first operand of the last comparison as UTF-16, by its bytes and conversion table.
  struct LastKeyText {
    static constexpr size_t kMaxKey = 128;
    std::array<uint8_t, kMaxKey> bytes{};
    std::array<char16_t, kMaxKey> text{};
    size_t length = 0;
    const char16_t* table = nullptr;
    bool valid = false;
  } lastKeyText_;

 public:
  // ---- Key maintenance ----
  void InsertRecordKeys(int32_t recNo, const uint8_t* record);
  void UpdateRecordKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record);
  void DeleteRecordKeys(int32_t recNo, const uint8_t* record);
  void DeleteUniqueKeys(int32_t recNo, const uint8_t* record);
  // The keys DeleteUniqueKeys removed, given back (a deletion that could not be written).
  void InsertUniqueKeys(int32_t recNo, const uint8_t* record);
  bool FindKeyViolation(const uint8_t* record);
  [[noreturn]] void RaiseKeyViolation();
  void AddKey();
  void RemoveKey();
  void ReplaceKey(const uint8_t* previous, const uint8_t* record);
  // The root is about to be split: a new root above it, locked, with the old root as child.
  void AddRootLevel(TIndexPage* oldRoot);
  bool DeleteUniqueOnly() const { return deleteUniqueOnly_; }
  // Key maintenance sees every entry: range limits are suspended for its searches.
  bool LimitsSuspended() const { return limitsSuspended_; }

 private:
  bool limitsSuspended_ = false;
  enum class KeyStep { kInsert, kDelete };
  void ForEachTag(const std::function<void()>& step);
  void ReplaceRecordKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record);
  void RecalcAllLimits();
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
