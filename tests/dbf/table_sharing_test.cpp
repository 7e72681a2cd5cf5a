// A table, its memo file and record locks shared between processes, and between two opens
// in one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/base/errors.h"
#include "dbf/index/index_def.h"
#include "dbf/index/index_file.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/system_services.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::ReadAll;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

// NOM C 10 and REMARQUES M 10, ten records NOM1..NOM10 without memos; an empty memo file;
// with `withIndex`, a production index with the tag NOM.
std::string MakeTable(const TempDir& dir, bool withLockField = false, bool withIndex = false) {
  TableBytes t;
  t.version = 0x8B;
  t.languageDriver = 0x0E;
  t.fields = {{"NOM", 'C', 10}, {"REMARQUES", 'M', 10}};
  // The lock field is 18 bytes wide: 2 for a change counter, 6 for time and date and 10 for a
  // computer name, as the LockFieldTable test reads them back.
  if (withLockField) t.fields.push_back({"_DBASELOCK", 'C', 18});
  for (int i = 1; i <= 10; ++i) {
    std::string name = "NOM" + std::to_string(i);
    name.resize(10, ' ');
    // The leading blank is the deletion flag of a live record, and ten blanks in REMARQUES mean no
    // memo. A record is thus 1 + 10 + 10 = 21 bytes, or 39 with the lock field.
    std::string record = " " + name + std::string(10, ' ');
    if (withLockField) record += std::string(18, ' ');
    t.records.push_back(record);
  }
  const std::string path = dir.File("exam.dbf");
  WriteAll(path, t.Build());
  {
    // The block ends the memo object's life before the table is opened, so its exclusive create
    // mode does not stand in the way of the opens that follow.
    TDbaseMemoFile memo(dir.File("exam.dbt"), tfDBase4, 512);
    memo.SetMode(amExclusiveCreate);
    memo.OpenMemoFile();
  }
  if (withIndex) {
    TDbfFile table(path);
    table.SetMode(amExclusiveOpen);
    table.OpenTable();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_NE(table.Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression)),
              nullptr);
    table.StoreHeader();  // the production index flag reaches the file with a header write
  }
  return path;
}

// Takes bytes 1 to 10 of a record, the NOM field behind the deletion flag, and strips the padding,
// so "NOM5" compares without its six blanks. The record must hold at least 11 bytes; a blank field
// gives an empty string.
std::string FirstField(const std::vector<uint8_t>& record) {
  std::string text(record.begin() + 1, record.begin() + 11);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Expects the lock on record `n` to be refused with the exact message. `record` must be at least
// the table's record size, since a lock that succeeds loads the record into it; in that case the
// failure is reported and the lock is not released here.
void ExpectRecordLocked(TDbfFile& table, int32_t n, std::vector<uint8_t>& record) {
  const std::vector<uint8_t> before = record;
  try {
    table.LockRecordForEdit(n, record.data());
    ADD_FAILURE() << "record " << n << " was not locked";
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Record locked.");
  }
  // A refused lock must leave the caller's buffer as it was, with no part of the record loaded
  // into it.
  EXPECT_EQ(record, before);
}

TEST(TableSharing, RecordEditedByAnotherProcessIsLockedItsNeighbourIsNot) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  ChildProcess a(HelperPath("table_peer"), {path});
  ASSERT_EQ(a.ReadLine(), "ready");
  a.WriteLine("edit 5");
  // Waiting for this answer makes sure that the other process holds its lock before this one
  // tries; without it the two would race.
  ASSERT_EQ(a.ReadLine(), "ok NOM5");

  TDbfFile b(path);
  b.SetMode(amSharedOpen);
  b.OpenTable();
  // Filled with 'x' so that a refused lock that still wrote into the buffer would show in the
  // comparison.
  std::vector<uint8_t> record(static_cast<size_t>(b.RecordSize()), 'x');
  ExpectRecordLocked(b, 5, record);
  b.LockRecordForEdit(6, record.data());
  EXPECT_EQ(FirstField(record), "NOM6");
  b.UnlockRecord(6);

  a.WriteLine("cancel 5");
  // The answer comes after the cancel, so the retry below cannot run ahead of the release.
  ASSERT_EQ(a.ReadLine(), "ok");
  b.LockRecordForEdit(5, record.data());
  EXPECT_EQ(FirstField(record), "NOM5");
  b.UnlockRecord(5);
}

TEST(TableSharing, PostOfAnotherProcessIsSeenWhenTheRecordIsLocked) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  TDbfFile b(path);
  b.SetMode(amSharedOpen);
  b.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(b.RecordSize()));
  // Record 5 is read here before the other process changes it, so this open has already seen the
  // old text when it asks for the lock.
  ASSERT_EQ(b.LoadRecord(5, record.data()), b.RecordSize());
  EXPECT_EQ(FirstField(record), "NOM5");

  ChildProcess a(HelperPath("table_peer"), {path});
  ASSERT_EQ(a.ReadLine(), "ready");
  a.WriteLine("edit 5");
  ASSERT_EQ(a.ReadLine(), "ok NOM5");
  a.WriteLine("post 5 CHANGE");
  ASSERT_EQ(a.ReadLine(), "ok");

  b.LockRecordForEdit(5, record.data());
  EXPECT_EQ(FirstField(record), "CHANGE");
  // The image kept for comparison must come from the same fresh read as the buffer. With the old
  // NOM5 in it, the other process's change would look like an edit made here.
  EXPECT_EQ(FirstField(b.PreviousImage()), "CHANGE");
  b.UnlockRecord(5);
}

TEST(TableSharing, ExclusiveAttemptWhileAnotherProcessHasTheTableOpenLeavesAllThreeShared) {
  TempDir dir;
  // With the index there are three files to follow together: table, memo file and production
  // index.
  const std::string path = MakeTable(dir, false, true);
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  ASSERT_NE(table.MemoFile(), nullptr);
  TIndexFile* index = table.Indexes().Production();
  ASSERT_NE(index, nullptr);
  {
    ChildProcess other(HelperPath("table_peer"), {path});
    ASSERT_EQ(other.ReadLine(), "ready");
    // The failed attempt does not throw. The caller learns of it from the state, or from
    // CheckExclusiveAccess, which does throw.
    table.GainExclusive();
    EXPECT_TRUE(table.IsShared());
    EXPECT_TRUE(table.MemoFile()->IsShared());
    EXPECT_TRUE(table.IsOpen());
    EXPECT_TRUE(table.MemoFile()->IsOpen());
    EXPECT_TRUE(index->IsShared());
    EXPECT_TRUE(index->IsOpen());
    EXPECT_FALSE(table.ExclusiveAttemptInForce());
    try {
      table.CheckExclusiveAccess();
      ADD_FAILURE() << "the table is shared";
    } catch (const EDbfError& e) {
      EXPECT_STREQ(e.what(), "Exclusive access is required for this operation.");
    }
    // Both files still work as shared files.
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    EXPECT_EQ(table.LoadRecord(3, record.data()), table.RecordSize());
    EXPECT_EQ(FirstField(record), "NOM3");
    // Block 0 goes in to ask for a new memo, and SaveMemo puts the number it chose back into
    // `block`. Block 0 of the file is its header, so the first memo gets 1.
    int32_t block = 0;
    table.MemoFile()->SaveMemo(block, 0, "partage");
    EXPECT_EQ(block, 1);
    // The other process cannot take the files either, while this one has them.
    other.WriteLine("gain");
    EXPECT_EQ(other.ReadLine(), "table shared memo shared");
  }
  // Alone now: the attempt succeeds for the table and its memo file, and is undone again.
  table.GainExclusive();
  EXPECT_FALSE(table.IsShared());
  EXPECT_FALSE(table.MemoFile()->IsShared());
  EXPECT_FALSE(index->IsShared());
  table.CheckExclusiveAccess();
  {
    ChildProcess late(HelperPath("table_peer"), {path});
    // Compares the first five characters, enough to tell a refused open from "ready" without
    // fixing the rest of the message.
    EXPECT_EQ(late.ReadLine().substr(0, 5), "error");
  }
  table.ReleaseExclusive();
  EXPECT_TRUE(table.IsShared());
  EXPECT_TRUE(table.MemoFile()->IsShared());
  EXPECT_TRUE(index->IsShared());
  EXPECT_EQ(index->Mode(), amSharedOpen);
  EXPECT_EQ(table.Mode(), amSharedOpen);
  EXPECT_EQ(table.MemoFile()->Mode(), amSharedOpen);
  std::string back;
  // The memo saved while the table was shared must still be readable after the files went to
  // exclusive mode and back.
  table.MemoFile()->LoadMemo(1, back);
  EXPECT_EQ(back, "partage");
}

// While this process copies the files, another one's append (index key, header, record) waits,
// and goes on once the copy is done.
TEST(TableSharing, AppendOfAnotherProcessWaitsWhileWritersAreHeld) {
  TempDir dir;
  const std::string path = MakeTable(dir, false, true);
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  ChildProcess appender(HelperPath("table_appender"), {path, "1", "NEW"});
  ASSERT_EQ(appender.ReadLine(), "ready");
  std::string table_during, index_during;
  table.WhileWritersWait([&] {
    // Both files are read before "go" is sent, so any byte the append wrote during the hold would
    // differ from these copies.
    const std::vector<uint8_t> table_before = ReadAll(path),
                               index_before = ReadAll(dir.File("exam.mdx"));
    appender.WriteLine("go");
    usleep(300 * 1000);  // time for the append to run, were it not held
    // The result is kept as a word and checked after the callback, so a failure prints "changed"
    // and not two whole files.
    table_during = ReadAll(path) == table_before ? "unchanged" : "changed";
    index_during = ReadAll(dir.File("exam.mdx")) == index_before ? "unchanged" : "changed";
  });
  EXPECT_EQ(table_during, "unchanged");
  EXPECT_EQ(index_during, "unchanged");
  // Reading this line blocks until the appender has got through. Ten records were there, so the
  // new one is number 11.
  EXPECT_EQ(appender.ReadLine(), "11");
  EXPECT_EQ(appender.ReadLine(), "done");
  EXPECT_EQ(table.CountRecords(), 11);
}

// POSIX record locks belong to a process and do not conflict within it, so two opens in one
// process need a test of their own beside the ones with a child process.
TEST(TableSharing, LockInOneOpenIsSeenByASecondOpenInTheSameProcess) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  TDbfFile first(path);
  first.SetMode(amSharedOpen);
  first.OpenTable();
  TDbfFile second(path);
  second.SetMode(amSharedOpen);
  second.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(first.RecordSize()));
  first.LockRecordForEdit(3, record.data());
  ExpectRecordLocked(second, 3, record);
  first.UnlockRecord(3);
  // The same request succeeds once the first open lets go, which shows that its lock was the
  // reason for the refusal.
  second.LockRecordForEdit(3, record.data());
  second.UnlockRecord(3);
}

TEST(TableSharing, ExclusiveModeAsksTheSystemForNoLock) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  // A reader holds a shared lock on the region of record 2: any lock request on it from
  // here would be refused.
  ChildProcess reader(
      HelperPath("hold_file"),
      {std::to_string(amReadOnly), path, std::to_string(kVirtualLockBase - 2), "1", "shared"});
  ASSERT_EQ(reader.ReadLine(), "ready");
  {
    TDbfFile shared(path);
    shared.SetMode(amSharedOpen);
    shared.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(shared.RecordSize()));
    // Shows first that the reader's lock does block a shared open. Otherwise the success in
    // exclusive mode below would prove nothing.
    ExpectRecordLocked(shared, 2, record);
  }
  TDbfFile exclusive(path);
  exclusive.SetMode(amExclusiveOpen);
  exclusive.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(exclusive.RecordSize()));
  exclusive.LockRecordForEdit(2, record.data());
  EXPECT_EQ(FirstField(record), "NOM2");
  exclusive.WriteEditedRecord(2, record.data());
  EXPECT_TRUE(exclusive.AcquirePageLock(0, true));
  EXPECT_TRUE(exclusive.MemoFile()->AcquirePageLock(0, true));
}

// Replaces the computer name and the clock, which are process-wide, so that the bytes of the lock
// field are known in advance. TearDown must undo both, or later tests in the same process would
// run with them.
class LockFieldTable : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetComputerNameForTesting([] { return std::string("POSTE-ACCUEI"); });
    platform::SetLocalClockForTesting(
        [] { return platform::LocalDateTime{2024, 2, 29, 13, 45, 10, 0}; });
    // Must follow the two replacements, so that the globals are loaded again with them in place.
    TDbfGlobals::Instance().Reload();
  }
  void TearDown() override {
    platform::SetComputerNameForTesting(nullptr);
    platform::SetLocalClockForTesting(nullptr);
    TDbfGlobals::Instance().Reload();
  }
};

TEST_F(LockFieldTable, AppendAndEditFillTheLockField) {
  TempDir dir;
  const std::string path = MakeTable(dir, true);
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  ASSERT_TRUE(table.HasLockField());
  EXPECT_EQ(table.LockFieldNameLength(), 10);
  const size_t at = static_cast<size_t>(table.LockFieldOffset());
  // Hour, minute, second, then year, month and day, one byte each. The year is counted from 1900:
  // 2024 - 1900 = 124.
  const std::vector<uint8_t> filled = {13, 45, 10, 124, 2, 29};

  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), ' ');
  table.BlankRecord(record.data());
  const int32_t n = table.AppendRecord(record.data());
  EXPECT_EQ(n, 11);
  std::vector<uint8_t> onDisk(record.size());
  table.LoadRecord(n, onDisk.data());
  EXPECT_EQ(DecodeFixed16(onDisk.data() + at), 0x2021);  // two blanks, plus one
  EXPECT_EQ(std::vector<uint8_t>(onDisk.begin() + at + 2, onDisk.begin() + at + 8), filled);
  // The name has 12 characters and the field has room for 18 - 8 = 10, so "POSTE-ACCUEI" is cut to
  // "POSTE-ACCU".
  EXPECT_EQ(std::string(onDisk.begin() + at + 8, onDisk.begin() + at + 18), "POSTE-ACCU");

  // Locking for an edit fills it again and writes the record at once.
  table.LockRecordForEdit(n, record.data());
  table.LoadRecord(n, onDisk.data());
  // The counter goes up by one with each write of the field: 0x2021 from the append, 0x2022 from
  // this lock.
  EXPECT_EQ(DecodeFixed16(onDisk.data() + at), 0x2022);
  // The caller's buffer must carry the new lock field too, or posting it later would put the old
  // values back.
  EXPECT_EQ(onDisk, record);
  table.UnlockRecord(n);
}

TEST(TableMemo, CreatedTableWithAMemoFieldCreatesItsMemoFile) {
  TempDir dir;
  const std::string path = dir.File("new.dbf");
  TDbfFieldDefs defs;
  TDbfFieldDef& nom = defs.AddFieldDef();
  nom.SetFieldName("NOM");
  nom.SetSize(10);
  nom.SetNativeFieldType('C');
  TDbfFieldDef& remarques = defs.AddFieldDef();
  remarques.SetFieldName("REMARQUES");
  // No size is set for the memo field; it comes out 10 bytes wide, as the slice from 11 to 21
  // below shows.
  remarques.SetNativeFieldType('M');
  {
    TDbfFile table(path);
    table.SetMode(amExclusiveCreate);
    table.OpenTable();
    table.CreateTable(defs, 512);
    ASSERT_NE(table.MemoFile(), nullptr);
    int32_t block = 0;
    table.MemoFile()->SaveMemo(block, 0, "Suivi mensuel");
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    table.BlankRecord(record.data());
    table.WriteFieldValue(0, dkString, "DUPONT", record.data());
    int32_t five = 5;
    table.WriteFieldValue(1, dkInteger, &five, record.data());
    // A block number is stored as text, filled with zeros on the left to the field's width. The 5
    // serves this check alone and is replaced by the real block before the append.
    EXPECT_EQ(std::string(record.begin() + 11, record.begin() + 21), "0000000005");
    table.WriteFieldValue(1, dkInteger, &block, record.data());
    table.AppendRecord(record.data());
  }
  const std::vector<uint8_t> memo = ReadAll(dir.File("new.dbt"));
  // One 512-byte header block and one block for the memo, whose 13 characters fit in it.
  ASSERT_EQ(memo.size(), 1024u);
  // The header begins with the next free block: 0 is the header and 1 the memo, so 2. The block
  // size stands at byte 20.
  EXPECT_EQ(DecodeFixed32(memo.data()), 2u);
  EXPECT_EQ(DecodeFixed16(memo.data() + 20), 512);

  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  ASSERT_NE(table.MemoFile(), nullptr);
  EXPECT_EQ(table.MemoFile()->BlockSize(), 512);
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  table.LoadRecord(1, record.data());
  int32_t block = 0;
  ASSERT_TRUE(table.ReadFieldValue(1, dkInteger, record.data(), &block));
  std::string text;
  table.MemoFile()->LoadMemo(block, text);
  EXPECT_EQ(text, "Suivi mensuel");
  table.CloseTable();
  // Closing the table drops its memo file as well, so a pointer taken from MemoFile() must not be
  // used after CloseTable.
  EXPECT_EQ(table.MemoFile(), nullptr);
}

TEST(TableMemo, MissingMemoFileKeepsTheTableClosed) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  std::remove(dir.File("exam.dbt").c_str());
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  try {
    table.OpenTable();
    ADD_FAILURE() << "opened without its memo file";
  } catch (const EFileNotFound& e) {
    EXPECT_EQ(std::string(e.what()), "Open: file not found: \"" + dir.File("exam.dbt") + "\".");
  }
  // The table file itself exists and could be opened, but the failure on the memo file must not
  // leave the table half open.
  EXPECT_FALSE(table.Opened());
}

}  // namespace
}  // namespace dbf
