// TIndexCursor: walks a table in the order of the selected tag of an index file.
//
// The cursor has no position of its own: its position is the path of levels of the tag
// (the current entry of every level from the root to the leaf). Sequential numbers come from
// the level weights and are approximations: 0 before the first entry, 2147483647 after the
// last, increasing in key order in between.
#pragma once

#include <cstdint>
#include <string>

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
  void ResyncPosition();
  // The search from the root for the current key and record (another process changed the
  // tree under the position).
  void ResyncByKey();
  // Before a step leaves the leaf (shared modes): the levels above it as on disk, else a
  // search from the root, so that the step goes on from a current path.
  void CheckUpperLevels();
  TIndexPage* Leaf() { return index_->Leaf(); }
  // Without a selected tag the cursor stands nowhere: no records, no moves.
  bool HasTag() const { return index_->Root() != nullptr; }

  TIndexFile* index_;
};

}  // namespace dbf
