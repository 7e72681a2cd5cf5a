// TDbfCursor: physical-order navigation.
#include "dbf/table/dbf_cursor.h"

namespace dbf {

int32_t TDbfCursor::OrdinalCount() { return File()->CountRecords(); }

bool TDbfCursor::StepNext() {
  const int32_t count = File()->CountRecords();
  // Already past the end, perhaps because the count shrank: with 5 records, position 9 is pulled
  // back to 6, so one StepPrior reaches record 5.
  if (position_ > count) {
    position_ = count + 1;
    return false;
  }
  ++position_;
  return position_ <= count;
}

bool TDbfCursor::StepPrior() {
  if (position_ < 1) {
    position_ = 0;
  } else {
    --position_;
  }
  return position_ > 0;
}

void TDbfCursor::MoveAfterLast() {
  const int32_t count = File()->CountRecords();
  // An empty table gives 0, the same place as MoveBeforeFirst, not 1.
  position_ = count > 0 ? count + 1 : 0;
}

bool TDbfCursor::MoveToBookmark(int32_t bookmark) {
  position_ = bookmark;
  return true;
}

void TDbfCursor::RecordAppended(int32_t, const uint8_t*) { position_ = File()->CountRecords(); }

}  // namespace dbf
