// TJournal: the rollback journal of one table, beside it as "<table file name>-journal".
//
// One write operation (a post through the dataset, an import batch) is all or nothing across
// the table, its memo file and its index files. Before the first write of an operation to a
// file, the journal notes the file's length; before the first overwrite of any byte range
// that existed when the operation began, the bytes it replaces go to the journal, and the
// journal is synced before the overwrite is made. At the end the written files are synced,
// then the journal is cut to length 0 and synced: that is the commit point. A journal left
// with content by a writer that is gone is hot: the next process that takes the writers'
// lock, or opens the table, writes the before-images back (newest first, so the oldest image
// of a byte wins), cuts each file to the length noted, syncs them and empties the journal.
// The file is never deleted while the table is in use (on Windows an open file cannot be):
// an empty journal is no journal.
//
// File layout (little-endian):
//
//   header, kHeaderSize bytes
//   offset size description
//        0    8 kMagic "TVJRNL1\n"
//        8    8 nonce of this operation (entries of another operation never verify)
//       16    4 CRC-32 of bytes 0..15
//       20    4 zero
//   then entries, one after another, each kEntryHeaderSize bytes then its payload:
//        0    1 kind: kFileEntry (a file's length before the operation) or kImageEntry
//        1    3 zero
//        4    4 payload length
//        8    8 position of the image (kImageEntry); length before the operation (kFileEntry)
//       16    4 file number: the order of the file entries, from 0
//       20    4 CRC-32 of the nonce, bytes 0..19 of the entry and the payload
//   payload: the file's name without its folder (kFileEntry), the bytes replaced (kImageEntry)
//
// The journal is written only by the holder of the writers' lock (kWritersLockOffset on the
// table file; its place among the locks: dbf/pager/lock_map.h), so it has one writer at a
// time. The entries that follow a torn or unsynced
// entry never verify; their ranges were never overwritten (each entry is synced before its
// range is), so a rollback writes back the entries that verify and stops at the first that
// does not. A header that does not verify protected nothing yet (it is synced with the first
// entry, before any write of the operation): it is discarded. A file that is now longer than
// the growth the journal allows (GrowthBound), or missing, has been written by another
// program since: then nothing is rolled back and the table is refused for writing
// (TDbfFile::JournalProblem). Only lengths are compared: another program's rewrite in place
// of bytes the journal also holds is not seen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/pager/lock_map.h"
#include "platform/stream.h"

namespace dbf {

class TPagedFile;

class TJournal {
 public:
  static constexpr char kMagic[9] = "TVJRNL1\n";
  static constexpr size_t kHeaderSize = 8 + 8 + 4 + 4;  // magic, nonce, checksum, zero
  static constexpr size_t kEntryHeaderSize = 1 + 3 + 4 + 8 + 4 + 4;
  static constexpr uint8_t kFileEntry = 1;
  static constexpr uint8_t kImageEntry = 2;
  // A file may end longer than twice its noted length and this much (an operation's own
  // growth) before the journal takes it for one another program has written.
  static constexpr int64_t kGrowthAllowance = int64_t{16} << 20;
  static int64_t GrowthBound(int64_t length) { return 2 * length + kGrowthAllowance; }

  // `table` carries the writers' lock; the journal is its file name with "-journal".
  explicit TJournal(TPagedFile* table);
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  static std::string PathFor(const std::string& tableFileName) {
    return tableFileName + "-journal";
  }
  const std::string& Path() const { return path_; }

  // The files whose writes the journal covers (the table itself, its memo and index files).
  void Attach(TPagedFile* file);
  void Detach(TPagedFile* file);

  // ---- One operation (counted: only the outermost Begin and End act) ----

  // Takes the writers' lock (waiting while another writer commits) and rolls back a hot
  // journal first. Nothing for a table that is not written through a file.
  void Begin();
  // Makes the operation durable: pending pages and headers written, every written file
  // synced, the journal emptied and synced. When any of it fails the operation is rolled back
  // and the error goes on.
  void Commit();
  // Writes the before-images back, cuts the files to their lengths, syncs them and empties
  // the journal; never throws (what it cannot write back stays hot in the journal).
  void Rollback();
  bool Active() const { return depth_ > 0; }

  // Keeps the whole of `file` as it is now, in one entry synced once (an operation that
  // rewrites most of the file: a rebuild of its tags).
  void KeepWhole(TPagedFile& file);
  // Called by a paged file before it writes `count` bytes at `position` (or, with
  // `truncation`, cuts its length to `position`).
  void BeforeWrite(TPagedFile& file, int64_t position, size_t count, bool truncation = false);

  // ---- A journal met at open ----

  // For an opener that may write: waits for the writers' lock and rolls back a hot journal.
  // For a reader: when the journal is hot, the before-images are kept for the readers of the
  // attached files (they read the files as they were before the interrupted operation;
  // nothing is written). Returns what makes the table unfit for writing ("" when nothing).
  std::string RecoverAtOpen(bool writable);
  // The reader's view of a hot journal for `file`: set when the file attaches.
  struct Image {
    int64_t position;
    std::vector<uint8_t> bytes;
  };
  struct FileView {
    std::string name;
    int64_t length = -1;
    std::vector<Image> images;  // in journal order
  };

  // Counts for tests and benchmarks.
  int64_t Rollbacks() const { return rollbacks_; }

 private:
  struct Section {
    TPagedFile* file;
    int64_t length;                                    // before the operation
    std::vector<std::pair<int64_t, int64_t>> covered;  // sorted, disjoint [from, to)
  };
  struct Parsed {
    bool empty = true;     // no journal content
    bool foreign = false;  // not a journal of this program
    std::vector<FileView> files;
  };
  Section& SectionFor(TPagedFile& file);
  void AddImage(Section& s, int64_t from, int64_t to);
  void AppendEntry(uint8_t kind, int64_t position, uint32_t fileNumber, const uint8_t* payload,
                   size_t size);
  void FlushEntries();
  void OpenJournal(bool create);
  void Empty();
  void ReleaseWritersLock();
  bool TakeWritersLock(bool wait);
  Parsed ReadJournal();
  // "" when `parsed` may be rolled back, else why not (not a journal, files changed since).
  std::string Verify(const Parsed& parsed);
  // Rolls `parsed` back onto the files; "" or the reason nothing was rolled back.
  std::string RollBackParsed(const Parsed& parsed);
  void RefreshFiles(bool complete);

  TPagedFile* table_;
  std::string path_;
  std::vector<TPagedFile*> files_;
  std::unique_ptr<platform::Stream> stream_;  // open while an operation runs
  int depth_ = 0;
  bool locked_ = false;
  bool failed_ = false;
  uint64_t nonce_ = 0;
  int64_t journalLength_ = 0;  // bytes of the journal written in this operation
  std::vector<uint8_t> pending_;
  std::vector<Section> sections_;
  std::vector<std::pair<TPagedFile*, Image>> images_;  // in journal order, for the rollback
  std::vector<FileView> readerViews_;
  int64_t rollbacks_ = 0;
};

// One operation of the journal: Begin at construction; Commit() ends it; destroyed without
// Commit (an exception on its way), it rolls back.
class TJournalScope {
 public:
  explicit TJournalScope(TJournal* journal) : journal_(journal) {
    if (journal_) journal_->Begin();
  }
  ~TJournalScope() {
    if (journal_) journal_->Rollback();
  }
  void Commit() {
    TJournal* j = journal_;
    journal_ = nullptr;
    if (j) j->Commit();
  }
  TJournalScope(const TJournalScope&) = delete;
  TJournalScope& operator=(const TJournalScope&) = delete;

 private:
  TJournal* journal_;
};

}  // namespace dbf
