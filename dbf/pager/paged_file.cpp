// TPagedFile: stream, header buffer, page addressing and the record count.
#include "dbf/pager/paged_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "dbf/base/errors.h"
#include "dbf/base/lost_failures.h"
#include "dbf/pager/stream_calls.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/sleep.h"

namespace dbf {
namespace {
// Shared by the whole process: OpenFileStream passes each stream it opens through this filter, and
// null leaves the stream as it is.
TPagedFile::StreamFilter streamFilter = nullptr;
}  // namespace

namespace {
constexpr int kReadRetryMilliseconds = 1;
}  // namespace

TPagedFile::TPagedFile(std::string fileName) : fileName_(std::move(fileName)) {}

TPagedFile::~TPagedFile() {
  // Destruction closes the stream (writing a changed header). A failing write must not
  // escape a destructor: it is noted for the process.
  try {
    // Derived parts of the object are already gone here, so only this class's closing work can
    // run.
    TPagedFile::CloseStream();
  } catch (...) {
    NoteLostFailure("closing a file");
  }
  // Detached only after the close, because writing a changed header there still goes through
  // Journaled.
  if (journal_ != nullptr) journal_->Detach(this);
}

std::unique_ptr<platform::Stream> TPagedFile::OpenFileStream(const std::string& path,
                                                             AccessMode mode) {
  std::unique_ptr<platform::Stream> stream = platform::FileStream::Open(path, mode);
  // The filter goes inside the counter, so a call is counted even when the filter handles it
  // itself.
  if (streamFilter != nullptr) stream = streamFilter(std::move(stream), path);
  // File streams are counted (StreamCalls): each call on them is one system call.
  return std::make_unique<TCountedStream>(std::move(stream));
}

void TPagedFile::SetJournal(TJournal* journal) {
  if (journal_ == journal) return;
  if (journal_ != nullptr) journal_->Detach(this);
  journal_ = journal;
  if (journal_ != nullptr) journal_->Attach(this);
}

// Keeps the pointer, not a copy, so the view must outlive its use here; null goes back to the
// plain stream. The length and header already in memory came from the other view and are taken
// again.
void TPagedFile::SetReaderView(const TJournal::FileView* view) {
  readerView_ = view;
  if (stream_) {
    cachedLength_ = StreamLength();
    needRecount_ = true;
    if (!header_.empty()) {
      // ReloadHeader first writes a changed header; dropping the flag keeps that from happening.
      headerModified_ = false;
      ReloadHeader();
    }
  }
}

int64_t TPagedFile::StreamLength() {
  if (readerView_ != nullptr) return readerView_->length;
  return stream_->Length();
}

void TPagedFile::JournalRolledBack(bool complete) {
  if (!stream_) return;
  // Written back completely, the file is as before the operation: sound again, whatever
  // failed inside it. Otherwise nothing of it can be trusted until the journal is replayed.
  if (!complete) {
    if (brokenBy_.empty()) brokenBy_ = "the journal could not write it back";
    return;
  }
  brokenBy_.clear();
  cachedLength_ = StreamLength();
  lengthKnown_ = false;
  needRecount_ = true;
  // The header as the file holds it now: a change made during the operation is gone with it
  // (the journal's Begin wrote every change made before).
  headerModified_ = false;
  // This must come after the flag is cleared, or ReloadHeader would write the undone header back
  // to the file.
  if (!header_.empty()) ReloadHeader();
}

void TPagedFile::CheckNotBroken() const {
  if (brokenBy_.empty()) return;
  throw EDbfError("File \"" + fileName_ + "\" cannot be used: undoing a failed write failed too (" +
                  brokenBy_ + "). Close it and open it again.");
}

// A pending header change belongs at the old offset, so it is written before the offset moves.
void TPagedFile::SetHeaderOffset(int32_t offset) {
  if (offset == headerOffset_) return;
  WriteHeaderIfChanged();
  headerOffset_ = offset;
}

// Sets the page size to the record size as well, so a different page size has to be set after this
// call. SetRecordSize(1024) followed by SetPageSize(512) gives 2 pages per record; in the reverse
// order it gives 1.
void TPagedFile::SetRecordSize(int32_t size) {
  if (size == recordSize_) return;
  recordSize_ = size;
  pageSize_ = size;
  needRecount_ = true;
  RecomputePagesPerRecord();
}

void TPagedFile::SetHeaderSize(int32_t size) {
  if (size == headerSize_) return;
  // The old buffer is written at its old size before it is replaced; afterwards the new one is
  // filled from the file. Negative sizes count as 0, which means no header.
  WriteHeaderIfChanged();
  header_.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  headerSize_ = size > 0 ? size : 0;
  needRecount_ = true;
  ReloadHeader();
}

void TPagedFile::SetRecordsAfterHeader(bool value) {
  if (value == recordsAfterHeader_) return;
  recordsAfterHeader_ = value;
  needRecount_ = true;
}

void TPagedFile::SetPageSize(int32_t size) {
  if (size == pageSize_) return;
  pageSize_ = size;
  needRecount_ = true;
  RecomputePagesPerRecord();
}

void TPagedFile::RecomputePagesPerRecord() {
  pagesPerRecord_ = pageSize_ > 0 ? recordSize_ / pageSize_ : 0;
}

void TPagedFile::OpenStream() {
  if (stream_) return;
  if (mode_ == amMemory) {
    stream_ = std::make_unique<platform::MemoryStream>();
  } else {
    if (!platform::FileExists(fileName_)) {
      if (autoCreate_) {
        // A missing file turns the opening mode into the creating mode with the same sharing, and
        // mode_ keeps that value. Without autoCreate_, a mode that does not create throws below.
        if (mode_ == amExclusiveOpen) mode_ = amExclusiveCreate;
        if (mode_ == amSharedOpen || mode_ == amReadOnly) mode_ = amSharedCreate;
      }
      if (!platform::IsCreatingMode(mode_)) throw EFileNotFound(fileName_);
      platform::CreateEmptyFile(fileName_);
    }
    stream_ = OpenFileStream(fileName_, mode_);
    // A creating mode starts from an empty file, even if the file existed with content.
    if (platform::IsCreatingMode(mode_)) stream_->SetLength(0);
  }
  cachedLength_ = StreamLength();
  lengthKnown_ = false;
  needRecount_ = true;
  shared_ = platform::IsSharedMode(mode_);
}

void TPagedFile::CloseStream() {
  if (!stream_) return;
  // A broken file writes nothing more: its header in memory may not be what the file holds.
  if (Broken()) {
    headerModified_ = false;
  } else {
    WriteHeaderIfChanged();
  }
  stream_.reset();
  // Closing ends the broken state, so a later OpenStream starts afresh from what the file holds.
  brokenBy_.clear();
}

void TPagedFile::Delete() {
  if (stream_) throw EDbfError("Cannot delete \"" + fileName_ + "\" while it is open.");
  platform::DeleteFile(fileName_);
}

// With records after the header, pages count from 1 and page 0 or less means offset 0. For header
// offset 0, header size 97 and page size 50, page 3 starts at 97 + 2 * 50 = 197. Otherwise pages
// count from 0, and page 3 starts at 150.
int64_t TPagedFile::PageOffset(int32_t page) const {
  if (recordsAfterHeader_) {
    if (page <= 0) return 0;
    return int64_t{headerOffset_} + headerSize_ + (int64_t{page} - 1) * pageSize_;
  }
  return int64_t{page} * pageSize_;
}

size_t TPagedFile::ReadWithRetry(int64_t position, void* buffer, size_t count) {
  CheckNotBroken();
  if (!stream_ || count == 0) return 0;
  size_t got = 0;
  for (;;) {
    platform::ReadResult r = stream_->ReadAt(position, buffer, count);
    // Only a read that got nothing because of a lock is repeated; a short read or the end of the
    // file is returned as it is.
    if (r.bytes > 0 || !r.lockViolation) {
      got = r.bytes;
      break;
    }
    platform::SleepMilliseconds(kReadRetryMilliseconds);
  }
  if (readerView_ == nullptr) return got;
  // Through a hot journal: the file as it was, its length and the bytes the journal kept.
  const int64_t length = readerView_->length;
  // The noted length decides, not the present one. With length 100, a read of 20 bytes at 90
  // returns 10, even if the file has grown since.
  const int64_t end = std::min<int64_t>(position + static_cast<int64_t>(count), length);
  if (end <= position) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const auto want = static_cast<size_t>(end - position);
  // The interrupted operation may have cut the file, so bytes missing now are zeroed before the
  // images fill them in.
  if (got < want) std::memset(out + got, 0, want - got);
  // Newest first: where images overlap, the oldest is copied last and wins, as in a rollback.
  for (auto it = readerView_->images.rbegin(); it != readerView_->images.rend(); ++it) {
    const int64_t from = std::max(position, it->position);
    const int64_t to = std::min(end, it->position + static_cast<int64_t>(it->bytes.size()));
    if (from >= to) continue;
    std::memcpy(out + (from - position), it->bytes.data() + (from - it->position),
                static_cast<size_t>(to - from));
  }
  return want;
}

void TPagedFile::ReloadHeader() {
  WriteHeaderIfChanged();
  if (header_.empty()) return;
  size_t got = ReadWithRetry(headerOffset_, header_.data(), header_.size());
  // A file shorter than the header leaves zeros in the rest, not bytes of the previous header.
  std::fill(header_.begin() + static_cast<std::ptrdiff_t>(got), header_.end(), uint8_t{0});
}

// ---- Undo ----

void TPagedFile::SetStreamFilter(StreamFilter filter) { streamFilter = filter; }

// Undo scopes nest: only the outermost one notes the length and the header, and inner ones just
// raise the depth.
void TPagedFile::BeginUndo() {
  CheckNotBroken();
  if (undoDepth_++ > 0) return;
  undoRolledBack_ = false;
  beforeImages_.clear();
  undoLength_ = stream_ ? cachedLength_ : 0;
  // Another process may have changed a shared file's length since it was cached.
  if (stream_ && shared_) undoLength_ = StreamLength();
  undoHeader_ = header_;
  undoHeaderModified_ = headerModified_;
  UndoBegun();
}

void TPagedFile::CommitUndo() {
  if (undoDepth_ == 0) return;
  // An inner commit keeps the images, since an outer scope may still roll everything back.
  if (--undoDepth_ > 0) return;
  beforeImages_.clear();
  undoHeader_.clear();
}

// A rollback at any depth undoes everything since the outermost BeginUndo, and does so once:
// undoRolledBack_ turns the rollbacks of the enclosing scopes into mere counting. With keepGrowth
// the file keeps its present length and its header area, and only the images from the first page
// on are written back.
void TPagedFile::RollbackUndo(bool keepGrowth) {
  if (undoDepth_ == 0) return;
  const bool outermost = --undoDepth_ == 0;
  if (!undoRolledBack_ && stream_ && stream_->Writable() && !Broken()) {
    undoRolledBack_ = true;
    std::vector<BeforeImage> images = std::move(beforeImages_);
    beforeImages_.clear();
    const int64_t firstPage =
        recordsAfterHeader_ ? int64_t{headerOffset_} + headerSize_ : int64_t{pageSize_};
    try {
      // Newest first, because a range written twice has two images. For a byte changed from A to B
      // to C they hold A and then B; writing B and then A ends with A.
      for (auto it = images.rbegin(); it != images.rend(); ++it) {
        if (keepGrowth && it->position < firstPage) continue;
        stream_->WriteAt(it->position, it->bytes.data(), it->bytes.size());
      }
      if (!keepGrowth) {
        stream_->SetLength(undoLength_);
        cachedLength_ = undoLength_;
        header_ = undoHeader_;
        headerModified_ = undoHeaderModified_;
      } else {
        cachedLength_ = StreamLength();
      }
      needRecount_ = true;
      UndoRolledBack();
    } catch (const std::exception& e) {
      // Part of the file is back, part is not: nothing this object holds can be trusted.
      brokenBy_ = e.what();
      if (brokenBy_.empty()) brokenBy_ = "unknown failure";
      if (outermost) {
        beforeImages_.clear();
        undoHeader_.clear();
      }
      throw;
    }
  }
  if (outermost) {
    beforeImages_.clear();
    undoHeader_.clear();
  }
}

// Must run before the write, as it reads the old bytes from the file. Only the part below
// undoLength_ is kept, since a full rollback cuts off the growth: with undoLength_ 1000, a write
// of 100 bytes at 960 keeps 40 bytes, and one at 1000 keeps none. After a rollback nothing is kept
// until the next outermost BeginUndo.
void TPagedFile::KeepBeforeImage(int64_t position, size_t count) {
  if (undoDepth_ == 0 || undoRolledBack_ || !stream_) return;
  const int64_t end = std::min<int64_t>(position + static_cast<int64_t>(count), undoLength_);
  if (position >= end) return;
  BeforeImage image{position, std::vector<uint8_t>(static_cast<size_t>(end - position))};
  const size_t got = ReadWithRetry(position, image.bytes.data(), image.bytes.size());
  image.bytes.resize(got);
  if (!image.bytes.empty()) beforeImages_.push_back(std::move(image));
}

void TPagedFile::SyncFile() {
  CheckNotBroken();
  if (!stream_ || !stream_->Writable()) return;
  Flush();
  WriteHeaderIfChanged();
  // Comes last so that the sync covers what Flush and the header write put into the file.
  stream_->Sync();
}

// Other processes read a shared file's header, so it is written at once; otherwise it waits for
// the next WriteHeaderIfChanged, at the latest when the file is closed.
void TPagedFile::StoreHeader() {
  headerModified_ = true;
  if (shared_) WriteHeaderIfChanged();
}

void TPagedFile::WriteHeaderIfChanged() {
  if (!headerModified_) return;
  CheckNotBroken();
  if (stream_ && !header_.empty()) {
    // The undo image and the journal entry both need the old bytes, so they precede the write. If
    // any step throws, headerModified_ stays set and the header still counts as unwritten.
    KeepBeforeImage(headerOffset_, header_.size());
    Journaled(headerOffset_, header_.size());
    stream_->WriteAt(headerOffset_, header_.data(), header_.size());
    const int64_t end = int64_t{headerOffset_} + static_cast<int64_t>(header_.size());
    if (end > cachedLength_ && stream_->Writable()) cachedLength_ = end;
  }
  headerModified_ = false;
}

void TPagedFile::Flush() {}

// Returns the bytes read, which is less than a record at the end of the file and 0 beyond it.
int32_t TPagedFile::LoadRecord(int32_t page, uint8_t* buffer) {
  if (recordSize_ <= 0) return 0;
  return static_cast<int32_t>(
      ReadWithRetry(PageOffset(page), buffer, static_cast<size_t>(recordSize_)));
}

void TPagedFile::SaveRecord(int32_t page, const uint8_t* buffer) {
  CheckNotBroken();
  if (!stream_ || recordSize_ <= 0) return;
  const int64_t position = PageOffset(page);
  KeepBeforeImage(position, static_cast<size_t>(recordSize_));
  Journaled(position, static_cast<size_t>(recordSize_));
  if (stream_->WriteAt(position, buffer, static_cast<size_t>(recordSize_)) == 0) return;
  const int64_t end = position + recordSize_;
  if (end > cachedLength_) {
    // Growth is counted in whole records, rounded up. With a header of 97, records of 50 and a
    // cached length of 247 (3 records), saving record 5 ends at 347: (100 + 49) / 50 = 2 steps,
    // giving length 347 and, at one page per record, count 5.
    const int64_t steps = (end - cachedLength_ + recordSize_ - 1) / recordSize_;
    cachedLength_ += steps * recordSize_;
    recordCount_ =
        static_cast<int32_t>(std::min<int64_t>(INT32_MAX, recordCount_ + steps * pagesPerRecord_));
  }
}

void TPagedFile::EndLengthScope() {
  if (lengthScopes_ > 0 && --lengthScopes_ == 0) lengthKnown_ = false;
}

// Inside a length scope the count may rest on a length read earlier, while another process has
// appended since. A miss is therefore checked once more against a fresh length; a hit needs no
// second look.
bool TPagedFile::WithinRecords(int32_t n) {
  if (n <= CountRecords()) return true;
  if (!(lengthScopes_ > 0 && lengthKnown_)) return false;
  ForgetLength();
  return n <= CountRecords();
}

int32_t TPagedFile::CountRecords() {
  // For a shared file the length is asked for on each call, except inside a length scope, where
  // the first answer serves until the scope ends or the length is forgotten.
  if (shared_ && stream_ && !(lengthScopes_ > 0 && lengthKnown_)) {
    lengthKnown_ = lengthScopes_ > 0;
    const int64_t length = StreamLength();
    if (length != cachedLength_) {
      cachedLength_ = length;
      needRecount_ = true;
    }
  }
  if (!needRecount_) return recordCount_;
  int64_t count = 0;
  if (pageSize_ != 0 && stream_) {
    if (recordsAfterHeader_) {
      // An incomplete last page is not counted: length 260 with a header of 97 and pages of 50
      // gives 163 / 50 = 3. A file shorter than its header counts as 0.
      count = (cachedLength_ - headerSize_ - headerOffset_) / pageSize_;
    } else {
      count = cachedLength_ / pageSize_;
    }
    if (count < 0) count = 0;
  }
  recordCount_ = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  needRecount_ = false;
  return recordCount_;
}

void TPagedFile::ResizeToRecords(int32_t count) {
  if (count == CountRecords()) return;
  const int64_t length = recordsAfterHeader_
                             ? int64_t{headerSize_} + headerOffset_ + int64_t{count} * pageSize_
                             : int64_t{count} * pageSize_;
  CheckNotBroken();
  recordCount_ = count;
  needRecount_ = false;
  if (stream_ && stream_->Writable()) {
    // Shrinking destroys the tail, so the part that existed when the undo began is kept before the
    // cut; growing past that length has nothing to keep.
    if (length < undoLength_) KeepBeforeImage(length, static_cast<size_t>(undoLength_ - length));
    Journaled(length, 0, true);
    stream_->SetLength(length);
    cachedLength_ = length;
  }
}

int TPagedFile::ReadByte(int64_t position) {
  uint8_t value = 0;
  // -1 tells the end of the file or a closed stream apart from a byte of value 0.
  return ReadWithRetry(position, &value, 1) == 1 ? value : -1;
}

void TPagedFile::WriteByte(int64_t position, uint8_t value) { WriteBlock(position, &value, 1); }

size_t TPagedFile::ReadBlock(int64_t position, uint8_t* buffer, size_t count) {
  return ReadWithRetry(position, buffer, count);
}

void TPagedFile::WriteBlock(int64_t position, const uint8_t* buffer, size_t count) {
  CheckNotBroken();
  if (!stream_ || count == 0) return;
  KeepBeforeImage(position, count);
  Journaled(position, count);
  // A write that reports no bytes leaves the cached length alone.
  if (stream_->WriteAt(position, buffer, count) == 0) return;
  const int64_t end = position + static_cast<int64_t>(count);
  if (end > cachedLength_) cachedLength_ = end;
}

}  // namespace dbf
