// Two processes appending to one table with the tag NOM maintained, and a third walking it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/child_process.h"
#include "common/table_bytes.h"
#include "common/temp_dir.h"
#include "dbf/index/index_check.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using namespace testing_support;

// Builds an empty table with one index tag, then lets three helper processes loose on it together
// through a ready/go handshake. Each line the appenders print is checked as it comes, and the
// walker has to report ok. After that the table is reopened read-only, and its record count and
// index are compared with the 300 appends.
TEST(IndexSharing, TwoAppendersLeaveASoundTreeWhileAWalkerSeesOrder) {
  TempDir dir;
  const std::string path = dir.File("shared.dbf");
  TableBytes t = SmallExamTable();
  t.records.clear();
  WriteAll(path, t.Build());
  {
    // The inner scope matters: this exclusive opener is destroyed at its end, before a helper
    // opens the same file.
    TDbfFile table(path);
    table.SetMode(amExclusiveOpen);
    table.OpenTable();
    ASSERT_NE(table.Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression)),
              nullptr);
    table.StoreHeader();
  }
  constexpr int kEach = 150;
  ChildProcess a(HelperPath("table_appender"), {path, std::to_string(kEach), "B"});
  ChildProcess b(HelperPath("table_appender"), {path, std::to_string(kEach), "A"});
  ChildProcess w(HelperPath("index_walker"), {path, "NOM", "40"});
  ASSERT_EQ(a.ReadLine(), "ready");
  ASSERT_EQ(b.ReadLine(), "ready");
  ASSERT_EQ(w.ReadLine(), "ready");
  // No go is sent until all three are ready, so that their work overlaps instead of following the
  // order of start-up.
  a.WriteLine("go");
  b.WriteLine("go");
  w.WriteLine("go");
  for (ChildProcess* p : {&a, &b}) {
    for (int i = 0; i < kEach; ++i) {
      const std::string line = p->ReadLine();
      ASSERT_EQ(line.find("error"), std::string::npos) << line;
    }
    EXPECT_EQ(p->ReadLine(), "done");
  }
  EXPECT_EQ(w.ReadLine(), "ok");
  EXPECT_EQ(w.ReadLine(), "done");

  TDbfFile table(path);
  table.SetMode(amReadOnly);
  table.OpenTable();
  ASSERT_EQ(table.CountRecords(), 2 * kEach);
  TIndexFile* index = table.Indexes().Production();
  ASSERT_NE(index, nullptr);
  index->SelectTagByName("NOM");
  const TIndexCheckResult check = CheckSelectedTag(*index);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  // Both sizes are needed: 300 distinct record numbers show that no append lost its key, and 300
  // entries show that none was entered twice.
  std::set<int32_t> records;
  for (const auto& e : check.entries) records.insert(e.recNo);
  EXPECT_EQ(records.size(), static_cast<size_t>(2 * kEach));
  EXPECT_EQ(check.entries.size(), static_cast<size_t>(2 * kEach));
  int status = -1;
  const std::string checked = RunDbftool({"check", path}, &status);
  EXPECT_EQ(status, 0) << checked;
}

}  // namespace
}  // namespace dbf
