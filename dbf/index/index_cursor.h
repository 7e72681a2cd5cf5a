// TIndexCursor: walks a table in the order of the selected tag of an index file.
//
// The cursor has no position of its own: its position is the path of levels of the tag
// (the current entry of every level from the root to the leaf). Sequential numbers come from
// the level weights and are approximations: 0 before the first entry, 2147483647 after the
// last, increasing in key order in between.
//
// In the shared modes each operation runs under the index file's readers' lock (BeginRead),
// taken once for the whole operation. Between two steps other processes may change the tree:
// a step finds its entry again by key and record number; when that entry is gone, the walk
// goes on from where its key stands, past the entries of that key it has already returned,
// so that no entry present for the whole walk is skipped or returned twice.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/index/index_file.h"
#include "dbf/pager/virtual_cursor.h"

namespace dbf {

enum TSeekMode { smEqual = 0, smGreaterEqual = 1, smGreater = 2 };

inline constexpr int32_t kAfterLastOrdinal = 2147483647;

class TIndexCursor : public TVirtualCursor {
 public:
  explicit TIndexCursor(TIndexFile* index);

  int32_t CurrentRecordNumber() override;
  int32_t CurrentOrdinal() override;
  int32_t OrdinalCount() override;
  void MoveToRecordNumber(int32_t recordNumber) override;
  void MoveToOrdinal(int32_t ordinal) override;
  bool StepNext() override;
  bool StepPrior() override;
  void MoveBeforeFirst() override;
  void MoveAfterLast() override;
  // The same for a caller whose next request is a step (StepNext, StepPrior): in the shared
  // modes a step resynchronises first, and from before the first (after the last) entry that
  // is a descent from the root, so the leaf is only put on its sentinel here, without reading.
  // Elsewhere, and without a leaf, the full move.
  void PlaceBeforeFirstForStep();
  void PlaceAfterLastForStep();
  // Coming back after this process changed the tree (a post). HeldEntry takes the entry the
  // cursor stands on, its key and record number (none before the first or after the last);
  // ReturnToEntry searches that key with that record number and reads the record for its key
  // only when the entry is no longer there (another process changed the row). False when
  // nothing was held.
  struct THeldEntry {
    std::vector<uint8_t> key;
    int32_t recNo = -1;
  };
  THeldEntry HeldEntry();
  bool ReturnToEntry(const THeldEntry& held);
  // MoveToRecordNumber for a record this process has just written, from its image (not read
  // again).
  void MoveToWrittenRecord(int32_t recNo, const uint8_t* record);
  int32_t CurrentBookmark() override;
  bool MoveToBookmark(int32_t bookmark) override;
  void RecordAppended(int32_t recordNumber, const uint8_t* record) override;
  void RecordChanged(int32_t recordNumber, const uint8_t* oldRecord,
                     const uint8_t* newRecord) override;

  void SetRangeStart();
  void SetRangeEnd();
  void ClearRange();
  // Restricts the walk to the keys from `low` to `high` (both in index form).
  void SetRangeFromKeys(const uint8_t* low, const uint8_t* high);

  // A value in index form in `out` (key length bytes; at most 104). Character tags: the text
  // cut or padded with blanks; numeric tags: the number the text stands for.
  void ValueToKey(const std::string& value, uint8_t* out);
  void ValueToKey(double value, uint8_t* out);
  bool SeekKey(const uint8_t* key, int mode);

  // Places the cursor on record n (through its key); nothing when keys cannot be made.
  void GotoRecord(int32_t recNo);
  TIndexFile* Index() const { return index_; }

 private:
  // Where a resynchronised position leaves the next step.
  enum class Resync { kOnEntry, kNextFound, kNoNext };
  Resync ResyncPosition(int direction);
  // The search from the root for the current key and record (another process changed the
  // tree under the position).
  Resync ResyncByKey(int direction);
  // True when the next step in `direction` leaves the leaf for a neighbour.
  bool StepLeavesLeaf(int direction);
  // The levels above the leaf hold what their blocks hold on disk (read again).
  bool UpperLevelsAsOnDisk();
  // `searchKey`: the gone entry's key in the form the search compares.
  Resync FindNextAfterGone(int direction, int32_t recNo, const uint8_t* goneKey,
                           const uint8_t* searchKey);
  bool Step(int direction);
  void NoteReturned(int direction);
  void ForgetRun() { runDirection_ = 0; }
  TIndexPage* Leaf() { return index_->Leaf(); }
  // Without a selected tag the cursor stands nowhere: no records, no moves.
  bool HasTag() const { return index_->Root() != nullptr; }

  TIndexFile* index_;
  // The key a search of this cursor descends to, in the form the search compares.
  std::array<uint8_t, kSearchKeyBufferSize> searchKey_{};
  // The entries of the current key already returned by steps in one direction (record
  // numbers), for a step whose entry another process removed meanwhile.
  int runDirection_ = 0;
  std::vector<uint8_t> runKey_;
  std::vector<int32_t> runRecords_;
};

}  // namespace dbf
