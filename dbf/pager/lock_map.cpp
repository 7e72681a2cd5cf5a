// TTreeLock: the readers' lock, the turnstile and the writer's lock of an index file.
#include "dbf/pager/lock_map.h"

#include "dbf/base/assertion.h"
#include "dbf/pager/paged_file.h"

namespace dbf {
namespace {
// Unit 2 lies in the file header after the region of unit 0's lock; no page lock covers it.
constexpr int32_t kTurnstileUnit = 2;
constexpr int32_t kTreeUnit = 0;
}  // namespace

bool TTreeLock::LockForWriting() {
  if (writers_++ > 0) return true;
  if (readLockHeld_) {
    file_->ReleasePageLock(kTreeUnit);
    readLockHeld_ = false;
  }
  if (!file_->IsShared()) return true;
  const bool turnstile = file_->AcquirePageLock(kTurnstileUnit, true);
  const bool granted = file_->AcquirePageLock(kTreeUnit, true);
  if (turnstile) file_->ReleasePageLock(kTurnstileUnit);
  if (!granted) {
    --writers_;
    if (readers_ > 0) TakeReadLock();
    return false;
  }
  return true;
}

void TTreeLock::UnlockForWriting() {
  DBF_ASSERT(writers_ > 0);
  if (--writers_ == 0) {
    file_->ReleasePageLock(kTreeUnit);
    if (readers_ > 0) TakeReadLock();
  }
}

void TTreeLock::TakeReadLock() {
  if (!file_->IsShared() || !file_->IsOpen()) return;
  const bool turnstile = file_->AcquireSharedPageLock(kTurnstileUnit, true);
  readLockHeld_ = file_->AcquireSharedPageLock(kTreeUnit, true);
  if (turnstile) file_->ReleasePageLock(kTurnstileUnit);
}

void TTreeLock::BeginRead() {
  if (readers_++ > 0 || writers_ > 0) return;
  try {
    TakeReadLock();
  } catch (...) {
    --readers_;
    throw;
  }
}

void TTreeLock::EndRead() {
  DBF_ASSERT(readers_ > 0);
  if (--readers_ > 0) return;
  if (readLockHeld_) {
    readLockHeld_ = false;
    file_->ReleasePageLock(kTreeUnit);
  }
}

}  // namespace dbf
