// The index cursor: walking in key order, bookmarks, searching keys and ranges.
#include "dbf/index/index_cursor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestTable;

// Drives a TIndexCursor over one tag of a small in-memory table and compares the record numbers it
// yields with the expected key order. Each test gets a new index file holding the tag NOM; Add
// puts a record in the table and then its key in the tag, and Forward, Backward and Seek read the
// tag back through the same cursor. Record numbers count from 1 in the order of the Add calls, so
// the expected lists can be read off the names. The table must outlive the index, and the index
// the cursor, since each holds a plain pointer to the one before.
class IndexCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    path_ = fs::temp_directory_path() /
            ("talvoren_cursor_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mdx");
    fs::remove(path_);
    index_ = std::make_unique<TIndexFile>(&table_, path_.string());
    index_->SetMode(amExclusiveCreate);
    index_->OpenIndex();
    // The tests walk this tag without selecting it, so they rely on CreateTag leaving it selected.
    index_->CreateTag("NOM", "NOM", IndexOptionBit(ixExpression));
    cursor_ = std::make_unique<TIndexCursor>(index_.get());
  }
  void TearDown() override {
    // The cursor goes before the index it points to, and the file is removed once both are gone.
    cursor_.reset();
    index_.reset();
    fs::remove(path_);
  }
  void Add(const std::string& name) {
    // The record must be in the table first: its number and its bytes are what the cursor makes
    // the entry from.
    const int32_t r = table_.Append({name});
    cursor_->RecordAppended(r, table_.Record(r));
  }
  std::vector<int32_t> Forward() {
    std::vector<int32_t> out;
    // Starting before the first entry lets the first StepNext land on it. A range set earlier
    // still applies, which the range tests use.
    cursor_->MoveBeforeFirst();
    while (cursor_->StepNext()) out.push_back(cursor_->CurrentRecordNumber());
    return out;
  }
  std::vector<int32_t> Backward() {
    std::vector<int32_t> out;
    cursor_->MoveAfterLast();
    while (cursor_->StepPrior()) out.push_back(cursor_->CurrentRecordNumber());
    return out;
  }
  bool Seek(const std::string& name, int mode) {
    uint8_t key[104];
    cursor_->ValueToKey(name, key);
    return cursor_->SeekKey(key, mode);
  }

  fs::path path_;
  TestTable table_{{{"NOM", 'C', 8}}};
  std::unique_ptr<TIndexFile> index_;
  std::unique_ptr<TIndexCursor> cursor_;
};

TEST_F(IndexCursorTest, NoSelectedTagMeansNoRecords) {
  Add("MARTIN");
  // Slot -1 selects nothing: the walk is empty although the tag has an entry, and selecting slot 0
  // brings it back.
  index_->SelectTag(-1);
  cursor_->MoveBeforeFirst();
  EXPECT_FALSE(cursor_->StepNext());
  EXPECT_EQ(cursor_->CurrentRecordNumber(), -1);
  EXPECT_EQ(cursor_->OrdinalCount(), 0);
  index_->SelectTag(0);
  EXPECT_EQ(Forward(), std::vector<int32_t>{1});
}

TEST_F(IndexCursorTest, EmptyTag) {
  cursor_->MoveBeforeFirst();
  EXPECT_FALSE(cursor_->StepNext());
  EXPECT_EQ(cursor_->CurrentRecordNumber(), -1);
  EXPECT_EQ(cursor_->OrdinalCount(), 0);
}

TEST_F(IndexCursorTest, WalksInNameOrderBothWays) {
  for (const char* n : {"MARTIN", "DUPONT", "BERNARD", "DUPONT", "ZOLA", "DUPONT"}) Add(n);
  // Equal names follow their record numbers: BERNARD is 3, the DUPONTs 2, 4 and 6, MARTIN 1, ZOLA
  // 5.
  EXPECT_EQ(Forward(), (std::vector<int32_t>{3, 2, 4, 6, 1, 5}));
  EXPECT_EQ(Backward(), (std::vector<int32_t>{5, 1, 6, 4, 2, 3}));
}

TEST_F(IndexCursorTest, BookmarksAndOrdinals) {
  // 7 and 300 share no factor, so each name from N1000 to N1299 comes once, out of order: N1000,
  // N1007, N1014 and so on.
  for (int i = 0; i < 300; ++i) Add("N" + std::to_string(1000 + (i * 7) % 300));
  cursor_->MoveToBookmark(0);
  EXPECT_EQ(cursor_->CurrentOrdinal(), 0);
  EXPECT_TRUE(cursor_->StepNext());
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 1);  // N1000
  // The bookmarks 0 and 2147483647 stand before the first entry and after the last, so one step
  // inward reaches an end record.
  cursor_->MoveToBookmark(2147483647);
  EXPECT_EQ(cursor_->CurrentOrdinal(), 2147483647);
  EXPECT_TRUE(cursor_->StepPrior());
  int32_t last = cursor_->CurrentRecordNumber();
  EXPECT_EQ(table_.FieldText(last, "NOM"), "N1299   ");
  // Ordinals grow in key order.
  int32_t previous = 0;
  cursor_->MoveBeforeFirst();
  while (cursor_->StepNext()) {
    const int32_t o = cursor_->CurrentOrdinal();
    EXPECT_GT(o, previous);
    previous = o;
  }
  cursor_->MoveToRecordNumber(150);
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 150);
  const int32_t o = cursor_->CurrentOrdinal();
  cursor_->MoveToOrdinal(o);
  EXPECT_EQ(cursor_->CurrentOrdinal(), o);
}

TEST_F(IndexCursorTest, SeekModes) {
  for (const char* n : {"MARTIN", "DUPONT", "BERNARD", "DUPONT", "ZOLA", "DUPONT"}) Add(n);
  // An equal search lands on the first of the duplicates, record 2, not on 4 or 6.
  EXPECT_TRUE(Seek("DUPONT", smEqual));
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 2);
  // A part of a name is no equal match, though smGreaterEqual takes it to the first key after it.
  EXPECT_FALSE(Seek("DUP", smEqual));
  EXPECT_TRUE(Seek("DUP", smGreaterEqual));
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 2);
  EXPECT_TRUE(Seek("DUPONT", smGreater));
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 1);  // MARTIN, after the three
  EXPECT_FALSE(Seek("ZZZ", smGreaterEqual));
  EXPECT_FALSE(Seek("ZOLA", smGreater));
}

TEST_F(IndexCursorTest, RangeOfOneName) {
  for (const char* n : {"MARTIN", "DUPONT", "BERNARD", "DUPONT", "ZOLA", "DUPONT"}) Add(n);
  uint8_t key[104];
  cursor_->ValueToKey("DUPONT", key);
  // Both bounds belong to the range, so one key given twice selects all its duplicates.
  cursor_->SetRangeFromKeys(key, key);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(Backward(), (std::vector<int32_t>{6, 4, 2}));
  cursor_->ClearRange();
  EXPECT_EQ(Forward().size(), 6u);
}

TEST_F(IndexCursorTest, RangeFollowsItsEntriesAcrossSplits) {
  for (const char* n : {"MARTIN", "DUPONT", "BERNARD", "DUPONT", "ZOLA", "DUPONT"}) Add(n);
  uint8_t key[104];
  cursor_->ValueToKey("DUPONT", key);
  cursor_->SetRangeFromKeys(key, key);
  // The A names sort before DUPONT and the Z names after it, so the tree grows on both sides of
  // the range while it is set.
  for (int i = 0; i < 600; ++i) Add((i % 2 ? "A" : "Z") + std::to_string(1000 + i));
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(Backward(), (std::vector<int32_t>{6, 4, 2}));
  cursor_->ClearRange();
  EXPECT_EQ(Forward().size(), 606u);
}

TEST_F(IndexCursorTest, EditsMoveKeysAndUnchangedKeysStay) {
  for (const char* n : {"MARTIN", "DUPONT", "BERNARD"}) Add(n);
  // The old bytes are copied before Set changes the record, because RecordChanged takes the record
  // both as it was and as it is. Nine bytes are the 8 of NOM and one more.
  const std::vector<uint8_t> before(table_.Record(1), table_.Record(1) + 9);
  table_.Set(1, {"ABEL"});
  cursor_->RecordChanged(1, before.data(), table_.Record(1));
  EXPECT_EQ(Forward(), (std::vector<int32_t>{1, 3, 2}));
  // The same bytes as old and new mean an unchanged key, which must neither move nor be entered
  // twice.
  cursor_->RecordChanged(1, table_.Record(1), table_.Record(1));
  EXPECT_EQ(Forward(), (std::vector<int32_t>{1, 3, 2}));
}

}  // namespace
}  // namespace dbf
