// TPagedFile: header buffer, page addressing, record counts, opening rules and page locks.
#include "dbf/pager/paged_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "dbf/base/errors.h"
#include "dbf/base/lost_failures.h"
#include "platform/file_stream.h"
#include "platform/sleep.h"
#include "platform/stream.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// Parentheses matter here: with braces the two arguments would become a list of two bytes instead
// of a count and a value.
std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// SetHeaderSize is called on an open stream and fills the buffer from the file. Only three of the
// eight bytes exist; the rest must be zero, not leftovers of memory.
TEST(PagedFile, ShortFileReloadsWhatExistsAndZeroFillsTheHeader) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, {1, 2, 3});
  TPagedFile f(path);
  f.OpenStream();
  f.SetHeaderSize(8);
  EXPECT_EQ(std::vector<uint8_t>(f.Header(), f.Header() + 8),
            (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

// The record size is never set, so the count cannot come from dividing the length by it; 100 bytes
// still count as no records.
TEST(PagedFile, RecordSizeZeroCountsNoRecords) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(100, 7));
  TPagedFile f(path);
  f.OpenStream();
  EXPECT_EQ(f.CountRecords(), 0);
}

TEST(PagedFile, CountsOnlyWholeRecordsAfterTheHeader) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(10 + 3 * 4 + 1, 0x20));  // header 10, three records of 4, a 0x1A
  TPagedFile f(path);
  f.OpenStream();
  f.SetHeaderSize(10);
  f.SetRecordSize(4);
  // The file has 23 bytes: (23 - 10) / 4 is 3, and the odd byte is ignored. Records are numbered
  // from 1 and start at 10 + (n - 1) * 4, so record 3 is at 18; page 0 is the header.
  EXPECT_EQ(f.CountRecords(), 3);
  EXPECT_EQ(f.PageOffset(0), 0);
  EXPECT_EQ(f.PageOffset(1), 10);
  EXPECT_EQ(f.PageOffset(3), 18);
  uint8_t buf[4];
  EXPECT_EQ(f.LoadRecord(3, buf), 4);
  // LoadRecord returns the number of bytes it got instead of failing. Record 4 starts at byte 22,
  // where one byte is left, and record 5 at 26, past the end.
  EXPECT_EQ(f.LoadRecord(4, buf), 1);  // the end-of-file byte only
  EXPECT_EQ(f.LoadRecord(5, buf), 0);
}

TEST(PagedFile, PagesWithoutRecordsAfterHeader) {
  TempDir dir;
  const std::string path = dir.File("f.mdx");
  WriteAll(path, Bytes(512 * 6, 0));
  TPagedFile f(path);
  f.SetMode(amExclusiveOpen);
  // Without this split, pages are counted from the start of the file and the header takes up page
  // numbers too: page 4 is at 4 * 512 = 2048, just behind the header.
  f.SetRecordsAfterHeader(false);
  f.OpenStream();
  f.SetHeaderSize(2048);
  f.SetRecordSize(1024);
  f.SetPageSize(512);
  EXPECT_EQ(f.PagesPerRecord(), 2);
  EXPECT_EQ(f.PageOffset(4), 2048);
  // The count is in pages of 512 bytes, header included, not in records of 1024. A record number
  // is likewise its first page, so saving at 6 covers pages 6 and 7.
  EXPECT_EQ(f.CountRecords(), 6);
  std::vector<uint8_t> rec = Bytes(1024, 0xAB);
  f.SaveRecord(6, rec.data());  // bytes 3072..4095: two more units
  EXPECT_EQ(f.CountRecords(), 8);
  EXPECT_EQ(f.CachedFileLength(), 4096);
}

// The count must follow each save without the file being opened again. Starting from a bare header
// of 4 bytes, two records of 3 give 0, then 2, and a final length of 10.
TEST(PagedFile, SaveRecordAdvancesTheCachedCount) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(4, 0));
  TPagedFile f(path);
  f.SetMode(amExclusiveOpen);
  f.OpenStream();
  f.SetHeaderSize(4);
  f.SetRecordSize(3);
  EXPECT_EQ(f.CountRecords(), 0);
  uint8_t rec[3] = {'a', 'b', 'c'};
  f.SaveRecord(1, rec);
  f.SaveRecord(2, rec);
  EXPECT_EQ(f.CountRecords(), 2);
  f.CloseStream();
  EXPECT_EQ(ReadAll(path).size(), 10u);
}

TEST(PagedFile, ResizeToRecordsTruncatesAndExtends) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(4 + 5 * 2, 1));
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenStream();
  f.SetHeaderSize(4);
  f.SetRecordSize(2);
  EXPECT_EQ(f.CountRecords(), 5);
  // The length becomes header plus records, 4 + 2 * 2 = 8 and later 4 + 7 * 2 = 18. The file is
  // read back while still open, so the change must already have reached it.
  f.ResizeToRecords(2);
  EXPECT_EQ(f.CountRecords(), 2);
  EXPECT_EQ(ReadAll(path).size(), 8u);
  f.ResizeToRecords(7);
  EXPECT_EQ(ReadAll(path).size(), 18u);
}

TEST(PagedFile, MissingFileWithoutAutoCreateIsFileNotFound) {
  TempDir dir;
  const std::string path = dir.File("none.dbf");
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  try {
    f.OpenStream();
    FAIL();
  } catch (const EFileNotFound& e) {
    // The exact message is checked because it has to name the path. A failed open also leaves the
    // object closed and creates no file.
    EXPECT_EQ(std::string(e.what()), "Open: file not found: \"" + path + "\".");
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(platform::FileExists(path));
}

TEST(PagedFile, MissingFileWithAutoCreateIsCreatedShared) {
  TempDir dir;
  const std::string path = dir.File("new.dbf");
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.SetAutoCreate(true);
  f.OpenStream();
  EXPECT_TRUE(platform::FileExists(path));
  // Creating the file changes the mode from amSharedOpen to amSharedCreate, so code that compares
  // Mode after an open must expect both. Sharing is kept.
  EXPECT_EQ(f.Mode(), amSharedCreate);
  EXPECT_TRUE(f.IsShared());
}

class CreatingModes : public ::testing::TestWithParam<AccessMode> {};

// Both creating modes empty a file that is already there: its 50 bytes are gone once it is open,
// before anything is written.
TEST_P(CreatingModes, TruncateAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(50, 9));
  TPagedFile f(path);
  f.SetMode(GetParam());
  f.OpenStream();
  EXPECT_EQ(f.CachedFileLength(), 0);
  f.CloseStream();
  EXPECT_TRUE(ReadAll(path).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, CreatingModes, ::testing::Values(amExclusiveCreate, amSharedCreate),
                         [](const auto& info) {
                           return info.param == amSharedCreate ? std::string("SharedCreate")
                                                               : std::string("ExclusiveCreate");
                         });

TEST(PagedFile, SharedHeaderIsWrittenThroughExclusiveAtClose) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  for (AccessMode mode : {amSharedOpen, amExclusiveOpen}) {
    // The file is written anew for each mode, as the previous round leaves 0x42 in it. `f` lives
    // inside the loop, so it is closed by then.
    WriteAll(path, Bytes(4, 0));
    TPagedFile f(path);
    f.SetMode(mode);
    f.OpenStream();
    f.SetHeaderSize(4);
    f.Header()[0] = 0x42;
    // Changing the buffer is not enough; StoreHeader announces the change. A shared file is
    // written at once so that other users see it, an exclusive one keeps the change in memory
    // until CloseStream.
    f.StoreHeader();
    EXPECT_EQ(ReadAll(path)[0], mode == amSharedOpen ? 0x42 : 0x00);
    f.CloseStream();
    EXPECT_EQ(ReadAll(path)[0], 0x42);
    EXPECT_FALSE(f.HeaderModified());
  }
}

TEST(PagedFile, ReadOnlyFileIsNeverWritten) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(8, 1));
  TPagedFile f(path);
  f.OpenStream();  // amReadOnly is the default
  EXPECT_TRUE(f.IsShared());
  f.SetHeaderSize(4);
  f.SetRecordSize(4);
  f.Header()[0] = 0x55;
  // In read-only mode the writing calls do nothing and throw nothing. Each one here would show if
  // it got through: a changed first byte, a record beyond byte 8, a byte at 20, or a file cut to
  // its header.
  f.StoreHeader();
  uint8_t rec[4] = {9, 9, 9, 9};
  f.SaveRecord(2, rec);
  f.WriteByte(20, 0x1A);
  f.ResizeToRecords(0);
  f.CloseStream();
  EXPECT_EQ(ReadAll(path), Bytes(8, 1));
}

TEST(PagedFile, MemoryModeNeedsNoFile) {
  // The name is never used for a file: pages live in memory, and a lock is granted at once because
  // nobody else can share them.
  TPagedFile f("unused.dbf");
  f.SetMode(amMemory);
  f.OpenStream();
  EXPECT_FALSE(f.IsShared());
  f.SetHeaderSize(2);
  f.SetRecordSize(2);
  uint8_t rec[2] = {1, 2};
  f.SaveRecord(1, rec);
  EXPECT_EQ(f.CountRecords(), 1);
  EXPECT_TRUE(f.AcquirePageLock(1, false));
  EXPECT_FALSE(platform::FileExists("unused.dbf"));
}

TEST(PagedFile, DeleteOnlyWhileClosed) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(1, 0));
  TPagedFile f(path);
  f.OpenStream();
  // Deleting an open file is refused with an exception, so the caller must close the stream first.
  EXPECT_THROW(f.Delete(), EDbfError);
  f.CloseStream();
  f.Delete();
  EXPECT_FALSE(platform::FileExists(path));
}

TEST(PagedFile, VirtualPageLockHeldByAnotherProcess) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, Bytes(64, 0));
  // Record 5 of a table: 0xEFFFFFFE - 5.
  ChildProcess holder(HelperPath("hold_file"),
                      {std::to_string(amSharedOpen), path, std::to_string(0xEFFFFFFEu - 5), "1"});
  // The helper prints "ready" once it has the file. Waiting for that line keeps the test from
  // asking for the lock before the other process holds it.
  ASSERT_EQ(holder.ReadLine(), "ready");
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenStream();
  // Virtual locks are the default. Each record has its own byte far beyond the data, counted down
  // from 0xEFFFFFFE, so holding record 5 leaves record 6 free. With false the call gives up at
  // once instead of waiting.
  EXPECT_FALSE(f.AcquirePageLock(5, false));
  EXPECT_TRUE(f.AcquirePageLock(6, false));
  f.ReleasePageLock(6);
  holder.Finish();
  // The other process has ended, so a call that is allowed to wait gets the lock that was refused
  // before.
  EXPECT_TRUE(f.AcquirePageLock(5, true));
}

TEST(PagedFile, PhysicalPageLockCoversThePageBytes) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  WriteAll(path, Bytes(2048, 0));
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(amSharedOpen), path, "1024", "512"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.SetRecordsAfterHeader(false);
  // The lock now covers the page's own bytes. Page 2 is bytes 1024 to 1535, the range the helper
  // holds; pages 1 and 3 touch it on either side and must stay free.
  f.SetVirtualLocks(false);
  f.OpenStream();
  f.SetRecordSize(512);
  EXPECT_TRUE(f.AcquirePageLock(1, false));
  EXPECT_FALSE(f.AcquirePageLock(2, false));
  EXPECT_TRUE(f.AcquirePageLock(3, false));
}

// Whether a byte-range lock keeps other openers from reading its bytes is the system's choice:
// Windows does (the read is retried every 1 ms until the lock goes), POSIX and wine do not (the
// read goes through at once). The test finds out which, then checks the behaviour that follows.
TEST(PagedFile, ReadOfBytesLockedByAnotherProcessWaitsForTheLock) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  std::vector<uint8_t> bytes(2048);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  WriteAll(path, bytes);
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(amSharedOpen), path, "1024", "512"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  bool locksBlockReads = false;
  {
    // The probe reads one byte through a separate stream, before the sleep hook is in place, so it
    // cannot add to the recorded pauses. It is closed before the file under test opens.
    auto probe = platform::FileStream::Open(path, amSharedOpen);
    uint8_t one = 0;
    locksBlockReads = probe->ReadAt(1024, &one, 1).lockViolation;
  }
  std::vector<int> pauses;
  // The hook replaces real sleeping: it records each pause and frees the bytes at the third, so
  // the next try succeeds. It refers to local variables, so it has to be removed before they go,
  // which is done straight after the read.
  platform::SetSleepForTesting([&](int ms) {
    pauses.push_back(ms);
    if (pauses.size() == 3) holder.Finish();  // the other process lets the bytes go
  });
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.SetRecordsAfterHeader(false);
  f.SetVirtualLocks(false);
  f.OpenStream();
  f.SetRecordSize(512);
  std::vector<uint8_t> page(512);
  const int read = f.LoadRecord(2, page.data());
  platform::SetSleepForTesting(nullptr);
  EXPECT_EQ(read, 512);
  EXPECT_EQ(page, std::vector<uint8_t>(bytes.begin() + 1024, bytes.begin() + 1536));
  if (locksBlockReads) {
    // Three failed tries, each followed by a pause of 1 ms, and then the read that succeeded.
    EXPECT_EQ(pauses, (std::vector<int>{1, 1, 1}));
  } else {
    EXPECT_TRUE(pauses.empty());
    // In this branch the hook never ran, so the helper is still waiting and must be ended here.
    // The skip comes last because it returns from the test, after the data has been checked.
    holder.Finish();
    GTEST_SKIP() << "platform-defined: byte-range locks do not block reads on this system, so "
                    "the read went through at once and the retry was not exercised";
  }
}

TEST(PagedFile, ExclusiveAttemptStaysSharedWhileAnotherWriterIsIn) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  WriteAll(path, Bytes(8, 0));
  TPagedFile f(path);
  f.SetMode(amSharedOpen);
  f.OpenStream();
  {
    // Without a range the helper only keeps the file open. That alone is enough to prevent
    // exclusive access.
    ChildProcess other(HelperPath("hold_file"), {std::to_string(amSharedOpen), path});
    ASSERT_EQ(other.ReadLine(), "ready");
    // A failed attempt does not throw and leaves the file open and shared. A caller that needs
    // exclusive access must therefore ask CheckExclusiveAccess afterwards.
    f.GainExclusive();
    EXPECT_TRUE(f.IsShared());
    EXPECT_TRUE(f.IsOpen());
    EXPECT_THROW(f.CheckExclusiveAccess(), EDbfError);
  }
  f.GainExclusive();
  EXPECT_FALSE(f.IsShared());
  EXPECT_NO_THROW(f.CheckExclusiveAccess());
  // Giving up exclusive access brings back the mode from before GainExclusive, not merely some
  // shared mode.
  f.ReleaseExclusive();
  EXPECT_TRUE(f.IsShared());
  EXPECT_EQ(f.Mode(), amSharedOpen);
}

// ---- The broken state ----

// While `disk_full` is set every write and length change of the streams fails, as a full
// disk makes them.
bool disk_full = false;

// Passes every call on to the real stream, except that writes and length changes throw while the
// flag is set. They throw before the inner stream is touched, so a failed write leaves the file as
// it was. Reads and locks keep working.
class FullDiskStream : public platform::Stream {
 public:
  explicit FullDiskStream(std::unique_ptr<platform::Stream> inner) : inner_(std::move(inner)) {}
  platform::ReadResult ReadAt(int64_t position, void* buffer, size_t count) override {
    return inner_->ReadAt(position, buffer, count);
  }
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override {
    if (disk_full) throw platform::EStreamError("Write error: No space left on device");
    return inner_->WriteAt(position, buffer, count);
  }
  int64_t Length() override { return inner_->Length(); }
  void SetLength(int64_t length) override {
    if (disk_full) throw platform::EStreamError("Write error: No space left on device");
    inner_->SetLength(length);
  }
  bool Writable() const override { return inner_->Writable(); }
  platform::LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return inner_->Lock(offset, length, exclusive, wait);
  }
  void Unlock(uint64_t offset, uint64_t length) override { inner_->Unlock(offset, length); }

 private:
  std::unique_ptr<platform::Stream> inner_;
};

// Wraps each stream as it is opened. A plain function has no state of its own, which is why the
// flag it depends on is a global that tests must clear again.
std::unique_ptr<platform::Stream> FullDisk(std::unique_ptr<platform::Stream> inner,
                                           const std::string&) {
  return std::make_unique<FullDiskStream>(std::move(inner));
}

// A file whose write failed and whose rollback failed too: header of 8 bytes, records of 4.
class BrokenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("f.dat");
    WriteAll(path_, Bytes(8 + 3 * 4, 0x20));
    // The filter is set before OpenStream, so that the stream gets wrapped.
    TPagedFile::SetStreamFilter(&FullDisk);
    file_ = std::make_unique<TPagedFile>(path_);
    file_->SetMode(amExclusiveOpen);
    file_->OpenStream();
    file_->SetHeaderSize(8);
    file_->SetRecordSize(4);
    file_->BeginUndo();
    const std::vector<uint8_t> record = Bytes(4, 'A');
    // The first save succeeds and gives the rollback a change to put back. The second fails, and
    // the rollback then needs to write as well; as that fails too, the file can no longer be
    // trusted and becomes broken.
    file_->SaveRecord(1, record.data());
    disk_full = true;
    EXPECT_THROW(file_->SaveRecord(2, record.data()), platform::EStreamError);
    EXPECT_THROW(file_->RollbackUndo(), platform::EStreamError);
    disk_full = false;  // the disk has room again: the file must still refuse
  }
  // The flag is cleared first so that closing cannot fail, then the file is destroyed, and the
  // filter is removed last. The filter belongs to the whole process, so leaving it would wrap the
  // files of later tests.
  void TearDown() override {
    disk_full = false;
    file_.reset();
    TPagedFile::SetStreamFilter(nullptr);
  }
  // The text quotes the failure of the rollback, which every later refusal has to repeat word for
  // word.
  std::string Refusal() const {
    return "File \"" + path_ +
           "\" cannot be used: undoing a failed write failed too (Write error: No space left on "
           "device). Close it and open it again.";
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<TPagedFile> file_;
};

// One operation to try on a broken file. `name` ends up in the test's name, so it may hold only
// letters, digits and underscores.
struct BrokenCase {
  const char* name;
  std::function<void(TPagedFile&)> operation;
};

// BrokenFileTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrokenFileRefusesTest : public BrokenFileTest,
                              public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileRefusesTest, EveryLaterOperationWithTheFirstFailure) {
  ASSERT_TRUE(file_->Broken());
  // The second attempt shows that a refusal does not clear the broken state or change its message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      GetParam().operation(*file_);
      FAIL() << "the broken file did not refuse";
    } catch (const EDbfError& e) {
      EXPECT_EQ(e.what(), Refusal());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BrokenFileRefusesTest,
    ::testing::Values(BrokenCase{"LoadRecord",
                                 [](TPagedFile& f) {
                                   uint8_t b[4];
                                   f.LoadRecord(1, b);
                                 }},
                      BrokenCase{"SaveRecord",
                                 [](TPagedFile& f) {
                                   const uint8_t b[4] = {'B', 'B', 'B', 'B'};
                                   f.SaveRecord(1, b);
                                 }},
                      BrokenCase{"ReadBlock",
                                 [](TPagedFile& f) {
                                   uint8_t b[4];
                                   f.ReadBlock(0, b, 4);
                                 }},
                      BrokenCase{"WriteBlock",
                                 [](TPagedFile& f) {
                                   const uint8_t b[1] = {'B'};
                                   f.WriteBlock(0, b, 1);
                                 }},
                      BrokenCase{"ReloadHeader", [](TPagedFile& f) { f.ReloadHeader(); }},
                      BrokenCase{"WriteHeader",
                                 [](TPagedFile& f) {
                                   // Marks the header as changed first, so that
                                   // WriteHeaderIfChanged has something to write and cannot pass
                                   // simply by finding no work.
                                   f.StoreHeader();
                                   f.WriteHeaderIfChanged();
                                 }},
                      BrokenCase{"ResizeToRecords", [](TPagedFile& f) { f.ResizeToRecords(1); }},
                      BrokenCase{"BeginUndo", [](TPagedFile& f) { f.BeginUndo(); }},
                      BrokenCase{"SyncFile", [](TPagedFile& f) { f.SyncFile(); }},
                      BrokenCase{"AcquirePageLock",
                                 [](TPagedFile& f) { f.AcquirePageLock(1, false); }}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A changed header is waiting when the file is closed, and normally the close would write it. For
// a broken file the close must drop it without throwing, and only opening again clears the state.
// The sizes need not be set again for record 1 to load.
TEST_F(BrokenFileTest, ClosingWritesNothingAndTheNextOpenIsSound) {
  const std::vector<uint8_t> before = ReadAll(path_);
  file_->Header()[0] = 'X';
  file_->StoreHeader();
  file_->CloseStream();
  EXPECT_EQ(ReadAll(path_), before);
  file_->OpenStream();
  EXPECT_FALSE(file_->Broken());
  uint8_t b[4];
  EXPECT_EQ(file_->LoadRecord(1, b), 4);
}

TEST(PagedFile, AFailedCloseInTheDestructorIsNotedForTheProcess) {
  TempDir dir;
  const std::string path = dir.File("f.dat");
  WriteAll(path, Bytes(8, 0x20));
  TPagedFile::SetStreamFilter(&FullDisk);
  // The count belongs to the whole process and may already hold failures from elsewhere, so only
  // its increase by one is checked.
  const int before = LostFailures().count;
  {
    TPagedFile f(path);
    f.SetMode(amExclusiveOpen);
    f.OpenStream();
    f.SetHeaderSize(8);
    f.Header()[0] = 'X';
    f.StoreHeader();
    // The disk fills up only now, with a header change waiting, so the destructor's close is the
    // first write to fail. A destructor cannot pass the exception on, and the noted failure is the
    // only trace of the lost header.
    disk_full = true;
  }  // the header write of the close fails
  disk_full = false;
  TPagedFile::SetStreamFilter(nullptr);
  EXPECT_EQ(LostFailures().count, before + 1);
  EXPECT_EQ(LostFailures().last, "closing a file: Write error: No space left on device");
}

}  // namespace
}  // namespace dbf
