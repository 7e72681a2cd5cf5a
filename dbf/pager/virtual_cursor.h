// TVirtualCursor: the navigation interface the dataset moves through a table with.
//
// Implemented in physical record order by TDbfCursor and in key order by the index cursor.
// Positions are record numbers from 1; a cursor may also stand before the first or after the
// last record. A bookmark is a 32-bit physical record number.
#pragma once

#include <cstdint>

#include "dbf/pager/paged_file.h"

namespace dbf {

class TVirtualCursor {
 public:
  explicit TVirtualCursor(TPagedFile* file) : file_(file) {}
  virtual ~TVirtualCursor() = default;
  TVirtualCursor(const TVirtualCursor&) = delete;
  TVirtualCursor& operator=(const TVirtualCursor&) = delete;

  // ---- Virtual operations, in slot order ----

  // The physical record number of the current position.
  virtual int32_t CurrentRecordNumber() = 0;
  // The sequential number of the current position (1 for the first record).
  virtual int32_t CurrentOrdinal() = 0;
  // The number of sequential positions.
  virtual int32_t OrdinalCount() = 0;
  virtual void MoveToRecordNumber(int32_t recordNumber) = 0;
  virtual void MoveToOrdinal(int32_t ordinal) = 0;
  // Moves one position on; false when that leaves the records (the cursor is then after
  // the last one).
  virtual bool StepNext() = 0;
  // Moves one position back; false when that leaves the records (before the first one).
  virtual bool StepPrior() = 0;
  virtual void MoveBeforeFirst() = 0;
  virtual void MoveAfterLast() = 0;
  virtual int32_t CurrentBookmark() = 0;
  virtual bool MoveToBookmark(int32_t bookmark) = 0;
  // A record was appended as `recordNumber` with the contents `record`.
  virtual void RecordAppended(int32_t recordNumber, const uint8_t* record) = 0;
  // Record `recordNumber` changed from `oldRecord` to `newRecord`.
  virtual void RecordChanged(int32_t recordNumber, const uint8_t* oldRecord,
                             const uint8_t* newRecord) = 0;

  TPagedFile* File() const { return file_; }

 private:
  TPagedFile* file_;
};

}  // namespace dbf
