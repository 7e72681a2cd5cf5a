// Walking, searching and ranges in key order through the levels of the selected tag.
#include "dbf/index/index_cursor.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "dbf/base/assertion.h"
#include "dbf/index/index_key.h"

namespace dbf {
namespace {

// Moves, searches and restricts a walk in key order through the levels of the selected tag; those
// levels are the position, so a move here changes the state of the index file object. Full moves
// and searches open a TIndexReadScope, drop the run of returned records and then use SearchTree or
// the page moves. In the shared modes a step first compares the leaf with the disk and searches
// its entry again when the leaf changed. If the entry is gone, the run kept by NoteReturned tells
// which equal keys to pass over. Computed ordinals are clamped below kAfterLastOrdinal, which is
// kept for the end.
int32_t ClampOrdinal(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kAfterLastOrdinal - 1));
}

}  // namespace

TIndexCursor::TIndexCursor(TIndexFile* index) : TVirtualCursor(index), index_(index) {}

int32_t TIndexCursor::CurrentRecordNumber() {
  if (!HasTag()) return -1;
  return Leaf()->CurrentRecNo();
}

int32_t TIndexCursor::CurrentOrdinal() {
  if (!HasTag()) return 0;
  TIndexPage* leaf = Leaf();
  if (leaf->EntryIndex() < leaf->LowIndex()) return 0;
  if (leaf->EntryIndex() > leaf->HighIndex()) return kAfterLastOrdinal;
  // Each level adds its entry index times its weight, starting from 1 because 0 means before the
  // first entry. Root entry 2 of weight 50 and leaf entry 7 of weight 1 give 1 + 100 + 7 = 108.
  int64_t sum = 1;
  for (TIndexPage* p = index_->Root(); p != nullptr; p = p->Lower()) {
    sum += static_cast<int64_t>(std::max(p->EntryIndex(), 0)) * p->Weight();
  }
  return ClampOrdinal(sum);
}

int32_t TIndexCursor::OrdinalCount() {
  if (!HasTag()) return 0;
  TIndexPage* root = index_->Root();
  // An estimate from the root alone: a highest index of 3 and a weight of 50 give 200, however
  // full the lower pages are.
  return ClampOrdinal(root->Weight() * (root->HighIndex() + 1));
}

void TIndexCursor::MoveToRecordNumber(int32_t recordNumber) { GotoRecord(recordNumber); }

void TIndexCursor::GotoRecord(int32_t recNo) {
  if (!HasTag()) return;
  TIndexReadScope read(index_);
  // When no key can be made, the position stays as it is and only the run is dropped.
  if (!index_->PrepareExpression()) {
    ForgetRun();
    return;
  }
  // The record as the file holds it, placed by its key as a record just written is.
  MoveToWrittenRecord(recNo, index_->Owner()->ReadRecordForKey(recNo));
}

void TIndexCursor::MoveToWrittenRecord(int32_t recNo, const uint8_t* record) {
  if (!HasTag()) return;
  TIndexReadScope read(index_);
  ForgetRun();
  if (!index_->PrepareExpression()) return;
  const uint8_t* key = index_->KeyOfRecord(record);
  uint8_t* buffer = searchKey_.data();
  // A character key is brought into the form the search compares; a numeric key is searched as it
  // was made.
  if (index_->KeyType() == 'C') {
    index_->TranslateKey(key, buffer);
  } else {
    std::memcpy(buffer, key, index_->KeyLength());
  }
  // The record number goes into the search so that entries with equal keys are told apart.
  index_->SearchTree(buffer, recNo);
}

TIndexCursor::THeldEntry TIndexCursor::HeldEntry() {
  THeldEntry held;
  if (!HasTag()) return held;
  TIndexPage* leaf = Leaf();
  // At the ends, or on an entry without a valid record number, there is nothing to return to;
  // recNo stays -1, which ReturnToEntry refuses.
  if (leaf->OnBeforeFirst() || leaf->OnAfterLast() || leaf->CurrentRecNo() <= 0) return held;
  held.key.assign(leaf->KeyData(), leaf->KeyData() + index_->KeyLength());
  held.recNo = leaf->CurrentRecNo();
  return held;
}

bool TIndexCursor::ReturnToEntry(const THeldEntry& held) {
  // The length check refuses a key held under a tag of another key length before it is copied into
  // the search buffer.
  if (!HasTag() || held.recNo <= 0 || held.key.size() != static_cast<size_t>(index_->KeyLength())) {
    return false;
  }
  TIndexReadScope read(index_);
  ForgetRun();
  uint8_t* buffer = searchKey_.data();
  std::memcpy(buffer, held.key.data(), held.key.size());
  if (index_->KeyType() == 'C') index_->TranslateKey(buffer, buffer);
  if (index_->SearchTree(buffer, held.recNo) != 0) GotoRecord(held.recNo);
  return true;
}

void TIndexCursor::MoveToOrdinal(int32_t ordinal) {
  if (!HasTag()) return;
  TIndexReadScope read(index_);
  ForgetRun();
  // The reverse of CurrentOrdinal: the quotient by the level's weight is the entry, the remainder
  // goes down a level. Ordinal 108 gives 107, at weight 50 entry 2 with 7 left, and at weight 1
  // entry 7.
  int64_t v = static_cast<int64_t>(ordinal) - 1;
  for (TIndexPage* level = index_->Root(); level != nullptr; level = level->Lower()) {
    DBF_ASSERT(level->Weight() >= 1);
    int64_t q = v / level->Weight();
    int64_t r = v % level->Weight();
    // An ordinal below 1 makes the value negative; it is taken as entry 0.
    if (q < 0) q = 0, r = 0;
    // Weights are estimates, so a page can hold fewer entries than the quotient asks for. The walk
    // then goes on at the start of the next page through the level above, or ends on the last
    // entry when there is none.
    if (q > level->HighIndex()) {
      if (level->Upper() != nullptr && level->Upper()->NextEntry()) {
        level->MoveToEntry(level->LowIndex());
        r = 0;
      } else {
        level->GotoLastEntry();
        return;
      }
    } else {
      level->MoveToEntry(static_cast<int>(q));
    }
    v = r;
  }
}

bool TIndexCursor::StepNext() { return Step(+1); }

bool TIndexCursor::StepPrior() { return Step(-1); }

bool TIndexCursor::Step(int direction) {
  if (!HasTag()) return false;
  TIndexReadScope read(index_);
  if (index_->IsShared()) {
    // Only kOnEntry still needs a move. On kNextFound the search already stands on the entry to
    // return, and a further move would skip it.
    const Resync where = ResyncPosition(direction);
    if (where == Resync::kNoNext) {
      ForgetRun();
      return false;
    }
    if (where == Resync::kNextFound) {
      NoteReturned(direction);
      return true;
    }
  }
  // Neighbouring entries with the record number being left are passed over, so a step ends on
  // another record or at an end.
  const int32_t r = Leaf()->CurrentRecNo();
  bool moved = false;
  do {
    // Leaving the leaf goes through the levels above: in the shared modes they are checked
    // against the disk first, and searched again from the root when another process changed
    // them (a split or a merge beside the position).
    if (index_->IsShared() && StepLeavesLeaf(direction) && !UpperLevelsAsOnDisk()) {
      const Resync where = ResyncByKey(direction);
      if (where == Resync::kNoNext) {
        ForgetRun();
        return false;
      }
      if (where == Resync::kNextFound) {
        NoteReturned(direction);
        return true;
      }
    }
    moved = direction > 0 ? Leaf()->NextEntry() : Leaf()->PrevEntry();
  } while (moved && Leaf()->CurrentRecNo() == r);
  if (moved) {
    NoteReturned(direction);
  } else {
    ForgetRun();
  }
  return moved;
}

// The entry the leaf stands on has been returned by a step in `direction`.
void TIndexCursor::NoteReturned(int direction) {
  TIndexPage* leaf = Leaf();
  const int length = index_->KeyLength();
  const uint8_t* key = leaf->KeyData();
  // The run covers one key in one direction. ForgetRun only sets the direction to 0, which equals
  // neither +1 nor -1, so the next step starts a new run and clears the old records here.
  const bool sameRun = runDirection_ == direction && static_cast<int>(runKey_.size()) == length &&
                       index_->KeyCompare(runKey_.data(), key) == 0;
  if (!sameRun) {
    runDirection_ = direction;
    runKey_.assign(key, key + length);
    runRecords_.clear();
  }
  runRecords_.push_back(leaf->CurrentRecNo());
}

void TIndexCursor::MoveBeforeFirst() {
  if (!HasTag()) return;
  TIndexReadScope read(index_);
  ForgetRun();
  // Another process may have changed the root since it was last read, so the descent starts from a
  // fresh copy.
  if (index_->IsShared()) index_->ReloadRoot();
  index_->Root()->GotoFirstEntry();
  TIndexPage* leaf = Leaf();
  // The leaf now stands on the first entry of the tree; one entry back is the position before it.
  leaf->MoveToEntry(leaf->EntryIndex() - 1);
}

void TIndexCursor::PlaceBeforeFirstForStep() {
  if (!HasTag()) return;
  TIndexPage* leaf = Leaf();
  if (!index_->IsShared() || leaf == nullptr) {
    MoveBeforeFirst();
    return;
  }
  ForgetRun();
  leaf->MoveToEntryAgain(leaf->LowIndex() - 1);
  // The leaf held may be any leaf of the tree. Unless it now reports itself before the first
  // entry, the full move from the root is made.
  if (!leaf->OnBeforeFirst()) MoveBeforeFirst();
}

void TIndexCursor::PlaceAfterLastForStep() {
  if (!HasTag()) return;
  TIndexPage* leaf = Leaf();
  if (!index_->IsShared() || leaf == nullptr) {
    MoveAfterLast();
    return;
  }
  ForgetRun();
  leaf->MoveToEntryAgain(leaf->HighIndex() + 1);
  if (!leaf->OnAfterLast()) MoveAfterLast();
}

void TIndexCursor::MoveAfterLast() {
  if (!HasTag()) return;
  TIndexReadScope read(index_);
  ForgetRun();
  if (index_->IsShared()) index_->ReloadRoot();
  index_->Root()->GotoLastEntry();
  TIndexPage* leaf = Leaf();
  leaf->MoveToEntry(leaf->EntryIndex() + 2);
}

int32_t TIndexCursor::CurrentBookmark() {
  if (!HasTag()) return 0;
  return Leaf()->RecNo();
}

bool TIndexCursor::MoveToBookmark(int32_t bookmark) {
  if (!HasTag()) return false;
  // 0 and kAfterLastOrdinal stand for the two ends; other values are record numbers, and a search
  // is made only when the leaf is not already on that record.
  if (bookmark == 0) {
    MoveBeforeFirst();
  } else if (bookmark == kAfterLastOrdinal) {
    MoveAfterLast();
  } else if (bookmark != Leaf()->RecNo()) {
    GotoRecord(bookmark);
  }
  return true;
}

void TIndexCursor::RecordAppended(int32_t recordNumber, const uint8_t* record) {
  index_->InsertRecordKeys(recordNumber, record);
}

void TIndexCursor::RecordChanged(int32_t recordNumber, const uint8_t* oldRecord,
                                 const uint8_t* newRecord) {
  index_->UpdateRecordKeys(recordNumber, oldRecord, newRecord);
}

TIndexCursor::Resync TIndexCursor::ResyncPosition(int direction) {
  TIndexPage* leaf = Leaf();
  // At an end there is no key to search by, so the end is found again from the root, and entries
  // added there meanwhile are met by the next step.
  if (leaf->OnBeforeFirst()) {
    MoveBeforeFirst();
    return Resync::kOnEntry;
  }
  if (leaf->OnAfterLast()) {
    MoveAfterLast();
    return Resync::kOnEntry;
  }
  // The leaf read again: when its bytes are the ones the cursor holds, nobody changed the
  // entries around the position and it stands (the levels above are checked when a step
  // leaves the leaf). Otherwise the position is searched from the root.
  if (leaf->SameAsOnDisk()) return Resync::kOnEntry;
  return ResyncByKey(direction);
}

bool TIndexCursor::StepLeavesLeaf(int direction) {
  TIndexPage* leaf = Leaf();
  // From before the first entry a forward step enters this leaf, so it does not count as leaving
  // it; the backward case mirrors this.
  if (direction > 0) return !leaf->OnBeforeFirst() && leaf->EntryIndex() >= leaf->HighIndex();
  return !leaf->OnAfterLast() && leaf->EntryIndex() <= leaf->LowIndex();
}

bool TIndexCursor::UpperLevelsAsOnDisk() {
  for (TIndexPage* level = Leaf()->Upper(); level != nullptr; level = level->Upper()) {
    if (!level->SameAsOnDisk()) return false;
  }
  return true;
}

TIndexCursor::Resync TIndexCursor::ResyncByKey(int direction) {
  TIndexPage* leaf = Leaf();
  if (leaf->OnBeforeFirst() || leaf->OnAfterLast()) return Resync::kOnEntry;
  const int length = index_->KeyLength();
  // The key is copied first, because the search below moves the levels and the leaf's key pointer
  // would no longer show the old entry. This copy keeps the stored form for comparing with the
  // run, while the buffer takes the search form.
  const std::vector<uint8_t> gone(leaf->KeyData(), leaf->KeyData() + length);
  uint8_t* buffer = searchKey_.data();
  std::memcpy(buffer, gone.data(), length);
  const int32_t recNo = leaf->CurrentRecNo();
  if (index_->KeyType() == 'C') index_->TranslateKey(buffer, buffer);
  if (index_->SearchTree(buffer, recNo) == 0 || recNo <= 0) return Resync::kOnEntry;
  // Another process removed the entry (or changed its record's key) since the last step.
  return FindNextAfterGone(direction, recNo, gone.data(), buffer);
}

// `searchKey` holds the gone entry's key. The leaf goes to the first entry of that
// key (backwards: the last), then past those of them this walk has returned already.
TIndexCursor::Resync TIndexCursor::FindNextAfterGone(int direction, int32_t recNo,
                                                     const uint8_t* goneKey,
                                                     const uint8_t* searchKey) {
  const bool run = runDirection_ == direction &&
                   static_cast<int>(runKey_.size()) == index_->KeyLength() &&
                   index_->KeyCompare(runKey_.data(), goneKey) == 0;
  auto returned = [&](int32_t r) {
    // The gone record counts as returned even without a run, since the cursor may have reached it
    // by a search and not by a step.
    return r == recNo ||
           (run && std::find(runRecords_.begin(), runRecords_.end(), r) != runRecords_.end());
  };
  auto none = [&] {
    if (direction > 0) {
      MoveAfterLast();
    } else {
      MoveBeforeFirst();
    }
    return Resync::kNoNext;
  };
  // Backwards the search goes behind the last equal key, and one step back then gives the last
  // entry of that key.
  index_->SearchTree(searchKey, direction > 0 ? kSearchFirstEqual : kSearchAfterEqual);
  if (direction < 0 && !Leaf()->PrevEntry()) return none();
  for (;;) {
    TIndexPage* leaf = Leaf();
    const int32_t r = leaf->CurrentRecNo();
    if (r < 0) return none();
    // Stops on another key or on an equal key not yet returned. With records 3, 5 and 9 under one
    // key, 3 and 5 returned and 5 removed, a forward walk passes 3 and stops on 9.
    if (leaf->CompareWithEntry(searchKey) != 0 || !returned(r)) return Resync::kNextFound;
    if (!(direction > 0 ? leaf->NextEntry() : leaf->PrevEntry())) return none();
  }
}

void TIndexCursor::SetRangeStart() {
  if (HasTag()) index_->Root()->SetRangeStart();
}
void TIndexCursor::SetRangeEnd() {
  if (HasTag()) index_->Root()->SetRangeEnd();
}
void TIndexCursor::ClearRange() {
  if (HasTag()) index_->Root()->ClearRange();
}

void TIndexCursor::SetRangeFromKeys(const uint8_t* low, const uint8_t* high) {
  // An old range would bound the searches that find the new ends, so it goes first.
  ClearRange();
  if (!SeekKey(low, smGreaterEqual)) MoveAfterLast();
  SetRangeStart();
  // The end is the entry before the first key above high, so entries equal to high stay inside the
  // range.
  if (SeekKey(high, smGreater)) {
    if (!StepPrior()) MoveBeforeFirst();
  } else {
    MoveAfterLast();
    StepPrior();
  }
  SetRangeEnd();
}

void TIndexCursor::ValueToKey(const std::string& value, uint8_t* out) {
  if (index_->KeyType() == 'C') {
    const int length = std::min(index_->KeyLength(), kSearchKeyBufferSize);
    // Blanks fill the key first, so with a key length of 5 the text AB becomes AB and three
    // blanks.
    std::memset(out, ' ', length);
    std::memcpy(out, value.data(), std::min<size_t>(value.size(), length));
    return;
  }
  ValueToKey(std::strtod(value.c_str(), nullptr), out);
}

void TIndexCursor::ValueToKey(double value, uint8_t* out) {
  if (index_->IsMultipleIndex()) {
    uint8_t packed[kPackedKeySize];
    EncodePackedFloat(value, packed);
    std::memcpy(out, packed, kPackedKeySize - 1);
  } else {
    EncodeDoubleKey(value, out);
  }
}

bool TIndexCursor::SeekKey(const uint8_t* key, int mode) {
  if (!HasTag()) return false;
  TIndexReadScope read(index_);
  ForgetRun();
  // Remembered for the way back after a failed search; being an ordinal, it restores the position
  // only approximately.
  const int32_t ordinal = CurrentOrdinal();
  // The key stays in a local copy because a step in the shared modes may overwrite searchKey_
  // while the loop below still compares with it.
  std::array<uint8_t, kSearchKeyBufferSize> copy{};
  std::memcpy(copy.data(), key, std::min(index_->KeyLength(), kSearchKeyBufferSize));
  const int c = index_->SearchTree(copy.data(), kSearchFirstEqual);
  bool found = false;
  switch (mode) {
    case smEqual:
      found = c == 0;
      break;
    case smGreaterEqual:
      found = c <= 0;
      break;
    case smGreater:
      // A negative result means the search stands on a greater key, which is already the answer;
      // on an equal key the entries with that key are stepped over first.
      if (c != 0) {
        found = c < 0;
      } else {
        bool stepped = false;
        do {
          stepped = StepNext();
        } while (stepped && Leaf()->CompareWithEntry(copy.data()) == 0);
        found = stepped;
      }
      break;
    default:
      break;
  }
  if (!found) MoveToOrdinal(ordinal);
  return found;
}

}  // namespace dbf
