// The lock map: every lock unit of the table, memo and index files, who takes it, in which
// mode, and the one order in which a process may hold them. The lock calls of the engine
// point here.
//
// All locks are byte-range locks of the operating system (platform::Stream::Lock), taken by
// TPagedFile::AcquirePageLock (exclusive) or AcquireSharedPageLock (shared) on "page n" of a
// file. A file that is not shared (amMemory, amExclusiveCreate, amExclusiveOpen) grants every
// lock at once without a system call. Offsets are 32-bit; the upper half of the 64-bit range
// offset is 0.
//
//   FILE   UNIT                 REGION                       MODE  WAITS  TAKEN BY
//   .dbf   record n (n >= 1)    1 byte at 0xEFFFFFFE - n      X     no     append of record n,
//          (virtual)                                                      edit of record n
//   .dbf   writers' lock        1 byte at 0xEFFFFFFF          X     10 ms  every operation under
//          (virtual, page -1)   (kWritersLockOffset)                      the journal, from its
//                                                                         Begin to its commit or
//                                                                         rollback
//                                                             S     no     a reader that meets a
//                                                                         journal, to tell a live
//                                                                         one from a hot one
//   .dbf   header (page 0)      1 byte at 0xEFFFFFFE          X     10 ms  append (the new count),
//          (virtual)                                                      header rewrite,
//                                                                         exclusive attempt
//   .dbt   header (block 0)     0, block size bytes           X     10 ms  a memo that goes to
//                                                                         the end of the file
//   .mdx   turnstile (unit 2)   1024, 512 bytes               X/S   10 ms  passed by writers (X)
//          .ndx: the same unit                                            and readers (S) on
//                                                                         their way to unit 0
//   .mdx   file header (unit 0) 0, 1024 bytes (units 0, 1)    X     10 ms  key maintenance,
//                                                                         block allocation,
//                                                                         ClearTag
//                                                             S     10 ms  readers: every search
//                                                                         and cursor operation
//   .mdx   tag header block b   b x 512, 1024 bytes           X     10 ms  a root split, until
//                                                                         the new root is named
//   .mdx   node page b          b x 512, 1024 bytes           X     10 ms  a page being changed
//                                                                         (pinned)
//                                                             S     10 ms  a page read outside
//                                                                         the readers' lock
//
// Virtual units never hide bytes from readers: they lie far beyond any table's end. The
// physical units of memo and index files are the bytes of the block itself (the index file
// reads and writes 1024-byte blocks addressed in 512-byte units). The turnstile lies inside
// the file header area after the region of unit 0, where no page lock ever reaches. Reads that
// meet bytes another process has locked are repeated after 1 ms, without limit. A record lock
// refused once is final (the append tries the next number, an edit says "Record locked.").
//
// The one order. A process that holds several units took them in this order; a unit later in
// the list is never held while waiting for one earlier:
//
//   0. table writers' lock (the journal's)
//   1. table record n (never waited for)
//   2. index turnstile, then index file header, of each index file in the table's order (the
//      turnstile is given back at once)
//   3. table header
//   4. memo header
//   5. index tag header blocks and node pages: only while 2 is held exclusively by this
//      process, so no other process waits for them in between; among themselves the order is
//      free
//
// An append holds 1, then 2 for its keys (TTableIndexes::BeginMaintenance), then 3 for its
// count and record, then 5 while its keys go in. An edit holds 1, takes 4 alone for each memo
// it writes, then 2 (and 5) for its keys. Readers of an index take 2 shared and nothing else.
//
// TDbfFile::WhileWritersWait (the backup's consistent read) takes 0 first, then 3, then 4,
// then 2 of each index file. 3 before 2 is out of the order, but every writer through the
// journal holds 0 before it takes 2 or 3, so none of them can hold 2 while the backup waits:
// the backup sees no live journal (a hot one it rolls back first). A writer outside the
// journal (the exclusive bulk paths) cannot run beside it: it has the files exclusively.
//
// The journal (dbf/pager/journal.h) and the sharing. A writer holds the writers' lock (0) for
// the whole of an operation while its journal is live: the journal has one writer at a time,
// and writers of one table take turns at the commit (each waits, 10 ms at a time, for the one
// before to sync its files and empty the journal; an operation lasts one post or one import
// batch). An edit takes the record's lock (1) when it starts, before its post waits for 0: that
// is no exception to the order, since 1 is never waited for (an append tries the next number,
// an edit says "Record locked."), so nobody waits for 1 while holding 0. A writer's death
// releases every lock it held (the system drops the locks of a closed file): the journal it
// leaves with content is then hot. The next writer takes 0 and finds the journal not empty:
// it rolls it back before it reads or writes anything. An opener that may write does the same
// at open. A reader meeting a journal with content asks for 0 shared without waiting: refused,
// a writer is alive and the reader reads as before (the index locks give it a consistent
// tree); granted, the journal is hot and the reader reads every file through its
// before-images, writing nothing (TPagedFile::SetReaderView).
//
// TTreeLock: the readers' lock, the turnstile and the maintenance (writer's) lock of one index
// file, counted per object:
//
//   - LockForWriting / UnlockForWriting: unit 0 exclusive. The first lock passes the
//     turnstile exclusively (a waiting writer is not overtaken by an endless row of readers),
//     takes unit 0 and gives the turnstile back. A readers' lock this object holds is given up
//     first (two readers turning writers at once would otherwise wait for each other) and
//     taken again when the last writer's lock goes.
//   - BeginRead / EndRead: unit 0 shared, through the turnstile taken shared. Inside a
//     writer's lock of this object nothing more is taken. A reader sees the tree between two
//     changes, never in the middle of one, and reads its pages without locks of their own.
#pragma once

#include <cstdint>

namespace dbf {

// The writers' lock of a table: one byte just above its header lock (virtual page -1).
inline constexpr uint64_t kWritersLockOffset = 0xEFFFFFFFu;

class TPagedFile;

class TTreeLock {
 public:
  explicit TTreeLock(TPagedFile* file) : file_(file) {}
  TTreeLock(const TTreeLock&) = delete;
  TTreeLock& operator=(const TTreeLock&) = delete;

  // False when unit 0 was refused (nothing held then, the readers' lock as before).
  bool LockForWriting();
  void UnlockForWriting();
  void BeginRead();
  void EndRead();
  // The file was closed: no lock is held any more.
  void Forget() {
    readers_ = 0;
    readLockHeld_ = false;
  }

  int WriterDepth() const { return writers_; }
  bool Writing() const { return writers_ > 0; }
  // Unit 0 held, shared or exclusive: pages are read without a lock of their own.
  bool TreeLocked() const { return readLockHeld_ || writers_ > 0; }

 private:
  void TakeReadLock();

  TPagedFile* file_;
  int writers_ = 0;
  int readers_ = 0;
  bool readLockHeld_ = false;  // the shared lock of unit 0 taken by the outermost BeginRead
};

}  // namespace dbf
