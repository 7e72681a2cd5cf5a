// TDbfCursor: the cursor over a table in physical record order.
//
// One position p: 0 is before the first record, CountRecords() + 1 after the last. The
// physical number, the sequential number and the bookmark are all p; the sequential count is
// CountRecords() (re-read from the file length in the shared modes).
#pragma once

#include <cstdint>

#include "dbf/pager/virtual_cursor.h"

namespace dbf {

class TDbfCursor : public TVirtualCursor {
 public:
  explicit TDbfCursor(TPagedFile* file) : TVirtualCursor(file) {}

  int32_t CurrentRecordNumber() override { return position_; }
  int32_t CurrentOrdinal() override { return position_; }
  int32_t OrdinalCount() override;
  void MoveToRecordNumber(int32_t recordNumber) override { position_ = recordNumber; }
  void MoveToOrdinal(int32_t ordinal) override { position_ = ordinal; }
  bool StepNext() override;
  bool StepPrior() override;
  void MoveBeforeFirst() override { position_ = 0; }
  void MoveAfterLast() override;
  int32_t CurrentBookmark() override { return position_; }
  bool MoveToBookmark(int32_t bookmark) override;
  void RecordAppended(int32_t recordNumber, const uint8_t* record) override;
  void RecordChanged(int32_t, const uint8_t*, const uint8_t*) override {}

 private:
  int32_t position_ = 0;
};

}  // namespace dbf
