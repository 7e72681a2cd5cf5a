// TPagedFile page locks and the exclusive attempt.
//
// A page lock is an exclusive byte-range lock of the operating system (platform::Stream):
// virtual locks take 1 byte at 0xEFFFFFFE - page, physical locks the page's own bytes.
// GainExclusive closes a shared file and opens it again as amExclusiveOpen; when another
// writer keeps it from that, it returns to its shared mode and says nothing.
#include <algorithm>
#include <stdexcept>

#include "dbf/base/errors.h"
#include "dbf/pager/paged_file.h"
#include "platform/stream.h"

namespace dbf {

bool TPagedFile::AcquirePageLock(int32_t page, bool wait) { return LockPage(page, true, wait); }

bool TPagedFile::AcquireSharedPageLock(int32_t page, bool wait) {
  return LockPage(page, false, wait);
}

bool TPagedFile::LockPage(int32_t page, bool exclusive, bool wait) {
  CheckNotBroken();
  if (!shared_) return true;
  if (!stream_) return false;
  platform::LockResult result;
  if (virtualLocks_) {
    result = stream_->Lock(kVirtualLockBase - static_cast<uint32_t>(page), 1, exclusive, wait);
  } else {
    result = stream_->Lock(static_cast<uint64_t>(PageOffset(page)),
                           static_cast<uint64_t>(recordSize_), exclusive, wait);
  }
  if (result != platform::LockResult::kGranted) return false;
  heldPages_.push_back(page);
  return true;
}

void TPagedFile::ReleasePageLock(int32_t page) {
  if (!shared_ || !stream_) return;
  const auto held = std::find(heldPages_.begin(), heldPages_.end(), page);
  if (held != heldPages_.end()) heldPages_.erase(held);
  if (virtualLocks_) {
    stream_->Unlock(kVirtualLockBase - static_cast<uint32_t>(page), 1);
  } else {
    stream_->Unlock(static_cast<uint64_t>(PageOffset(page)), static_cast<uint64_t>(recordSize_));
  }
}

void TPagedFile::ReleasePageLocksExcept(int32_t keep) {
  std::vector<int32_t> held = heldPages_;
  for (int32_t page : held) {
    if (page != keep) ReleasePageLock(page);
  }
}

int32_t TPagedFile::LoadWholeRecord(int32_t page, uint8_t* buffer) {
  if (!shared_ || virtualLocks_ || !stream_ || recordSize_ <= 0) return LoadRecord(page, buffer);
  // A lock of this file on bytes of the page stays as it is (a shared lock over it would
  // replace it).
  const int32_t reach = std::max(pagesPerRecord_, 1);
  for (int32_t held : heldPages_) {
    if (held > page - reach && held < page + reach) return LoadRecord(page, buffer);
  }
  const auto offset = static_cast<uint64_t>(PageOffset(page));
  const auto length = static_cast<uint64_t>(recordSize_);
  if (stream_->Lock(offset, length, false, true) != platform::LockResult::kGranted) {
    return LoadRecord(page, buffer);
  }
  const int32_t got = LoadRecord(page, buffer);
  stream_->Unlock(offset, length);
  return got;
}

void TPagedFile::CheckExclusiveAccess() const {
  if (shared_) throw EDbfError("Exclusive access is required for this operation.");
}

void TPagedFile::GainExclusive() {
  if (savedMode_ != 0 || !shared_) return;
  savedMode_ = (mode_ == amSharedCreate || mode_ == amSharedOpen) ? amSharedOpen : amReadOnly;
  CloseStream();
  mode_ = amExclusiveOpen;
  try {
    OpenStream();
  } catch (const platform::EFOpenError&) {
    ReleaseExclusive();
  }
}

void TPagedFile::ReleaseExclusive() {
  if (savedMode_ == 0) return;
  CloseStream();
  mode_ = static_cast<AccessMode>(savedMode_);
  savedMode_ = 0;
  OpenStream();
}

}  // namespace dbf
