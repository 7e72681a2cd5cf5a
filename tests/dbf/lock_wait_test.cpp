// Which lock requests wait: the table header and the memo header lock ask again every 10 ms
// while another process holds them; a record lock never waits.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/table/dbf_file.h"
#include "platform/sleep.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::HelperPath;
using testing_support::ReadAll;
using testing_support::TableBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

// Records the pauses; after the third one, ends the process that holds the lock.
class PauseRecorder {
 public:
  explicit PauseRecorder(ChildProcess& holder) : holder_(holder) {
    platform::SetSleepForTesting([this](int ms) {
      pauses_.push_back(ms);
      if (pauses_.size() == 3) holder_.Finish();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~PauseRecorder() { platform::SetSleepForTesting(nullptr); }
  const std::vector<int>& pauses() const { return pauses_; }

 private:
  ChildProcess& holder_;
  std::vector<int> pauses_;
};

std::string MakeTable(const TempDir& dir) {
  TableBytes t;
  t.languageDriver = 0x0E;
  t.fields = {{"NOM", 'C', 10}};
  t.records = {" DUPONT    ", " MARTIN    "};
  const std::string path = dir.File("t.dbf");
  WriteAll(path, t.Build());
  return path;
}

TEST(LockWait, AppendWaitsForTheHeaderLockInStepsOf10Ms) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  ChildProcess holder(HelperPath("hold_file"),
                      {std::to_string(amSharedOpen), path, std::to_string(kVirtualLockBase), "1"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), ' ');
  PauseRecorder recorder(holder);
  EXPECT_EQ(table.AppendRecord(record.data()), 3);
  ASSERT_GE(recorder.pauses().size(), 3u);
  for (int ms : recorder.pauses()) EXPECT_EQ(ms, 10);
  EXPECT_EQ(table.HeaderRecordCount(), 3u);
}

// The count repaired at open is taken under the header lock, afresh: an appender holding the
// lock that undoes its record meanwhile leaves a count that names no missing record.
TEST(LockWait, CountRepairAtOpenCountsAgainUnderTheHeaderLock) {
  TempDir dir;
  const std::string path = MakeTable(dir);  // two records, count 2
  ChildProcess holder(HelperPath("hold_file"),
                      {std::to_string(amSharedOpen), path, std::to_string(kVirtualLockBase), "1"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  std::vector<uint8_t> bytes = ReadAll(path);
  const size_t header = DecodeFixed16(bytes.data() + 8);
  const size_t record = DecodeFixed16(bytes.data() + 10);
  bytes.resize(header + 2 * record);
  std::vector<uint8_t> two = bytes;
  const std::string third = " ZOLA      ";
  bytes.insert(bytes.end(), third.begin(), third.end());
  WriteAll(path, bytes);  // the appender's third record is there, the count not yet raised
  bool released = false;
  platform::SetSleepForTesting([&](int) {
    if (!released) {
      WriteAll(path, two);  // the appender undoes its record and lets the header go
      holder.Finish();
      released = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  {
    TDbfFile table(path);
    table.SetMode(amSharedOpen);
    table.OpenTable();
    EXPECT_EQ(table.HeaderRecordCount(), 2u);
    table.CloseTable();
  }
  platform::SetSleepForTesting(nullptr);
  EXPECT_EQ(DecodeFixed32(ReadAll(path).data() + 4), 2u);
}

TEST(LockWait, RecordLockNeverWaits) {
  TempDir dir;
  const std::string path = MakeTable(dir);
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(amSharedOpen), path,
                                                std::to_string(kVirtualLockBase - 3), "1"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), ' ');
  PauseRecorder recorder(holder);
  EXPECT_THROW(table.LockRecordForEdit(3, record.data()), EDbfError);
  // An append skips the number another process holds (the one after the last record)
  // without waiting for it, and takes the next.
  EXPECT_EQ(table.AppendRecord(record.data()), 4);
  EXPECT_TRUE(recorder.pauses().empty());
}

TEST(LockWait, MemoAtTheEndWaitsForTheMemoHeaderBlock) {
  TempDir dir;
  const std::string path = dir.File("t.dbt");
  {
    TDbaseMemoFile memo(path, tfDBase4, 512);
    memo.SetMode(amExclusiveCreate);
    memo.OpenMemoFile();
  }
  ChildProcess holder(HelperPath("hold_file"), {std::to_string(amSharedOpen), path, "0", "512"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TDbaseMemoFile memo(path, tfDBase4, 0);
  memo.SetMode(amSharedOpen);
  memo.OpenMemoFile();
  PauseRecorder recorder(holder);
  int32_t block = 0;
  memo.SaveMemo(block, 0, "apres attente");
  EXPECT_EQ(block, 1);
  ASSERT_GE(recorder.pauses().size(), 3u);
  for (int ms : recorder.pauses()) EXPECT_EQ(ms, 10);
}

}  // namespace
}  // namespace dbf
