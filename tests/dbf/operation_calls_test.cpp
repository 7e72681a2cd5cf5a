// The stream calls that the main operations cost in the shared mode, counted (StreamCalls):
// an append, a filtered walk, a walk in key order and a locate.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"
#include "dbf/index/index_file.h"
#include "dbf/index/index_page.h"
#include "dbf/pager/stream_calls.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "support/exam_table.h"

namespace dbf {
namespace {

using testing::CreateExamTable;
using testing::CreateTable;
using testing::ReadFileBytes;
using testing::TempDir;

constexpr int kRows = 400;

std::vector<std::pair<std::string, std::string>> Rows(int n) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < n; ++i) {
    // 20 names of 20 rows each: runs of equal keys across leaves.
    rows.emplace_back(std::string("NAME").append(std::to_string(i % 20)),
                      std::string("P").append(std::to_string(i)));
  }
  return rows;
}

TEST(OperationCalls, SharedAppendWritesTheHeaderSpanTheRecordAndOneEndOfFileByte) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  CreateTable(path, {"NAME:C:10", "AGE:N:3:0"});
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), ' ');
  constexpr int kAppends = 5;
  for (int i = 0; i < kAppends; ++i) {
    const TStreamCalls before = StreamCalls();
    EXPECT_EQ(table.AppendRecord(record.data()), i + 1);
    const TStreamCalls d = StreamCalls() - before;
    // The header's date and count (7 bytes), the record, the end-of-file byte.
    EXPECT_EQ(d.writes, 3) << "append " << i;
    EXPECT_EQ(d.bytes_written, 7 + table.RecordSize() + 1) << "append " << i;
    // The header under its lock, and what the undo of a failed write keeps: the bytes the
    // header span and the record replace (the record's place holds the end-of-file byte).
    EXPECT_LE(d.reads, 3) << "append " << i;
    // To pick the number, with its lock held, under the header lock, and the undo's length.
    EXPECT_LE(d.length_queries, 4) << "append " << i;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const size_t header = static_cast<size_t>(table.HeaderSize());
  ASSERT_EQ(bytes.size(), header + kAppends * static_cast<size_t>(table.RecordSize()) + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(bytes[4], kAppends);  // the count, low byte
  EXPECT_EQ(bytes[header - 1], 0x0D);
}

TEST(OperationCalls, OpeningATableReadsItsHeaderNotEachDescriptor) {
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  std::vector<std::string> fields;
  for (int i = 0; i < 20; ++i)
    fields.push_back(std::string("F").append(std::to_string(i)) + ":C:5");
  CreateTable(path, fields);
  const TStreamCalls before = StreamCalls();
  TDbfFile table(path);
  table.SetMode(amSharedOpen);
  table.OpenTable();
  const TStreamCalls d = StreamCalls() - before;
  ASSERT_EQ(table.FieldDefs().Count(), 20);
  EXPECT_EQ(table.FieldDefs().Item(19).FieldName(), "F19");
  EXPECT_LE(d.reads, 4);  // the fixed part, the whole header, the terminator's neighbourhood
}

TEST(OperationCalls, FilteredWalkReadsEachRecordOnceWhateverTheMatches) {
  struct Case {
    const char* name;
    const char* filter;
  };
  const Case cases[] = {
      {"none", "NOM = 'NOBODY'"},
      {"one", "PRENOM = 'P200'"},
      {"many", "NOM = 'NAME3'"},
  };
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  CreateExamTable(path, Rows(kRows));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDbfDataset ds;
    ds.SetTableName(path);
    ds.Open();
    ds.SetFilter(c.filter);
    // The window refill of the filter reads each row at most once (it stops at a match).
    const TStreamCalls before = StreamCalls();
    ds.SetFiltered(true);
    const TStreamCalls refill = StreamCalls() - before;
    EXPECT_LE(refill.reads, kRows);
    // The walk reads each row exactly once, with one length query per fetch.
    const TStreamCalls walk_start = StreamCalls();
    int seen = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
    const TStreamCalls d = StreamCalls() - walk_start;
    EXPECT_EQ(d.reads, kRows);
    EXPECT_LE(d.length_queries, kRows + 2);
    ds.Close();
  }
}

class SharedIndexWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("t.dbf");
    CreateExamTable(path_, Rows(kRows));
    TDbfDataset ds;
    ds.SetTableName(path_);
    ds.Exclusive = true;
    ds.AddIndexDef("NOM", "NOM", ixExpression);
    ds.Open();
    ds.Close();
  }
  void OpenShared(TDbfDataset& ds) {
    ds.SetTableName(path_);
    ds.AddIndexDef("NOM", "NOM", ixExpression);
    ds.SetIndexName("NOM");
    ds.Open();
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(SharedIndexWalk, AStepReadsTheLeafAndTheRecordNotAPathFromTheRoot) {
  TDbfDataset ds;
  OpenShared(ds);
  ds.First();
  const TStreamCalls before = StreamCalls();
  int seen = 1;
  for (ds.Next(); !ds.Eof(); ds.Next()) ++seen;
  const TStreamCalls d = StreamCalls() - before;
  EXPECT_EQ(seen, kRows);
  // Per step: the leaf again (to see whether it changed) and the record; a new leaf costs the
  // levels above it once. A search from the root at every step costs twice as much.
  EXPECT_LE(d.reads, 2 * kRows + kRows / 4);
  EXPECT_LE(d.length_queries, 2 * kRows + 4);
  ds.Close();
}

TEST_F(SharedIndexWalk, AStepSeesARecordAppendedByAnotherOpener) {
  TDbfDataset ds;
  OpenShared(ds);
  ds.First();  // NAME0, record 1
  ds.Next();   // NAME0, record 21
  {
    TDbfDataset other;
    OpenShared(other);
    other.Insert();
    other.FieldByName("NOM")->SetText("NAME0");
    other.FieldByName("PRENOM")->SetText("LATE");
    other.Post();
    other.Close();
  }
  // The new key lies after the run of NAME0 (records in insertion order): the walk meets it.
  int late = 0;
  int seen = 2;
  for (ds.Next(); !ds.Eof(); ds.Next()) {
    ++seen;
    if (ds.FieldByName("PRENOM")->DisplayText() == "LATE") ++late;
  }
  EXPECT_EQ(late, 1);
  EXPECT_EQ(seen, kRows + 1);
  ds.Close();
}

TEST_F(SharedIndexWalk, ALocateReadsTheFoundRecordOnce) {
  struct Case {
    const char* name;
    bool indexed;
    const char* value;
    TLocateOptions options;
    int64_t record_reads;  // the table's reads: the found row, and those before it in a scan
  };
  // Record 1 is NAME0, record 3 NAME2: a scan reads three rows to reach it.
  const Case cases[] = {
      {"indexed exact", true, "NAME2", 0, 1},
      {"indexed partial", true, "name2", loCaseInsensitive | loPartialKey, 1},
      {"scan", false, "NAME2", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDbfDataset ds;
    ds.SetTableName(path_);
    ds.AddIndexDef("NOM", "NOM", ixExpression);
    if (c.indexed) ds.SetIndexName("NOM");
    ds.Open();
    TDbfDataset::TLocateCost cost;
    const TStreamCalls before = StreamCalls();
    ASSERT_TRUE(ds.Locate("NOM", {TVariant(std::string(c.value))}, c.options));
    const TStreamCalls d = StreamCalls() - before;
    cost = ds.LastLocateCost();
    EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME2");
    // The index: one page per level, one descent (the tag header is not read again while
    // the index file keeps its length: see ASearchReadsTheTagHeaderOnlyWhenTheFileChanged).
    const int64_t index_reads = c.indexed ? cost.levels : 0;
    if (c.indexed) {
      EXPECT_EQ(cost.descents, 1);
      EXPECT_EQ(cost.entries, 1);
    }
    EXPECT_EQ(d.reads, index_reads + c.record_reads);
    ds.Close();
  }
}

TEST(SharedIndexSearch, ASearchReadsTheTagHeaderOnlyWhenTheFileChanged) {
  // A tag of one leaf: its root is the leaf, until another opener's rows split it.
  TempDir dir;
  const std::string path = dir.File("t.dbf");
  CreateExamTable(path, Rows(20));
  auto open = [&path](TDbfDataset& ds) {
    ds.SetTableName(path);
    ds.AddIndexDef("NOM", "NOM", ixExpression);
    ds.SetIndexName("NOM");
    ds.Open();
  };
  TDbfDataset ds;
  open(ds);
  TIndexFile* index = ds.DbfFile()->Indexes().Production();
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->Root()->Lower(), nullptr);
  auto locate = [&ds](const std::string& name) { return ds.Locate("NOM", {TVariant(name)}, 0); };
  ASSERT_TRUE(locate("NAME3"));
  const int64_t reads = index->TagHeaderReads();
  const int32_t root = index->RootBlock();
  ASSERT_TRUE(locate("NAME5"));
  EXPECT_EQ(index->TagHeaderReads(), reads);
  {
    TDbfDataset other;
    open(other);
    other.SyncOnPost = false;
    for (int i = 0; i < 60; ++i) {
      other.Insert();
      other.FieldByName("NOM")->SetText("NEW" + std::to_string(1000 + i));
      other.FieldByName("PRENOM")->SetText("Q" + std::to_string(i));
      other.Post();
    }
    other.Close();
  }
  ASSERT_TRUE(locate("NEW1059"));
  EXPECT_EQ(ds.FieldByName("PRENOM")->DisplayText(), "Q59");
  EXPECT_NE(index->RootBlock(), root);
  EXPECT_EQ(index->TagHeaderReads(), reads + 1);
  ASSERT_TRUE(locate("NEW1000"));
  EXPECT_EQ(index->TagHeaderReads(), reads + 1);
  ds.Close();
}

TEST_F(SharedIndexWalk, AReadOnlyOpenerReadsTheTagHeaderAtEverySearch) {
  // A read-only opener keeps no exclusive opener out: the file may be rebuilt to the same
  // length under it.
  TDbfDataset ds;
  ds.ReadOnly = true;
  OpenShared(ds);
  TIndexFile* index = ds.DbfFile()->Indexes().Production();
  ASSERT_NE(index, nullptr);
  const int64_t reads = index->TagHeaderReads();
  ASSERT_TRUE(ds.Locate("NOM", {TVariant(std::string("NAME3"))}, 0));
  ASSERT_TRUE(ds.Locate("NOM", {TVariant(std::string("NAME4"))}, 0));
  EXPECT_EQ(index->TagHeaderReads(), reads + 2);
  ds.Close();
}

TEST_F(SharedIndexWalk, OpeningDescendsTheTagTwiceAndReadsOnlyTheFirstRow) {
  TDbfDataset ds;
  const TStreamCalls before = StreamCalls();
  OpenShared(ds);
  const TStreamCalls d = StreamCalls() - before;
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME0");
  TIndexFile* index = ds.DbfFile()->Indexes().Production();
  ASSERT_NE(index, nullptr);
  int levels = 0;
  for (TIndexPage* level = index->Root(); level != nullptr; level = level->Lower()) ++levels;
  ASSERT_GE(levels, 2);
  // The table's header (its fixed part, then the whole), the memo file's, the index file's
  // (at the open, then under the readers' lock), the tag header; the tree from the root to
  // the first leaf when the tags are read and again for the first row; that row.
  EXPECT_LE(d.reads, 2 + 1 + 2 + 1 + 2 * levels + 1);
  ds.Close();
}

TEST_F(SharedIndexWalk, FirstAndLastSeeTheEndsAnotherOpenerMade) {
  TDbfDataset ds;
  OpenShared(ds);
  ds.Last();
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME9");
  {
    TDbfDataset other;
    OpenShared(other);
    other.SyncOnPost = false;
    for (const char* name : {"AAA", "ZZZ"}) {
      other.Insert();
      other.FieldByName("NOM")->SetText(name);
      other.Post();
    }
    other.Close();
  }
  ds.First();
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "AAA");
  ds.Last();
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "ZZZ");
  ds.Close();
}

TEST_F(SharedIndexWalk, APostComesBackToItsRowByTheKeyItHolds) {
  TDbfDataset ds;
  OpenShared(ds);
  ds.SyncOnPost = false;
  ASSERT_TRUE(ds.Locate("NOM", {TVariant(std::string("NAME7"))}, 0));
  const std::string prenom = ds.FieldByName("PRENOM")->DisplayText();
  // An insert: the cursor stays on the row it was on.
  TStreamCalls before = StreamCalls();
  ds.Insert();
  ds.FieldByName("NOM")->SetText("NAME3");
  ds.Post();
  const TStreamCalls insert = StreamCalls() - before;
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME7");
  EXPECT_EQ(ds.FieldByName("PRENOM")->DisplayText(), prenom);
  // An edit that moves the row's key: the cursor follows the row.
  before = StreamCalls();
  ds.Edit();
  ds.FieldByName("NOM")->SetText("NAME15");
  ds.Post();
  const TStreamCalls edit = StreamCalls() - before;
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME15");
  EXPECT_EQ(ds.FieldByName("PRENOM")->DisplayText(), prenom);
  // Neither post reads the row it comes back to for its key (the insert finds it by the key
  // the cursor held, the edit by the image it wrote): one read fewer each than that.
  EXPECT_LE(insert.reads, 12);
  EXPECT_LE(edit.reads, 16);
  ds.Close();
}

TEST_F(SharedIndexWalk, APostFindsItsRowWhoseKeyAnotherOpenerChanged) {
  TDbfDataset ds;
  OpenShared(ds);
  ds.SyncOnPost = false;
  ASSERT_TRUE(ds.Locate("NOM", {TVariant(std::string("NAME7"))}, 0));
  const std::string prenom = ds.FieldByName("PRENOM")->DisplayText();
  {
    TDbfDataset other;
    OpenShared(other);
    ASSERT_TRUE(other.Locate("PRENOM", {TVariant(prenom)}, 0));
    other.Edit();
    other.FieldByName("NOM")->SetText("NAME19");
    other.Post();
    other.Close();
  }
  ds.Insert();
  ds.FieldByName("NOM")->SetText("NAME3");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("PRENOM")->DisplayText(), prenom);
  EXPECT_EQ(ds.FieldByName("NOM")->DisplayText(), "NAME19");
  ds.Close();
}

}  // namespace
}  // namespace dbf
