// Page splitting, separators and deletions on pages of 28 keys (30-byte character keys).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/base/coding.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_cursor.h"
#include "dbf/index/index_file.h"
#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestTable;

// Adds and removes keys through the index, then looks at the result in two ways: as raw 1024-byte
// blocks decoded by hand, and through CheckSelectedTag, which returns the problems and the entries
// it finds. Keys are numbers padded to five digits, so that their text order is their numeric
// order. Records count from 1, so key n added in a plain loop sits on record n + 1. The range
// tests add a cursor whose limits are set before the tree changes under it.
std::string Name(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "K%05d", i);
  return text;
}

class IndexSplitTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');  // a parameterised test's name
    path_ = fs::temp_directory_path() /
            ("talvoren_split_" + std::to_string(getpid()) + "_" + test + ".mdx");
    fs::remove(path_);
    index_ = std::make_unique<TIndexFile>(&table_, path_.string());
    index_->SetMode(amExclusiveCreate);
    index_->OpenIndex();
    index_->CreateTag("NOM", "NOM", IndexOptionBit(ixExpression));
    // An entry takes 36 bytes, a 4-byte number and the 30-byte key rounded up, after an 8-byte
    // page header: 8 + 28 * 36 = 1016, and the 8 bytes left still take the number that follows the
    // last entry. The page counts expected below rest on this 28.
    ASSERT_EQ(index_->KeysPerPage(), 28);
  }
  void TearDown() override {
    index_.reset();
    fs::remove(path_);
  }
  int32_t Add(const std::string& name) {
    const int32_t r = table_.Append({name});
    index_->InsertRecordKeys(r, table_.Record(r));
    return r;
  }
  // Only the key goes: the row stays in table_, and its values tell the index which key to delete.
  void Remove(int32_t r) { index_->DeleteRecordKeys(r, table_.Record(r)); }

 protected:
  // Pages read straight from the file, after the changes are written.
  std::vector<uint8_t> Page(int32_t block) {
    index_->FlushIndex();
    std::vector<uint8_t> page(1024);
    index_->LoadRecord(block, page.data());
    return page;
  }
  static int Count(const std::vector<uint8_t>& p) { return static_cast<int>(DecodeFixed32(&p[0])); }
  // In a leaf the number is a record, in an inner page a child block. i may equal the count, since
  // an inner page has one more child than it has separators.
  static int32_t Number(const std::vector<uint8_t>& p, int i) {
    return static_cast<int32_t>(DecodeFixed32(&p[8 + i * 36]));
  }
  static std::string Key(const std::vector<uint8_t>& p, int i) {
    std::string k(reinterpret_cast<const char*>(&p[8 + i * 36 + 4]), 30);
    return k.substr(0, k.find(' '));
  }
  void ExpectSound() {
    index_->FlushIndex();
    const auto result = CheckSelectedTag(*index_);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
  }

  fs::path path_;
  TestTable table_{{{"NOM", 'C', 30}}};
  std::unique_ptr<TIndexFile> index_;
};

TEST_F(IndexSplitTest, FullLeafSplitsFourteenFourteenTowardTheInsertionPoint) {
  for (int i = 0; i < 28; ++i) Add(Name(i * 10));
  const int32_t oldRoot = index_->RootBlock();
  Add(Name(195));  // between entries 19 and 20
  const auto root = Page(index_->RootBlock());
  ASSERT_NE(index_->RootBlock(), oldRoot);
  ASSERT_EQ(Count(root), 1);
  EXPECT_EQ(Number(root, 0), oldRoot);  // the old block keeps the lower keys
  // The separator is the greatest key left in the low page: keys 0 to 130 stay, 140 to 270 move,
  // and 195 joins them as entry 6 of 15.
  EXPECT_EQ(Key(root, 0), Name(130));
  const auto low = Page(Number(root, 0));
  const auto high = Page(Number(root, 1));
  EXPECT_EQ(Count(low), 14);
  EXPECT_EQ(Count(high), 15);
  EXPECT_EQ(Key(high, 0), Name(140));
  EXPECT_EQ(Key(high, 6), Name(195));
  EXPECT_EQ(Number(low, 14), 0);  // still a leaf
  ExpectSound();
}

TEST_F(IndexSplitTest, FullInnerPageSplitsThirteenFourteen) {
  int i = 0;
  // Ascending keys leave 14 in each leaf but the last, so the root gains one entry per 14 adds. A
  // null Lower() means the root is still a leaf.
  while (index_->Root()->Lower() == nullptr || index_->Root()->EntryCount() < 27)
    Add(Name(i++ * 10));
  ASSERT_EQ(index_->Root()->Lower()->Lower(), nullptr);
  const int32_t oldRoot = index_->RootBlock();
  // Child 3 of the root holds the 4th run of 14 keys.
  const auto before = Page(oldRoot);
  const std::string third = Key(before, 3);
  // The new key sorts just after the blank-padded third and lands in a leaf of 14, which has room.
  // The root is split all the same, because it is full: 12 + 14 entries and the one moved up make
  // the same 27 as before.
  Add(third + "A");
  const auto root = Page(index_->RootBlock());
  ASSERT_EQ(Count(root), 1);
  EXPECT_EQ(Number(root, 0), oldRoot);
  const auto low = Page(Number(root, 0));
  const auto high = Page(Number(root, 1));
  EXPECT_EQ(Count(low), 12);
  EXPECT_EQ(Count(high), 14);
  EXPECT_EQ(Key(root, 0), Key(before, 12));         // the key of entry 12 moved up
  EXPECT_EQ(Number(low, 12), Number(before, 12));   // entry 12 became the rightmost child
  EXPECT_EQ(Number(high, 14), Number(before, 27));  // the old rightmost child
  ExpectSound();
}

TEST_F(IndexSplitTest, GreatestKeyRewritesTheRightmostPath) {
  for (int i = 0; i < 29; ++i) Add(Name(i));
  Add(Name(900));
  const auto root = Page(index_->RootBlock());
  // The slot after the last separator belongs to the rightmost child and carries a key too, which
  // has to rise with the greatest key of the tree.
  EXPECT_EQ(Key(root, Count(root)), Name(900));
  ExpectSound();
}

TEST_F(IndexSplitTest, DeletingFromTheMiddleOfAFullLeafKeepsALeaf) {
  for (int i = 0; i < 28; ++i) Add(Name(i));
  Remove(14);
  // Reopening makes the page kind come from the bytes in the file. Slot 27 held record 28 before
  // the delete; as a leaf has 0 after its last entry, a number left there would pass for a child
  // block.
  index_->CloseIndex();
  index_ = std::make_unique<TIndexFile>(&table_, path_.string());
  index_->SetMode(amExclusiveOpen);
  index_->OpenIndex();
  index_->SelectTag(0);
  EXPECT_EQ(index_->Root()->Lower(), nullptr);
  EXPECT_EQ(index_->Root()->EntryCount(), 27);
  EXPECT_FALSE(index_->Root()->IsInnerNode());
  ExpectSound();
}

TEST_F(IndexSplitTest, DeletingTheLastKeyOfALeafMovesTheSeparator) {
  for (int i = 0; i < 29; ++i) Add(Name(i));  // leaves of 14 and 15
  auto root = Page(index_->RootBlock());
  ASSERT_EQ(Key(root, 0), Name(13));
  Remove(14);  // record 14 holds K00013
  root = Page(index_->RootBlock());
  EXPECT_EQ(Key(root, 0), Name(12));
  ExpectSound();
}

// The records a cursor walks forward within the range from key `low` to key `high`, and
// backward; both must agree. `change` runs between setting the range and walking it.
struct RangeCase {
  const char* name;
  int keys;  // K00000 ... on records 1 ...
  int low, high;
  std::function<void(IndexSplitTest&)> change;
  std::vector<int32_t> expected;
};

class IndexRangeTest : public IndexSplitTest, public ::testing::WithParamInterface<RangeCase> {
 public:
  using IndexSplitTest::Add;
  using IndexSplitTest::Remove;
};

TEST_P(IndexRangeTest, RangeLimitsFollowTheirEntries) {
  const RangeCase& c = GetParam();
  for (int i = 0; i < c.keys; ++i) Add(Name(i));
  TIndexCursor cursor(index_.get());
  uint8_t low[104] = {}, high[104] = {};
  cursor.ValueToKey(Name(c.low), low);
  cursor.ValueToKey(Name(c.high), high);
  cursor.SetRangeFromKeys(low, high);
  // The limits were set on the tree as it was; the change now shifts or moves the entries they
  // stand on.
  c.change(*this);
  std::vector<int32_t> forward, backward;
  cursor.MoveBeforeFirst();
  while (cursor.StepNext()) forward.push_back(cursor.CurrentRecordNumber());
  // Inserting at the front turns the backward walk round, so that both lists compare with the same
  // ascending one.
  cursor.MoveAfterLast();
  while (cursor.StepPrior()) backward.insert(backward.begin(), cursor.CurrentRecordNumber());
  EXPECT_EQ(forward, c.expected);
  EXPECT_EQ(backward, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexRangeTest,
    ::testing::Values(
        // 28 keys fill the leaf; the 29th splits it 14/14: K00014 is entry `left`, the first
        // that moves to the new page, and the range starts there.
        RangeCase{"SplitMovesALowLimitOnTheFirstEntryThatMoves",
                  28,
                  14,
                  19,
                  [](IndexSplitTest& t) { t.Add(Name(900)); },
                  {15, 16, 17, 18, 19, 20}},
        RangeCase{"SplitKeepsALowLimitBeforeTheEntriesThatMove",
                  28,
                  13,
                  19,
                  [](IndexSplitTest& t) { t.Add(Name(900)); },
                  {14, 15, 16, 17, 18, 19, 20}},
        // The range ends on the entry deleted: it ends on the entry before.
        RangeCase{"DeletingTheLastEntryOfTheRangeEndsItOneBefore",
                  10,
                  2,
                  5,
                  [](IndexSplitTest& t) { t.Remove(6); },
                  {3, 4, 5}},
        RangeCase{"DeletingAnEntryInsideTheRangeKeepsItsEnd",
                  10,
                  2,
                  5,
                  [](IndexSplitTest& t) { t.Remove(4); },
                  {3, 5, 6}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(IndexSplitTest, EmptyingTheTreeLeavesAnEmptyRootLeaf) {
  for (int i = 0; i < 200; ++i) Add(Name(i));
  for (int r = 1; r <= 200; ++r) Remove(r);
  ExpectSound();
  EXPECT_EQ(CheckSelectedTag(*index_).entries.size(), 0u);
  // The emptied root has to take keys again, here for a new record.
  Add(Name(5));
  ExpectSound();
  EXPECT_EQ(CheckSelectedTag(*index_).entries.size(), 1u);
}

}  // namespace
}  // namespace dbf
