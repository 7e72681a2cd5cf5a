// The index file: forms, file header, tags and their headers, collation, block allocation.
#include "dbf/index/index_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "dbf/base/assertion.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/base/language_driver.h"
#include "dbf/base/lost_failures.h"
#include "dbf/index/index_key.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/system_services.h"

namespace dbf {
namespace {

constexpr const char* kUnfinishedRebuild = "a rebuild of the tag did not finish";

// File header of the multiple-index form.
constexpr int kMdxHeaderSize = mdx_layout::kHeaderSize;
constexpr int kMdxBlockSize = mdx_layout::kBlockSize;
using namespace mdx_layout;

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

std::string FileExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory name, so dir.x/file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

void WriteDate(uint8_t* p) {
  const platform::LocalDateTime now = platform::LocalNow();
  // The year is kept in one byte as years since 1900, so 2000 is stored as 100.
  p[0] = static_cast<uint8_t>(now.year - 1900);
  p[1] = static_cast<uint8_t>(now.month);
  p[2] = static_cast<uint8_t>(now.day);
}

}  // namespace

TIndexFile::TIndexFile(TIndexOwner* owner, std::string fileName)
    : TPagedFile(std::move(fileName)), owner_(owner) {
  ForgetTagHeaders();
  // Until a tag header is read, each tree has a layout without keys that already points at the
  // collation and the two boundary keys of this object.
  TKeyLayout empty;
  empty.collation = &collation_;
  empty.beforeFirst = beforeFirst_.data();
  empty.afterLast = afterLast_.data();
  for (auto& tree : trees_) {
    tree = std::make_unique<TTagTree>(this, true);
    tree->SetLayout(empty);
  }
}

TIndexFile::~TIndexFile() {
  // An exception leaving a destructor would end the program, so a failed last flush is only noted.
  try {
    CloseIndex();
  } catch (...) {
    NoteLostFailure("closing an index file");
  }
}

[[noreturn]] void TIndexFile::Damaged(const std::string& what) const {
  throw EDbfError("Index file \"" + FileName() + "\" is damaged: " + what + ".");
}

std::string TIndexFile::TagDamageText(const std::string& what) const {
  const std::string table = owner_ != nullptr ? owner_->TableFileName() : std::string();
  // The single form has no tag names, so the file name stands for the tag in messages.
  std::string text = "Tag " + (IsMultipleIndex() ? selectedName_ : FileName());
  if (!table.empty()) text += " of table \"" + table + "\"";
  return text + " is damaged (index file \"" + FileName() + "\": " + what +
         "); reindexing rebuilds it.";
}

bool TIndexFile::TagBeingRebuilt() const {
  return tagHeader_ != nullptr && tagHeader_[kRebuildMark] == kRebuilding;
}

// The mark reaches the file before the first page of the new tree, and leaves it only after
// the last: a rebuild that stops half way leaves a tag that is refused, never one that reads
// as complete with part of its keys.
void TIndexFile::MarkRebuilding(bool on) {
  if (tagHeader_ == nullptr || selectedSlot_ < 0) return;
  if (!on) SyncFile();  // every page of the new tree on the disk before the mark goes
  tagHeader_[kRebuildMark] = on ? kRebuilding : 0;
  // This list holds the marks this object has set itself. CheckNotHalfRebuilt lets those tags be
  // used, since the rebuild needs them, and refuses a marked tag whose slot is not listed.
  const auto mine = std::find(rebuildingSlots_.begin(), rebuildingSlots_.end(), selectedSlot_);
  if (on && mine == rebuildingSlots_.end()) rebuildingSlots_.push_back(selectedSlot_);
  if (!on && mine != rebuildingSlots_.end()) rebuildingSlots_.erase(mine);
  if (IsMultipleIndex()) {
    WriteTagHeader(selectedSlot_);
  } else {
    TPagedFile::StoreHeader();
    WriteHeaderIfChanged();
  }
  // The mark itself must be on the disk before the caller goes on: set before the first new page,
  // or cleared after the last.
  SyncFile();
}

void TIndexFile::CheckNotHalfRebuilt() const {
  if (TagBeingRebuilt() && std::find(rebuildingSlots_.begin(), rebuildingSlots_.end(),
                                     selectedSlot_) == rebuildingSlots_.end()) {
    TagDamaged(kUnfinishedRebuild);
  }
}

[[noreturn]] void TIndexFile::TagDamaged(const std::string& what) const {
  RaiseTagDamage(TagDamageText(what));
}

[[noreturn]] void TIndexFile::RaiseTagDamage(const std::string& text) const {
  const std::string table = owner_ != nullptr ? owner_->TableFileName() : std::string();
  throw EIndexDamaged(text, table, IsMultipleIndex() ? selectedName_ : FileName());
}

void TIndexFile::RefreshLayout() {
  if (tagHeader_ == nullptr || selectedSlot_ < 0) return;
  trees_[selectedSlot_]->SetLayout(HeaderLayout());
}

TKeyLayout TIndexFile::HeaderLayout() const {
  TKeyLayout layout;
  layout.keyLength = KeyLength();
  layout.keyRecordLength = KeyRecordLength();
  layout.keysPerPage = KeysPerPage();
  layout.entryHeaderSize = entryHeaderSize_;
  layout.pageHeaderSize = pageHeaderSize_;
  layout.keyType = KeyType();
  layout.descending = (tagHeader_[kKeyFlags] & kFlagDescending) != 0;
  // Character keys compare byte by byte or by locale, depending on the collation; numeric keys
  // compare in the packed form of multiple files or as doubles.
  if (layout.keyType == 'C') {
    layout.comparison = collation_.Binary() ? TKeyComparison::kBinary : TKeyComparison::kLocale;
  } else {
    layout.comparison = IsMultipleIndex() ? TKeyComparison::kPacked : TKeyComparison::kDouble;
  }
  // The layout points into this object and owns nothing, so it must not be used after the index
  // file object is gone.
  layout.collation = &collation_;
  layout.beforeFirst = const_cast<uint8_t*>(beforeFirst_.data());
  layout.afterLast = const_cast<uint8_t*>(afterLast_.data());
  return layout;
}

// The tag header's lock taken by AddRootLevel goes once the split is written.
void TIndexFile::EndRootSplit() {
  // A value above 0 is the tag header block whose lock is held, 0 means the lock on the file
  // header, and -1 means none.
  if (heldHeaderBlock_ > 0) {
    ReleasePageLock(heldHeaderBlock_);
  } else if (heldHeaderBlock_ == 0) {
    UnlockFileHeader();
  }
  heldHeaderBlock_ = -1;
}

int TIndexFile::MaxTagSlots() const {
  // Every descriptor stays inside the header area (31 for the 48-byte descriptors of level 7).
  const int room = (kMdxHeaderSize - tagTableOffset_) / std::max(descriptorLength_, 1);
  // A tag table offset beyond the header area makes the room negative; the lower bound turns that
  // into no slots.
  return std::clamp(room, 0, kMaxTags);
}

// Every call points the same tag_ object at another descriptor. A reference kept from an earlier
// call therefore shows the slot asked for last, so fetch it again after any call that may use
// Descriptor.
TIndexTag& TIndexFile::Descriptor(int slot) {
  tag_->SetTag(Header() + DescriptorOffset(slot));
  return *tag_;
}

int TIndexFile::TagCount() {
  if (!IsMultipleIndex()) return 1;
  return DecodeFixed16(Header() + kTagCount);
}

// ---- Tag header fields of the selected tag ----

int32_t TIndexFile::RootBlock() const {
  return tagHeader_ ? static_cast<int32_t>(DecodeFixed32(tagHeader_ + kRoot)) : 0;
}
int TIndexFile::KeyLength() const {
  return tagHeader_ ? DecodeFixed16(tagHeader_ + kKeyLength) : 0;
}
int TIndexFile::KeysPerPage() const {
  return tagHeader_ ? DecodeFixed16(tagHeader_ + kKeysPerPage) : 0;
}
int TIndexFile::KeyRecordLength() const {
  return tagHeader_ ? DecodeFixed16(tagHeader_ + kKeyRecordLength) : 0;
}
char TIndexFile::KeyType() const {
  return tagHeader_ ? static_cast<char>(tagHeader_[kKeyType]) : 'C';
}

// ---- Opening and closing ----

void TIndexFile::OpenIndex() {
  if (opened_) return;
  OpenStream();
  SetRecordsAfterHeader(false);
  SetVirtualLocks(false);
  expressionReady_ = false;
  heldHeaderBlock_ = -1;
  headerBlock_ = 0;
  skip_ = false;
  readOnlyKeys_ = false;
  parser_ = owner_->CreateKeyParser();
  const bool creating = platform::IsCreatingMode(Mode());
  if (UpperAscii(FileExtension(FileName())) == ".MDX") {
    for (auto& tree : trees_) tree->SetMultipleIndex(true);
    entryHeaderSize_ = 4;
    pageHeaderSize_ = 8;
    SetHeaderSize(kMdxHeaderSize);
    SetRecordSize(kMdxBlockSize);
    SetPageSize(kUnitSize);
    if (creating) {
      // A new file takes its level from the owner's table, an existing one from its own form byte.
      form_ = owner_->Format() == tfDBase7 ? tfDBase7 : tfDBase4;
    } else {
      form_ = Header()[kFormByte] == 3 ? tfDBase7 : tfDBase4;
    }
    if (form_ == tfDBase7) {
      tag_ = std::make_unique<TMdx7Tag>();
    } else {
      tag_ = std::make_unique<TMdx4Tag>();
    }
    descriptorLength_ = tag_->DescriptorLength();
    // The table position depends on the descriptor length, so ReadTags works it out again from the
    // length the file states.
    tagTableOffset_ = kTagTableBase + descriptorLength_;
    // tagHeader_ points into these buffers. Resizing or moving one leaves that pointer stale until
    // a tag is selected again, as DeleteTag does.
    tagHeaders_.assign(kMaxTags, std::vector<uint8_t>(kMdxBlockSize, 0));
    tagHeader_ = tagHeaders_[0].data();
  } else {
    form_ = tfDBase3;
    entryHeaderSize_ = 8;
    pageHeaderSize_ = 4;
    SetHeaderSize(kUnitSize);
    SetRecordSize(kUnitSize);
    tag_ = std::make_unique<TMdx4Tag>();
    // The file header and the tag header are the same bytes here, so storing the one stores the
    // other.
    tagHeader_ = Header();
    for (auto& tree : trees_) tree->SetMultipleIndex(false);
    trees_[0]->EnsureRoot();
    SelectTag(0);
    SetCollation(kBinaryCollation);
  }
  if (creating) {
    // Zeroing the header also makes the tag count 0, so ClearIndexFile finds no tags to carry over
    // in a new multiple file.
    std::memset(Header(), 0, HeaderSize());
    ClearIndexFile();
  } else {
    if (IsMultipleIndex()) {
      CheckLocale();
    } else {
      SetCollation(kBinaryCollation);
    }
    // When CheckLocale decided to skip the index, the file stays open without its tags being read.
    if (!skip_) ReadTags();
  }
  SetUpdateMode(false);
  opened_ = true;
}

void TIndexFile::CheckLocale() {
  const int tableId = owner_->LanguageDriverId();
  const int indexId = Header()[kLanguageDriver];
  int problem = lcNone;
  // A table without a language driver accepts the one of the index. Two different drivers are a
  // mismatch; otherwise the table's driver decides.
  if (tableId == 0) {
    SetCollation(indexId == 0 ? kBinaryCollation : LanguageDriverEntry(indexId).locale);
  } else if (indexId != 0 && indexId != tableId) {
    problem = lcLanguageMismatch;
  } else {
    SetCollation(LanguageDriverEntry(tableId).locale);
  }
  const uint32_t collation = collation_.Collation();
  if (collation == kUnknownLocale && problem == lcNone) problem = lcUnknownLocale;
  if (problem != lcNone && collation != kBinaryCollation &&
      !TLCIDList::Instance().Contains(collation)) {
    problem = lcLocaleMissing;
  }
  if (problem == lcNone) return;
  // Skipping the index is the answer when no handler is set or the handler leaves it unchanged.
  int solution = lsSkipIndex;
  if (onLocaleError_) onLocaleError_(problem, solution);
  if (solution == lsSkipIndex) {
    skip_ = true;
  } else if (solution == lsReadOnlyKeys) {
    readOnlyKeys_ = true;
  } else {
    // An answer that is neither of the two constants is itself the locale to compare with.
    SetCollation(static_cast<uint32_t>(solution));
  }
}

void TIndexFile::SetCollation(uint32_t lcid) { collation_.SetCollation(lcid); }

void TIndexFile::ReadTags() {
  ForgetTagHeaders();
  TIndexReadScope read(this);
  ReloadHeader();
  const int32_t units = CountRecords();
  if (IsMultipleIndex()) {
    tagHeaderChanged_.fill(false);
    descriptorLength_ = Header()[kDescriptorLength];
    // Descriptors longer than the form needs are accepted, since slots are spaced by the stated
    // length; shorter ones would overlap.
    if (descriptorLength_ < tag_->DescriptorLength()) {
      Damaged("tag descriptors of " + std::to_string(descriptorLength_) + " bytes");
    }
    tagTableOffset_ = kTagTableBase + descriptorLength_;
    const int count = TagCount();
    // The count is tested before the first descriptor is read, because a larger one would lead
    // past the header area.
    if (count > MaxTagSlots()) {
      Damaged("it claims " + std::to_string(count) + " tags, more than the " +
              std::to_string(MaxTagSlots()) + " its header can describe");
    }
    for (int i = 0; i < count; ++i) {
      const int32_t block = Descriptor(i).HeaderBlock();
      // A tag header block has to start behind the file header area and end inside the file.
      if (block < kMdxHeaderSize / kUnitSize || block + kUnitsPerBlock > units) {
        Damaged("tag " + std::to_string(i) + " names header block " + std::to_string(block) +
                " outside the file");
      }
      ReadIndexBlock(block, tagHeaders_[i].data());
      tagHeader_ = tagHeaders_[i].data();
      // The selection is set by hand while the tag is being checked, because CheckKeyLayout and
      // the damage texts work on the selected slot and name.
      selectedSlot_ = i;
      root_ = trees_[i]->EnsureRoot();
      selectedName_ = Descriptor(i).Name();
      damagedAtOpen_[i].clear();
      // A key type and a key length that disagree: the tag is refused for reading (its keys
      // are never compared), the table and a rebuild stay possible.
      std::string fault;
      CheckKeyLayout(&fault);
      if (!fault.empty()) {
        damagedAtOpen_[i] = TagDamageText(fault);
        root_->ResetLevel();
        continue;
      }
      const int32_t rootBlock = RootBlock();
      // A tree that cannot be entered leaves the tag refused for reading (BeginRead), while
      // the table, its other tags and a rebuild from the expression stay possible.
      if (tagHeader_[kRebuildMark] == kRebuilding) {
        damagedAtOpen_[i] = TagDamageText(kUnfinishedRebuild);
        root_->ResetLevel();
        continue;
      }
      if (rootBlock <= 0 || rootBlock + kUnitsPerBlock > units) {
        damagedAtOpen_[i] =
            TagDamageText("the root block " + std::to_string(rootBlock) + " lies outside the file");
        root_->ResetLevel();
        continue;
      }
      try {
        // Only EIndexDamaged is turned into a refused tag here; other failures, such as a read
        // error, go on to the caller.
        root_->LoadPage(rootBlock);
        root_->GotoFirstEntry();
        // Read and found sound under the readers' lock: the first search need not read it
        // again while the file keeps this length (TagHeaderCurrent).
        if (lock_.TreeLocked()) tagHeaderReadAt_[i] = LengthNow();
      } catch (const EIndexDamaged& e) {
        damagedAtOpen_[i] = e.what();
        root_->ResetLevel();
      }
    }
    // No tag is selected until the owner selects one.
    SelectTag(-1);
    root_ = nullptr;
    // The pointer goes back to an existing buffer although no tag is selected. With the slot at
    // -1, TagHeaderChanged writes nothing for a multiple file.
    tagHeader_ = tagHeaders_[0].data();
  } else {
    trees_[0]->Root()->ResetLevel();
    // No fault text is passed, so a bad layout throws: the single form has no other tag that could
    // stay usable.
    CheckKeyLayout();
    const int32_t rootBlock = RootBlock();
    if (rootBlock <= 0 || (!IsShared() && rootBlock >= units)) {
      Damaged("root block " + std::to_string(rootBlock) + " lies outside the file");
    }
    root_ = trees_[0]->Root();
    root_->LoadPage(rootBlock);
    root_->GotoFirstEntry();
    ApplyTagFlags();
  }
}

void TIndexFile::ComputeKeyLayout() {
  const int keyLength = KeyLength();
  int recordLength = keyLength + entryHeaderSize_;
  // Entries are rounded up to a multiple of 4 bytes. A 10-byte key with the 8-byte entry header
  // takes 18 and becomes 20; a 512-byte page with its 4-byte header then holds 508 / 20 = 25 keys.
  recordLength = (recordLength + 3) / 4 * 4;
  EncodeFixed16(tagHeader_ + kKeyRecordLength, static_cast<uint16_t>(recordLength));
  EncodeFixed16(tagHeader_ + kKeysPerPage,
                static_cast<uint16_t>((RecordSize() - pageHeaderSize_) / recordLength));
  RefreshLayout();
}

// A header whose layout cannot fit a page is repaired in memory; one that still cannot be
// used (no key, entries shorter than their keys, too few keys per page) is damage.
void TIndexFile::CheckKeyLayout(std::string* typeFault) {
  // Both factors are 16-bit values from the file, and their product can exceed 32 bits, hence the
  // 64-bit arithmetic.
  if (int64_t{KeysPerPage()} * KeyRecordLength() > RecordSize() - pageHeaderSize_) {
    if (KeyLength() > kMaxKeyLength) {
      EncodeFixed16(tagHeader_ + kKeyLength, static_cast<uint16_t>(kMaxKeyLength));
    }
    ComputeKeyLayout();
  }
  const int keyLength = KeyLength();
  if (keyLength < 1 || keyLength > kMaxKeyLength ||
      KeyRecordLength() < keyLength + entryHeaderSize_ || KeysPerPage() < 3) {
    Damaged("tag " + std::to_string(selectedSlot_) + " has key length " +
            std::to_string(keyLength) + ", key record length " + std::to_string(KeyRecordLength()) +
            " and " + std::to_string(KeysPerPage()) + " keys per page");
  }
  if (const std::string fault = HeaderLayout().Fault(); !fault.empty()) {
    // A caller that passes typeFault gets the mismatch of key type and length back as text and the
    // tree keeps its old layout; without it the mismatch is thrown.
    if (typeFault == nullptr) Damaged("tag " + std::to_string(selectedSlot_) + " has " + fault);
    *typeFault = fault;
    return;
  }
  RefreshLayout();
}

std::string TIndexFile::IndexBaseName() const {
  std::string name = FileName();
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const std::string ext = FileExtension(FileName());
  if (!ext.empty()) {
    const size_t at = name.find(ext);
    if (at != std::string::npos) name = name.substr(0, at);
  }
  // This also bounds the copy of the name into the header, which uses the length as it is.
  if (name.size() > 15) name.resize(15);
  return name;
}

void TIndexFile::ClearIndexFile() {
  ForgetTagHeaders();
  FlushIndex();
  for (auto& d : damagedAtOpen_) d.clear();
  // The cleared file takes the table's language driver: its keys can be made again.
  skip_ = false;
  readOnlyKeys_ = false;
  if (!IsMultipleIndex()) {
    ClearTag();
    // ClearTag has set the counter back and taken one page for the root, so the file is cut right
    // behind that page.
    ResizeToRecords(static_cast<int32_t>(DecodeFixed32(tagHeader_ + kPageCounter)));
    return;
  }
  uint8_t* h = Header();
  // Level-7 files keep their own form byte and descriptor length, so that their 48-byte
  // descriptors do not overlap.
  const bool level7 = form_ == tfDBase7;
  descriptorLength_ = tag_->DescriptorLength();
  tagTableOffset_ = kTagTableBase + descriptorLength_;
  h[kFormByte] = level7 ? 3 : 2;
  WriteDate(h + kDate);
  std::memset(h + kName, 0, kNameRoom);
  const std::string name = IndexBaseName();
  std::memcpy(h + kName, name.data(), name.size());
  EncodeFixed16(h + kUnitsPerBlockWord, kUnitsPerBlock);
  EncodeFixed16(h + kBlockSizeWord, kMdxBlockSize);
  h[kProductionFlag] = 1;
  h[kTagCapacity] = kMaxTags + 1;
  h[kDescriptorLength] = static_cast<uint8_t>(descriptorLength_);
  h[30] = 0;
  const int tableId = owner_->LanguageDriverId();
  h[kLanguageDriver] = static_cast<uint8_t>(tableId);
  // Allocation starts again just behind the header area, which gives up the blocks of all old
  // trees at once.
  EncodeFixed32(h + kNextFreeUnit, kMdxHeaderSize / kUnitSize);
  WriteDate(h + kDate2);
  h[kTagTableMarker] = 1;
  SetCollation(tableId == 0 ? kBinaryCollation : LanguageDriverEntry(tableId).locale);
  // AllocatePage below can read the header again in the shared modes, so the new values have to be
  // stored before it.
  TPagedFile::StoreHeader();

  const int previous = selectedSlot_;
  const int count = std::min(TagCount(), MaxTagSlots());
  // The tags survive the clearing. Each descriptor gets a new header block, filled from the tag
  // header in memory, so expression and key layout are kept; the empty roots follow in
  // ClearAllTags.
  for (int i = 0; i < count; ++i) {
    SelectTag(i);
    const int32_t block = AllocatePage();
    Descriptor(i).SetHeaderBlock(block);
    headerBlock_ = block;
    WriteTagHeader(i);
  }
  SelectTag(previous);
  ClearAllTags();
  // Behind the next free unit lie only blocks of the old trees, so the file is cut there.
  ResizeToRecords(static_cast<int32_t>(DecodeFixed32(h + kNextFreeUnit)));
}

void TIndexFile::ClearAllTags() {
  const int previous = selectedSlot_;
  for (int i = 0; i < kMaxTags; ++i) {
    // A slot without a root has not been used since the file was opened and has nothing to clear.
    if (trees_[i]->Root() == nullptr) continue;
    SelectTag(i);
    ClearTag();
  }
  tagHeaderChanged_.fill(false);
  ForgetTagHeaders();
  SelectTag(previous);
}

// Unit 0 for writing (the order and the turnstile: lock_map.h); in the shared modes the
// first lock of this object re-reads the header under it.
void TIndexFile::LockFileHeader(bool reloadWhenShared) {
  // Without the lock another process could change the tree at the same time: no write.
  if (!lock_.LockForWriting()) {
    throw EDbfError("Index file \"" + FileName() +
                    "\" cannot be locked for writing: nothing was written.");
  }
  // Only the outermost lock reloads: at a deeper level the header in memory may carry changes not
  // yet stored, which a reload would overwrite.
  if (reloadWhenShared && IsShared() && lock_.WriterDepth() == 1) {
    try {
      ReloadHeader();
    } catch (...) {
      // The caller never learns that the lock was taken when this throws, so it is released here.
      UnlockFileHeader();
      throw;
    }
  }
}

void TIndexFile::UnlockFileHeader() { lock_.UnlockForWriting(); }

void TIndexFile::BeginRead() {
  // A tag found damaged when the file was opened is refused before any lock is taken, with the
  // text kept from then.
  if (selectedSlot_ >= 0 && selectedSlot_ < kMaxTags && !damagedAtOpen_[selectedSlot_].empty()) {
    RaiseTagDamage(damagedAtOpen_[selectedSlot_]);
  }
  // One length query for the whole read: page bounds share it (WithinRecords asks again
  // before refusing a page).
  BeginLengthScope();
  try {
    const bool held = lock_.TreeLocked();
    lock_.BeginRead();
    if (!held) ForgetLength();  // the length as it is under the lock, not as it was before
  } catch (...) {
    EndLengthScope();
    throw;
  }
}

void TIndexFile::EndRead() {
  EndLengthScope();
  lock_.EndRead();
}

int32_t TIndexFile::ReadIndexBlock(int32_t block, uint8_t* buffer) {
  // With the tree locked or the file not shared, no other process is writing the block and a plain
  // load will do; otherwise the block could change during the read.
  if (lock_.TreeLocked() || !IsShared()) return LoadRecord(block, buffer);
  return LoadWholeRecord(block, buffer);
}

void TIndexFile::BeginUpdate() {
  if (!IsShared()) return;
  LockFileHeader(true);
  BeginLengthScope();  // under the lock writers take: the length moves with our own writes
}

// Every page changed under the lock reaches the file before another process may read it
// (a separator rewritten above a leaf is not written by the leaf's own unpin).
void TIndexFile::EndUpdate() {
  if (!IsShared()) return;
  EndLengthScope();
  // Only the outermost update flushes, since an inner EndUpdate still leaves the lock held and
  // other processes waiting.
  if (lock_.WriterDepth() == 1) {
    try {
      FlushIndex();
    } catch (...) {
      UnlockFileHeader();
      throw;
    }
  }
  UnlockFileHeader();
}

// A tag header whose key type and key length disagree takes both from its expression again
// (as a new tag would), so that a rebuild makes keys its pages can compare. An expression that
// does not give a key leaves the header as it is (the tag stays refused).
void TIndexFile::MendKeyLayout() {
  const char* text = reinterpret_cast<const char*>(tagHeader_ + kExpression);
  // The text may fill its room without a terminating NUL, so its length is bounded.
  const std::string expression(text, strnlen(text, kExpressionRoom));
  if (expression.empty()) return;  // a tag being made: CreateTag sets its layout
  // The parser is about to take this expression, so PrepareExpression must not rely on what it
  // held before.
  expressionReady_ = false;
  try {
    parser_->SetExpression(expression);
  } catch (const EDbfError&) {
    return;
  }
  const TKeyValueKind kind = parser_->ResultKind();
  char keyType = 0;
  int keyLength = 0;
  if (kind == TKeyValueKind::kString) {
    keyType = 'C';
    keyLength = parser_->ResultLength();
  } else if (kind == TKeyValueKind::kInteger || kind == TKeyValueKind::kLargeInt ||
             kind == TKeyValueKind::kFloat) {
    keyType = 'N';
    keyLength = IsMultipleIndex() ? kPackedKeySize : kDoubleKeySize;
  }
  // A result that is neither text nor number leaves the length at 0 and ends here too, with the
  // header untouched.
  if (keyLength < 1 || keyLength > kMaxKeyLength) return;
  tagHeader_[kKeyType] = static_cast<uint8_t>(keyType);
  EncodeFixed16(tagHeader_ + kKeyLength, static_cast<uint16_t>(keyLength));
  ComputeKeyLayout();
  TagHeaderChanged();
}

void TIndexFile::ClearTag() {
  ForgetTagHeaders();
  if (tagHeader_ != nullptr && selectedSlot_ >= 0 && !HeaderLayout().Fault().empty()) {
    MendKeyLayout();
  }
  FlushIndex();
  if (selectedSlot_ >= 0 && selectedSlot_ < kMaxTags) damagedAtOpen_[selectedSlot_].clear();
  // The header is not read again: in the single form it may already hold a key type and length set
  // by CreateTag or MendKeyLayout but not yet stored. The lock in AllocatePage is then nested and
  // does not reload either.
  LockFileHeader(false);
  try {
    // In the single form this counter is where the next page comes from, so allocation restarts
    // behind the header. In the multiple form pages come from the file header and this is only the
    // tag's own count.
    EncodeFixed32(tagHeader_ + kPageCounter, static_cast<uint32_t>(HeaderSize() / PageSize()));
    root_ = trees_[selectedSlot_]->EnsureRoot();
    root_->ResetLevel();
    const int32_t block = AllocatePage();
    root_->SetBlockNumber(block);
    // The new block goes into both the root level and the tag header; the two must agree, since
    // later descents start from the header's root number.
    EncodeFixed32(tagHeader_ + kRoot, static_cast<uint32_t>(block));
    TagHeaderChanged();
    root_->SetEntryCount(0);
    // The empty root is saved at once, so the block named by the header holds a valid page with 0
    // entries.
    SaveRecord(block, root_->Buffer());
    root_->RecalcLimits(false);
  } catch (...) {
    UnlockFileHeader();
    throw;
  }
  UnlockFileHeader();
}

int32_t TIndexFile::AllocatePage() {
  LockFileHeader(true);
  int32_t result = 0;
  if (!IsMultipleIndex()) {
    result = static_cast<int32_t>(DecodeFixed32(tagHeader_ + kPageCounter));
  } else {
    uint8_t* h = Header();
    result = static_cast<int32_t>(DecodeFixed32(h + kNextFreeUnit));
    // A block takes kUnitsPerBlock units and the counter moves by that much. All tags share it, so
    // their blocks are mixed in the file.
    EncodeFixed32(h + kNextFreeUnit, static_cast<uint32_t>(result + kUnitsPerBlock));
    TPagedFile::StoreHeader();
  }
  const int step = IsMultipleIndex() ? kUnitsPerBlock : 1;
  // For the single form this step is the allocation itself: a counter of 1 hands out page 1 and
  // becomes 2.
  EncodeFixed32(tagHeader_ + kPageCounter,
                DecodeFixed32(tagHeader_ + kPageCounter) + static_cast<uint32_t>(step));
  try {
    TagHeaderChanged();
  } catch (...) {
    UnlockFileHeader();
    throw;
  }
  UnlockFileHeader();
  return result;
}

void TIndexFile::CreateTag(const std::string& expression, const std::string& name,
                           TIndexOptions options) {
  owner_->CheckExclusiveAccess();
  ForgetTagHeaders();
  // The tag header holds the expression with its terminating NUL: a longer one would be
  // stored cut, and the tag could not be used.
  if (expression.size() > static_cast<size_t>(kExpressionRoom - 1)) {
    throw EDbfError("Index expression of tag " + name + " is " + std::to_string(expression.size()) +
                    " characters long, more than the " + std::to_string(kExpressionRoom - 1) +
                    " a tag header can hold.");
  }
  // Parsing comes before any change to the header, so an expression that is refused leaves the
  // file without a half-made tag.
  parser_->SetExpression(expression);
  const TKeyValueKind kind = parser_->ResultKind();
  char keyType = 0;
  if (kind == TKeyValueKind::kString) {
    keyType = 'C';
  } else if (kind == TKeyValueKind::kInteger || kind == TKeyValueKind::kLargeInt ||
             kind == TKeyValueKind::kFloat) {
    keyType = 'N';
  } else {
    throw EDbfError("Invalid index type: can only be string or float.");
  }
  // Text keys take the length of the expression's result, numeric keys a fixed 12 bytes in the
  // multiple form and 8 in the other.
  const int keyLength = keyType == 'C' ? parser_->ResultLength() : IsMultipleIndex() ? 12 : 8;
  if (keyLength < 1 || keyLength > kMaxKeyLength) {
    throw EDbfError("Index result for \"" + expression + "\" too long, >100 characters (" +
                    std::to_string(keyLength) + ").");
  }
  if (IsMultipleIndex()) {
    const int slot = TagCount();
    if (slot >= MaxTagSlots()) throw EDbfError("Can not create index: too many indexes in file.");
    // DeleteTag moves the tree and header of a removed tag to the freed slot, so a root can exist
    // already and old header bytes have to be zeroed below.
    if (!trees_[slot]->Root()) {
      trees_[slot]->EnsureRoot();
    } else {
      trees_[slot]->Root()->ResetLevel();
    }
    tagHeader_ = tagHeaders_[slot].data();
    std::fill(tagHeaders_[slot].begin(), tagHeaders_[slot].end(), 0);
    root_ = trees_[slot]->Root();
    TIndexTag& d = Descriptor(slot);
    d.SetName(UpperAscii(name));
    d.SetKeyFormat(HasIndexOption(options, ixExpression) ? 0x00 : 0x10);
    d.SetLinkByte1(0);
    d.SetLinkByte2(0);
    d.SetLinkByte3(0);
    d.SetConstantByte(2);
    d.SetKeyType(static_cast<uint8_t>(keyType));
    TPagedFile::StoreHeader();
    selectedSlot_ = slot;
    selectedName_ = name;
    headerBlock_ = AllocatePage();
    Descriptor(slot).SetHeaderBlock(headerBlock_);
    // The count goes up only once the descriptor names its header block, so a counted slot is
    // complete enough to be found.
    EncodeFixed16(Header() + kTagCount, static_cast<uint16_t>(slot + 1));
    // The update mode depends on the number of tags, so it is set again after the count has
    // changed.
    SetUpdateMode(false);
    TPagedFile::StoreHeader();
  }
  // The key layout first, so that the empty root is a page of this tag.
  tagHeader_[kKeyType] = static_cast<uint8_t>(keyType);
  EncodeFixed16(tagHeader_ + kKeyLength, static_cast<uint16_t>(keyLength));
  ComputeKeyLayout();
  ClearTag();
  // The parser still holds this expression from the check above, so it need not be parsed again;
  // with read-only keys it stays not ready.
  expressionReady_ = !readOnlyKeys_;
  expressionText_ = expression;

  uint8_t flags = 0;
  if (HasIndexOption(options, ixDescending)) flags |= kFlagDescending;
  if (keyType == 'C') flags |= kFlagCharacter;
  if (HasIndexOption(options, ixPrimary)) {
    // A primary tag carries both flags, which is why ApplyTagFlags tests the enforced one first.
    flags |= kFlagUniqueEnforced | kFlagUnique;
  } else if (HasIndexOption(options, ixUnique)) {
    flags |= kFlagUnique;
  }
  uint8_t* t = tagHeader_;
  t[kKeyFlags] = flags;
  t[kKeyType] = static_cast<uint8_t>(keyType);
  t[kUniqueMarker] = HasIndexOption(options, ixPrimary)  ? 0x21
                     : HasIndexOption(options, ixUnique) ? 0x01
                                                         : 0;
  EncodeFixed16(t + kKeyLength, static_cast<uint16_t>(keyLength));
  ComputeKeyLayout();
  // Zeroing the whole room first leaves the expression terminated and no remains of a longer one.
  std::memset(t + kExpression, 0, kExpressionRoom);
  std::memcpy(t + kExpression, expression.data(),
              std::min<size_t>(expression.size(), kExpressionRoom - 1));
  EncodeFixed16(t + kFormWord, IsMultipleIndex() ? 0 : 0x5800);
  EncodeFixed16(t + kNumericWord, (!IsMultipleIndex() && keyType == 'N') ? 1 : 0);
  EncodeFixed16(t + kConstantWord, 2);
  t[kRebuildMark] = 0;
  t[kTrailer] = 0;
  t[kTrailer + 1] = 0;
  t[kTrailer + 2] = 1;
  EncodeFixed32(t + kReserved, 0);
  EncodeFixed32(t + kReserved + 4, 0);
  TagHeaderChanged();
  // The descending flag was written after the layout had last been set, so the tree learns the key
  // order only here.
  ApplyTagFlags();
}

void TIndexFile::DeleteTag(const std::string& name) {
  owner_->CheckExclusiveAccess();
  ForgetTagHeaders();
  if (!IsMultipleIndex()) {
    // Deleting the one tag of the single form means deleting the file, which has to be closed
    // first.
    CloseIndex();
    Delete();
    return;
  }
  const int slot = FindTagSlot(name);
  if (slot < 0) return;
  const int count = TagCount();
  const int selected = selectedSlot_;
  // The removed tree and header are set aside and put into the freed last slot, so every slot
  // keeps a tree and a buffer that CreateTag can use again.
  std::unique_ptr<TTagTree> removedTree = std::move(trees_[slot]);
  std::vector<uint8_t> removedHeader = std::move(tagHeaders_[slot]);
  for (int i = slot; i + 1 < count; ++i) {
    std::memmove(Header() + DescriptorOffset(i), Header() + DescriptorOffset(i + 1),
                 descriptorLength_);
    tagHeaders_[i] = std::move(tagHeaders_[i + 1]);
    trees_[i] = std::move(trees_[i + 1]);
    // The moved headers are marked so that the next flush writes them to the blocks their moved
    // descriptors name.
    tagHeaderChanged_[i] = true;
  }
  tagHeaders_[count - 1] = std::move(removedHeader);
  trees_[count - 1] = std::move(removedTree);
  tagHeaderChanged_[count - 1] = false;
  // Only the descriptor disappears; the next free unit is unchanged, so the blocks of the tag are
  // not handed out again here.
  EncodeFixed16(Header() + kTagCount, static_cast<uint16_t>(count - 1));
  TPagedFile::StoreHeader();
  // The selection follows its tag: with slot 3 selected and slot 1 deleted, slot 2 is selected.
  // Selecting again also points tagHeader_ at the moved buffer.
  if (selected == slot) {
    SelectTag(-1);
  } else if (selected > slot) {
    SelectTag(selected - 1);
  } else if (selected >= 0) {
    SelectTag(selected);
  }
}

void TIndexFile::SelectTag(int slot) {
  if (slot < 0) {
    selectedName_.clear();
    // A null root is how the cursor sees that no tag is selected.
    root_ = nullptr;
  } else {
    if (IsMultipleIndex()) {
      tagHeader_ = tagHeaders_[slot].data();
      selectedName_ = Descriptor(slot).Name();
      headerBlock_ = Descriptor(slot).HeaderBlock();
    }
    root_ = trees_[slot]->Root();
    // The slot has to be set before ApplyTagFlags, because RefreshLayout gives the layout to the
    // tree of the selected slot.
    selectedSlot_ = slot;
    ApplyTagFlags();
  }
  selectedSlot_ = slot;
  // The parser may still hold the expression of the tag selected before, so the next
  // PrepareExpression parses again.
  expressionReady_ = false;
}

void TIndexFile::SelectTagByName(const std::string& name) {
  if (!IsMultipleIndex()) {
    SelectTag(0);
    return;
  }
  const int slot = FindTagSlot(name);
  // An unknown name leaves the current selection as it is.
  if (slot >= 0) SelectTag(slot);
}

int TIndexFile::FindTagSlot(const std::string& name) {
  if (!IsMultipleIndex()) return 0;
  const std::string wanted = AnsiUpperCase(name);
  // The count comes from the file; bounding it keeps the descriptors read here inside the header
  // area.
  const int count = std::min(TagCount(), MaxTagSlots());
  for (int i = 0; i < count; ++i) {
    if (AnsiUpperCase(Descriptor(i).Name()) == wanted) return i;
  }
  return -1;
}

void TIndexFile::GetTagNames(std::vector<std::string>& list) {
  if (!IsMultipleIndex()) return;
  list.clear();
  const int count = std::min(TagCount(), MaxTagSlots());
  for (int i = 0; i < count; ++i) list.push_back(Descriptor(i).Name());
}

void TIndexFile::DescribeTag(const std::string& name, TDbfIndexDef& def) {
  // The flags are decoded only for the selected tag, so the tag is selected for the reading and
  // the earlier selection restored at the end.
  const int previous = selectedSlot_;
  SelectTagByName(name);
  def.SetIndexFile(name);
  const char* text = reinterpret_cast<const char*>(tagHeader_ + kExpression);
  def.SetSortField(std::string(text, strnlen(text, kExpressionRoom)));
  TIndexOptions options = IndexOptionBit(ixExpression);
  if (IsDescending()) options |= IndexOptionBit(ixDescending);
  if (uniqueMode_ == umUnique) options |= IndexOptionBit(ixUnique);
  if (uniqueMode_ == umPrimary) options |= IndexOptionBit(ixPrimary);
  def.SetOptions(options);
  def.SetFromIndexFile(true);
  SelectTag(previous);
}

void TIndexFile::ApplyTagFlags() {
  const uint8_t flags = tagHeader_[kKeyFlags];
  // The enforced flag decides first: a primary tag has the plain unique flag as well and would
  // otherwise be taken for a unique one.
  uniqueMode_ = (flags & kFlagUniqueEnforced) ? umPrimary
                : (flags & kFlagUnique)       ? umUnique
                                              : umNone;
  RefreshLayout();
}

bool TIndexFile::PrepareExpression() {
  if (!expressionReady_ && tagHeader_ != nullptr && selectedSlot_ >= 0) {
    const char* text = reinterpret_cast<const char*>(tagHeader_ + kExpression);
    expressionText_ = std::string(text, strnlen(text, kExpressionRoom));
    parser_->SetExpression(expressionText_);
    // A character key shorter than the tag header's key length (a damaged header) cannot be
    // used: keys are read and compared at the header's length.
    const bool fits = KeyType() != 'C' || parser_->ResultLength() >= KeyLength();
    // With read-only keys this stays false even for a good expression, so callers that need a key
    // from a record, such as GotoRecord, make no move.
    expressionReady_ = !readOnlyKeys_ && fits;
  }
  return expressionReady_;
}

void TIndexFile::SetUpdateMode(bool selectedOnly) {
  // With fewer than two tags the selected tag is all there is, so the wish of the caller makes no
  // difference.
  updateSelectedOnly_ = (!IsMultipleIndex() || TagCount() < 2) ? true : selectedOnly;
}

// The override stands for the selected tag's header, which is why code that changes the file
// header calls TPagedFile::StoreHeader by its full name.
void TIndexFile::StoreHeader() { TagHeaderChanged(); }

void TIndexFile::Flush() { FlushIndex(); }

void TIndexFile::TagHeaderChanged() {
  if (!IsMultipleIndex()) {
    TPagedFile::StoreHeader();
    return;
  }
  if (selectedSlot_ < 0) return;
  // In the shared modes the header is written at once, so other processes can see the new root;
  // otherwise it is only marked and FlushIndex writes it.
  if (IsShared()) {
    WriteTagHeader(selectedSlot_);
  } else {
    tagHeaderChanged_[selectedSlot_] = true;
  }
}

void TIndexFile::WriteTagHeader(int slot) {
  if (!IsMultipleIndex()) {
    WriteHeaderIfChanged();
    return;
  }
  // The block comes from the descriptor, so the descriptor must name its header block before the
  // tag header is written.
  SaveRecord(Descriptor(slot).HeaderBlock(), tagHeaders_[slot].data());
  tagHeaderChanged_[slot] = false;
}

void TIndexFile::FlushIndex() {
  if (!IsOpen()) return;
  if (!IsMultipleIndex()) {
    if (TIndexPage* root = trees_[0]->Root()) root->WriteAllPages();
    return;
  }
  // After closing there are no header buffers left, so there is nothing to write from.
  if (tagHeaders_.empty()) return;
  for (int i = 0; i < kMaxTags; ++i) {
    if (tagHeaderChanged_[i]) WriteTagHeader(i);
    if (TIndexPage* root = trees_[i]->Root()) root->WriteAllPages();
  }
}

void TIndexFile::CloseIndex() {
  ForgetTagHeaders();
  if (!opened_) return;
  // The flush needs the tag descriptors, the header buffers and the trees, so it comes before any
  // of them is dropped.
  FlushIndex();
  parser_.reset();
  root_ = nullptr;
  for (auto& tree : trees_) tree->DropRoot();
  tagHeaders_.clear();
  tagHeader_ = nullptr;
  selectedSlot_ = -1;
  tag_.reset();
  CloseStream();
  opened_ = false;
  lock_.Forget();
}

// ---- Supported locales ----

TLCIDList::TLCIDList() : items_(platform::SupportedLcids()) {}

TLCIDList& TLCIDList::Instance() {
  // The list of locales is asked from the system once, at the first use, and then kept for the
  // life of the program.
  static TLCIDList list;
  return list;
}

bool TLCIDList::Contains(uint32_t lcid) const {
  return std::find(items_.begin(), items_.end(), lcid) != items_.end();
}

}  // namespace dbf
