// TPagedFile: one data file seen as an optional header followed by fixed-size numbered units.
//
// The common base of the table file, the memo file and the index file. It owns the stream,
// keeps the header in memory (the only thing ever held in memory: there is no record cache),
// derives the number of records from the file length and offers the page locks and the
// exclusive-reopen switch.
//
// Page addressing (all positions fit in 32 bits in files of this system):
//
//   records-after-header set (table file)     records-after-header clear (memo, index files)
//   +-------------------+ 0                   +-----------+ 0
//   | header            |   header offset     | page 0 =  |
//   | (header size)     |   is 0 here         | header    |
//   +-------------------+ offset+header size  +-----------+ 1 x page size
//   | page 1            |                     | page 1    |
//   +-------------------+ + page size         +-----------+ 2 x page size
//   | page 2 ...        |                     | page 2 ...|
//
// Page 0 of a table is its header (used as a lock unit only). The page size equals the
// record size unless a descendant sets it afterwards (the index file reads and writes
// 1024-byte records addressed in 512-byte units: pages per record = 2).
//
// Page locks: a table uses virtual locks, one byte at 0xEFFFFFFE - page; memo and index files
// switch to physical locks, the bytes of the page itself. Every lock unit of the three files,
// who takes it, in which mode and in which order: lock_map.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/pager/journal.h"
#include "platform/access_mode.h"
#include "platform/stream.h"

namespace dbf {

using platform::AccessMode;
using platform::amExclusiveCreate;
using platform::amExclusiveOpen;
using platform::amMemory;
using platform::amReadOnly;
using platform::amSharedCreate;
using platform::amSharedOpen;

// Virtual page locks of the table: one byte at kVirtualLockBase - page.
inline constexpr uint32_t kVirtualLockBase = 0xEFFFFFFEu;

class TPagedFile {
 public:
  explicit TPagedFile(std::string fileName);
  virtual ~TPagedFile();
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;

  // ---- Virtual operations, in slot order ----

  // When the value differs: writes a changed header first, then stores the offset.
  virtual void SetHeaderOffset(int32_t offset);
  // When the value differs: record size and page size become `size`, recount needed.
  virtual void SetRecordSize(int32_t size);
  // When the value differs: writes a changed header, reallocates the header buffer (none for
  // 0), sets recount needed and reloads the header from the file (ReloadHeader).
  virtual void SetHeaderSize(int32_t size);
  virtual void SetRecordsAfterHeader(bool value);
  // When open: writes the header if it is marked changed, then releases the stream.
  virtual void CloseStream();
  // Tries to reopen a shared file exclusively; stays shared, silently, when another process
  // has it open for writing. Nothing when an attempt is in force or the file is not shared.
  virtual void GainExclusive();
  // Returns from an exclusive attempt to the mode saved by GainExclusive.
  virtual void ReleaseExclusive();
  // Reads record size bytes of `page` into `buffer` (at least RecordSize() bytes). Returns
  // the bytes read: fewer at the end of the file, 0 when there is no such record.
  virtual int32_t LoadRecord(int32_t page, uint8_t* buffer);
  // Writes record size bytes of `buffer` as `page`; advances the cached length and count.
  virtual void SaveRecord(int32_t page, const uint8_t* buffer);
  // Marks the header changed; when the file is shared, writes it at once.
  virtual void StoreHeader();
  // A hook with no effect here, for descendants (the index file flushes its pages).
  virtual void Flush();

  // ---- Stream ----

  // Opens according to the access mode; nothing when a stream is open. A missing file is
  // created in a creating mode (or with auto-create), otherwise EFileNotFound. A creating
  // mode truncates the file to length 0. Sharing refused: platform::EFOpenError.
  void OpenStream();
  bool IsOpen() const { return stream_ != nullptr; }
  // Removes the file by name; EDbfError while a stream is open.
  void Delete();
  platform::Stream* Stream() { return stream_.get(); }

  // ---- Header ----

  // Writes the header first if it is marked changed; then reads header size bytes from the
  // header offset (as many as the file holds there) and zero-fills the rest of the buffer.
  void ReloadHeader();
  // When marked changed: writes header size bytes at the header offset and clears the mark.
  void WriteHeaderIfChanged();
  uint8_t* Header() { return header_.data(); }
  const uint8_t* Header() const { return header_.data(); }
  bool HeaderModified() const { return headerModified_; }

  // ---- Pages and records ----

  int64_t PageOffset(int32_t page) const;
  void SetPageSize(int32_t size);
  // The number of whole records after the header, from the file length (queried afresh on
  // every call in the shared modes, so that records appended elsewhere become visible).
  int32_t CountRecords();
  // Bounds from one length query per operation: between BeginLengthScope and the matching
  // EndLengthScope (nested: the outermost pair counts), CountRecords asks the stream for its
  // length the first time only and reuses the answer; ForgetLength makes the next call ask
  // again (a holder of the lock that keeps appenders out needs the length as it is now).
  // Outside a scope every call in the shared modes asks, as before.
  void BeginLengthScope() { ++lengthScopes_; }
  void EndLengthScope();
  void ForgetLength() { lengthKnown_ = false; }
  // True when record `n` lies within the file: a bound checked against the length known in
  // the scope, asked for again before it refuses (another process may have grown the file
  // since).
  bool WithinRecords(int32_t n);
  // Sets the file length to hold exactly `count` records (truncating or extending).
  void ResizeToRecords(int32_t count);

  // Runs of bytes at a file position (the end-of-file byte, terminators, field properties).
  // ReadByte returns -1 past the end of the file.
  int ReadByte(int64_t position);
  void WriteByte(int64_t position, uint8_t value);
  size_t ReadBlock(int64_t position, uint8_t* buffer, size_t count);
  void WriteBlock(int64_t position, const uint8_t* buffer, size_t count);

  // ---- Locks ----

  // Takes the lock of `page` (see the top of this file). With `wait`, a lock held by another
  // process is asked for again every 10 ms without limit; any other refusal, or a refusal
  // without `wait`, means not granted.
  bool AcquirePageLock(int32_t page, bool wait);
  void ReleasePageLock(int32_t page);
  // The same region as AcquirePageLock, taken shared: other shared holders are let in, an
  // exclusive holder is waited for (every 10 ms) with `wait`. Released by ReleasePageLock.
  bool AcquireSharedPageLock(int32_t page, bool wait);
  // Gives back every page lock this object holds but `keep` (after an operation that failed
  // half way through, with pages still pinned).
  void ReleasePageLocksExcept(int32_t keep);
  // LoadRecord for readers that take no lock of their own, with physical locks: the page is
  // read under a shared lock of its bytes, waited for (every 10 ms) while another process
  // rewrites it under its page lock, so that a page is never seen half written. A page this
  // file locks itself, or a file that is not shared, is read at once.
  int32_t LoadWholeRecord(int32_t page, uint8_t* buffer);
  // EDbfError "Exclusive access is required for this operation." when the file is shared.
  void CheckExclusiveAccess() const;

  // Makes the file durable as it stands: pending pages (Flush) and a changed header are
  // written, then the stream is synced to the disk.
  void SyncFile();

  // ---- Undo of one write operation ----

  // From the outermost BeginUndo on, the bytes each write replaces (inside the length the
  // file had then) are kept in memory, with the header as it was in memory. RollbackUndo
  // writes them back newest first, cuts the file to that length and restores the header;
  // with `keepGrowth` (a file other processes may have extended meanwhile) it restores only
  // the bytes past the header and keeps the length. CommitUndo forgets them. Counted: only
  // the outermost call acts; a rollback inside undoes everything since the outermost begin.
  void BeginUndo();
  void CommitUndo();
  void RollbackUndo(bool keepGrowth = false);
  bool UndoActive() const { return undoDepth_ > 0; }

  // ---- The broken state ----

  // A rollback that fails itself leaves the file in a state nobody knows: the object is then
  // broken. Every later read, write, lock or undo refuses with one EDbfError naming the file
  // and the first failure; closing gives the stream back without writing anything, and the
  // next open starts sound.
  bool Broken() const { return !brokenBy_.empty(); }
  const std::string& BrokenBy() const { return brokenBy_; }
  // EDbfError when broken.
  void CheckNotBroken() const;

  // Wraps every stream this process opens from now on (nullptr: none), for tests that make
  // writes fail.
  using StreamFilter = std::unique_ptr<platform::Stream> (*)(std::unique_ptr<platform::Stream>,
                                                             const std::string& fileName);
  static void SetStreamFilter(StreamFilter filter);
  // A file stream as every paged file opens it: through the stream filter, counted.
  static std::unique_ptr<platform::Stream> OpenFileStream(const std::string& path, AccessMode mode);

  // ---- Journal ----

  // The table's journal, told of every write of this file before it is made (nullptr: none).
  void SetJournal(TJournal* journal);
  TJournal* Journal() const { return journal_; }
  // Reads for the journal's before-images (the bytes on the file, with the read retry).
  size_t ReadForJournal(int64_t position, uint8_t* buffer, size_t count) {
    return ReadWithRetry(position, buffer, count);
  }
  // A reader of a table whose journal is hot reads this file as it was before the
  // interrupted operation: the view's images over the bytes, the view's length.
  void SetReaderView(const TJournal::FileView* view);
  // The files were written back from the journal (`complete`: every image and length): the
  // length is asked for again and the header read again. Not complete: the file is broken.
  virtual void JournalRolledBack(bool complete);

  // ---- Settings and state ----

  const std::string& FileName() const { return fileName_; }
  int32_t HeaderOffset() const { return headerOffset_; }
  int32_t HeaderSize() const { return headerSize_; }
  int32_t RecordSize() const { return recordSize_; }
  int32_t PageSize() const { return pageSize_; }
  int32_t PagesPerRecord() const { return pagesPerRecord_; }
  int64_t CachedFileLength() const { return cachedLength_; }
  // The file's length in bytes as CountRecords knows it now (asked for as CountRecords asks:
  // once per length scope in the shared modes).
  int64_t LengthNow() {
    CountRecords();
    return cachedLength_;
  }
  bool RecordsAfterHeader() const { return recordsAfterHeader_; }
  AccessMode Mode() const { return mode_; }
  void SetMode(AccessMode mode) { mode_ = mode; }
  bool AutoCreate() const { return autoCreate_; }
  void SetAutoCreate(bool value) { autoCreate_ = value; }
  // True when the mode is not amMemory, amExclusiveCreate or amExclusiveOpen (set at open).
  bool IsShared() const { return shared_; }
  // True while GainExclusive's attempt is in force.
  bool ExclusiveAttemptInForce() const { return savedMode_ != 0; }
  bool VirtualLocks() const { return virtualLocks_; }
  void SetVirtualLocks(bool value) { virtualLocks_ = value; }

 protected:
  // Reads at `position`, repeating after 1 ms while another process's lock is in the way.
  size_t ReadWithRetry(int64_t position, void* buffer, size_t count);
  // Hooks of the undo for descendants' own memory (the index file's tag headers and levels).
  virtual void UndoBegun() {}
  virtual void UndoRolledBack() {}
  // The file's length as this opener sees it: a reader of a table with a hot journal sees
  // the length the journal noted (the file before the interrupted operation).
  int64_t StreamLength();

 private:
  void RecomputePagesPerRecord();
  void Journaled(int64_t position, size_t count, bool truncation = false) {
    if (journal_ != nullptr) journal_->BeforeWrite(*this, position, count, truncation);
  }
  TJournal* journal_ = nullptr;
  const TJournal::FileView* readerView_ = nullptr;
  bool LockPage(int32_t page, bool exclusive, bool wait);
  void KeepBeforeImage(int64_t position, size_t count);
  struct BeforeImage {
    int64_t position;
    std::vector<uint8_t> bytes;
  };
  int undoDepth_ = 0;
  bool undoRolledBack_ = false;
  int64_t undoLength_ = 0;
  std::vector<uint8_t> undoHeader_;
  bool undoHeaderModified_ = false;
  std::vector<BeforeImage> beforeImages_;
  std::string brokenBy_;  // the failure of the rollback that broke the file; empty: sound

  std::unique_ptr<platform::Stream> stream_;
  std::string fileName_;
  int32_t headerOffset_ = 0;
  int32_t headerSize_ = 0;
  int32_t recordSize_ = 0;
  int32_t pageSize_ = 0;
  int32_t recordCount_ = 0;
  bool needRecount_ = true;
  int32_t pagesPerRecord_ = 0;
  int64_t cachedLength_ = 0;
  std::vector<uint8_t> header_;
  bool headerModified_ = false;
  bool recordsAfterHeader_ = true;
  AccessMode mode_ = amReadOnly;
  uint8_t savedMode_ = 0;  // 0: no exclusive attempt in force
  bool autoCreate_ = false;
  bool shared_ = false;
  bool virtualLocks_ = true;
  std::vector<int32_t> heldPages_;  // pages locked by AcquirePageLock, in the shared modes
  int lengthScopes_ = 0;
  bool lengthKnown_ = false;  // the length was asked for inside the current scope
};

// One operation's length scope on `file` (see TPagedFile::BeginLengthScope).
class TLengthScope {
 public:
  explicit TLengthScope(TPagedFile* file) : file_(file) {
    if (file_) file_->BeginLengthScope();
  }
  ~TLengthScope() {
    if (file_) file_->EndLengthScope();
  }
  TLengthScope(const TLengthScope&) = delete;
  TLengthScope& operator=(const TLengthScope&) = delete;

 private:
  TPagedFile* file_;
};

}  // namespace dbf
