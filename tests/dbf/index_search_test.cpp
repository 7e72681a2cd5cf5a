// Key search on node pages built by our own key insertion, positioning, limits and splits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/index/index_cursor.h"
#include "dbf/index/index_file.h"
#include "support/index_test_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;
using testing::TestTable;

// Holds one table and one index file per test. The index keeps using table_ by address, so the
// table is declared first and outlives it.
class IndexSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A slash would be taken as a directory separator in the path below.
    std::replace(test.begin(), test.end(), '/', '_');  // a parameterised test's name
    path_ = fs::temp_directory_path() /
            ("talvoren_search_" + std::to_string(getpid()) + "_" + test + ".mdx");
    fs::remove(path_);
  }
  void TearDown() override {
    // The index goes first so that it no longer holds the file when it is removed.
    index_.reset();
    fs::remove(path_);
  }

  // The expression also serves as the tag's name, which is why later tests can select or expect
  // "NOM".
  void MakeTag(const std::string& expression, TIndexOptions options = 0) {
    index_ = std::make_unique<TIndexFile>(&table_, path_.string());
    index_->SetMode(amExclusiveCreate);
    index_->OpenIndex();
    index_->CreateTag(expression, expression, options);
  }
  void Reopen() {
    // The old object must release the file before a second one asks for it exclusively.
    index_.reset();
    index_ = std::make_unique<TIndexFile>(&table_, path_.string());
    index_->SetMode(amExclusiveOpen);
    index_->OpenIndex();
    index_->SelectTag(0);
  }
  // Appends a record at number recNo (filling the table up to it) and adds its keys.
  void Add(int32_t recNo, const std::string& name, const std::string& size = "0") {
    while (table_.Count() < recNo) table_.Append({"", "0"});
    // Filler records appended above get no keys, so records can enter the tag in any order of
    // number, such as 7 before 3. The text must be set before InsertRecordKeys reads the record.
    table_.Set(recNo, {name, size});
    index_->InsertRecordKeys(recNo, table_.Record(recNo));
  }
  // Builds a whole record so that the name is laid out as in the table, then skips the leading
  // byte to reach NOM. It thus suits tags on NOM only. The code is a record number or one of the
  // kSearch constants.
  int Search(const std::string& name, int32_t code) {
    key_ = table_.Make({name});
    return index_->SearchTree(key_.data() + 1, code);
  }
  // Collects record numbers in tag order. A record number of 0 or less after positioning means
  // there is no entry.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> out;
    TIndexPage* root = index_->Root();
    root->GotoFirstEntry();
    TIndexPage* leaf = index_->Leaf();
    if (leaf->CurrentRecNo() <= 0) return out;
    do {
      out.push_back(leaf->CurrentRecNo());
      // Stepping may move on to another page, so the leaf is fetched again on each turn.
      leaf = index_->Leaf();
    } while (leaf->NextEntry());
    return out;
  }

  fs::path path_;
  TestTable table_{{{"NOM", 'C', 6}, {"TAILLE", 'N', 8}}};
  std::unique_ptr<TIndexFile> index_;
  std::vector<uint8_t> key_;
};

TEST_F(IndexSearchTest, EmptyTagHasNoEntryToStandOn) {
  MakeTag("NOM");
  TIndexPage* leaf = index_->Leaf();
  index_->Root()->GotoFirstEntry();
  EXPECT_EQ(leaf->EntryIndex(), -1);
  EXPECT_TRUE(leaf->OnBeforeFirst());
  EXPECT_EQ(leaf->CurrentRecNo(), -1);
  EXPECT_FALSE(leaf->NextEntry());
}

struct SearchCase {
  const char* name;
  const char* key;
  int32_t code;
  int index;
  int sign;
};

// The tag holds DUPONT/7, DUPONT/3 and MARTIN/5 at indexes 0 to 2, since equal keys keep insertion
// order. A search for DUPONT with record 9 passes both equal keys and stops at MARTIN with a
// negative result: the key sought is smaller than the one found. Index 3 is one past the last
// entry, where no record number is available.
TEST_F(IndexSearchTest, SearchCodesAndTheRecordNumberWalk) {
  MakeTag("NOM");
  Add(7, "DUPONT");
  Add(3, "DUPONT");
  Add(5, "MARTIN");
  for (bool reopened : {false, true}) {
    // The second round runs on pages read from the file, so it also proves that the entries were
    // written.
    SCOPED_TRACE(reopened ? "read back" : "as built");
    if (reopened) Reopen();
    const SearchCase cases[] = {
        {"first equal", "DUPONT", kSearchFirstEqual, 0, 0},
        {"after the last equal", "DUPONT", kSearchAfterEqual, 2, -1},
        {"record 3", "DUPONT", 3, 1, 0},
        {"record 7", "DUPONT", 7, 0, 0},
        {"record 9 is not there", "DUPONT", 9, 2, -1},
        {"greater than every key", "ZORRO", kSearchFirstEqual, 3, 1},
        {"greater than every key with a record", "ZORRO", 5, 3, 1},
        {"smaller than every key", "ALBERT", kSearchFirstEqual, 0, -1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const int result = Search(c.key, c.code);
      TIndexPage* leaf = index_->Leaf();
      EXPECT_EQ(leaf->EntryIndex(), c.index);
      EXPECT_EQ((result > 0) - (result < 0), c.sign);
      if (c.index == 3) {
        EXPECT_EQ(leaf->CurrentRecNo(), -1);
      }
    }
  }
  EXPECT_EQ(Walk(), (std::vector<int32_t>{7, 3, 5}));
}

TEST_F(IndexSearchTest, LowLimitStopsPositioning) {
  MakeTag("NOM");
  Add(7, "DUPONT");
  Add(3, "DUPONT");
  Add(5, "MARTIN");
  ASSERT_EQ(Search("DUPONT", 3), 0);
  // The limit is taken from the current position, so the search for record 3 has to come first.
  // DUPONT/7 then lies below the range although its key is equal.
  index_->Root()->SetRangeStart();
  index_->Root()->GotoFirstEntry();
  TIndexPage* leaf = index_->Leaf();
  EXPECT_EQ(leaf->CurrentRecNo(), 3);
  EXPECT_FALSE(leaf->PrevEntry());
  // The refused step back must leave the position on record 3, otherwise this would not lead to 5.
  EXPECT_TRUE(leaf->NextEntry());
  EXPECT_EQ(leaf->CurrentRecNo(), 5);
  index_->Root()->ClearRange();
  index_->Root()->GotoFirstEntry();
  EXPECT_EQ(index_->Leaf()->CurrentRecNo(), 7);
}

TEST_F(IndexSearchTest, TheTwentyNinthKeySplitsTheRoot) {
  MakeTag("NOM");  // 6-byte keys: record length 12, 84 keys per page
  const int keysPerPage = index_->KeysPerPage();
  // The names have four digits throughout, so text order equals record order and the expected walk
  // is simply 1, 2, 3 and so on.
  for (int i = 1; i <= keysPerPage; ++i) Add(i, "K" + std::to_string(1000 + i));
  const int32_t oldRoot = index_->RootBlock();
  // A full page is still a lone leaf; the split comes with the next key.
  EXPECT_EQ(index_->Root()->Lower(), nullptr);
  Add(keysPerPage + 1, "K" + std::to_string(1000 + keysPerPage + 1));
  EXPECT_NE(index_->RootBlock(), oldRoot);
  TIndexPage* root = index_->Root();
  ASSERT_NE(root->Lower(), nullptr);
  EXPECT_EQ(root->EntryCount(), 1);
  EXPECT_TRUE(root->IsInnerNode());
  // Finding a lower page after reopening shows that the new root's block number reached the file.
  Reopen();
  EXPECT_NE(index_->Root()->Lower(), nullptr);
  std::vector<int32_t> expected(keysPerPage + 1);
  for (int i = 0; i <= keysPerPage; ++i) expected[i] = i + 1;
  EXPECT_EQ(Walk(), expected);
}

TEST_F(IndexSearchTest, ManyKeysInRandomOrderWalkInKeyOrder) {
  for (TIndexOptions options : {TIndexOptions{0}, IndexOptionBit(ixDescending)}) {
    SCOPED_TRACE(options);
    // The index refers to table_, so it is dropped before the table is replaced.
    index_.reset();
    fs::remove(path_);
    table_ = TestTable{{{"NOM", 'C', 6}, {"TAILLE", 'N', 8}}};
    MakeTag("NOM", options);
    std::mt19937 random(42);
    std::multimap<std::string, int32_t> expected;
    for (int32_t r = 1; r <= 3000; ++r) {
      // With 700 names for 3000 records, about four records share a name, which puts the order of
      // equal keys to the test.
      const std::string name = "N" + std::to_string(random() % 700);
      Add(r, name);
      // A multimap keeps equal keys in insertion order, the order asked of the tag.
      expected.emplace(name, r);
    }
    std::vector<int32_t> order;
    for (const auto& [k, r] : expected) order.push_back(r);
    if (options != 0) {
      // Descending: greatest key first, equal keys still in insertion order.
      std::vector<int32_t> desc;
      for (auto it = expected.rbegin(); it != expected.rend();) {
        auto range = expected.equal_range(it->first);
        for (auto j = range.first; j != range.second; ++j) desc.push_back(j->second);
        // A reverse iterator points one element before its base, so this lands on the last record
        // of the next smaller key.
        it = std::make_reverse_iterator(range.first);
      }
      order = desc;
    }
    EXPECT_EQ(Walk(), order);
    Reopen();
    EXPECT_EQ(Walk(), order);
    // Every record is found by key and number.
    for (int32_t r = 1; r <= 3000; r += 97) {
      // Zero means that both the key and the record number matched, not merely the key.
      EXPECT_EQ(Search(table_.FieldText(r, "NOM"), r), 0);
      EXPECT_EQ(index_->Leaf()->CurrentRecNo(), r);
    }
  }
}

// As text, "100" and "170.5" would come before "72.35"; as numbers the order is -5, -2.5, 0, 0.05,
// 72.35, 100, 170.5.
TEST_F(IndexSearchTest, NumericKeysSortAsNumbers) {
  MakeTag("TAILLE");
  const char* sizes[] = {"170.5", "-5", "0", "0.05", "100", "72.35", "-2.5"};
  for (int i = 0; i < 7; ++i) Add(i + 1, "X", sizes[i]);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 7, 3, 4, 6, 5, 1}));
}

TEST_F(IndexSearchTest, DeletingKeysKeepsOrderAndLeaves) {
  MakeTag("NOM");
  // 37 and 400 have no common factor, so the 400 names are distinct but arrive scattered: record 1
  // gets K1037 and record 11 gets K1007. They need several pages.
  for (int i = 1; i <= 400; ++i) Add(i, "K" + std::to_string(1000 + (i * 37) % 400));
  for (int i = 1; i <= 400; i += 2) index_->DeleteRecordKeys(i, table_.Record(i));
  std::multimap<std::string, int32_t> expected;
  for (int i = 2; i <= 400; i += 2) expected.emplace(table_.FieldText(i, "NOM"), i);
  std::vector<int32_t> order;
  for (const auto& [k, r] : expected) order.push_back(r);
  EXPECT_EQ(Walk(), order);
  for (int i = 2; i <= 400; i += 2) index_->DeleteRecordKeys(i, table_.Record(i));
  EXPECT_EQ(Walk(), std::vector<int32_t>{});
  // A tag emptied by deletions must still accept a first key.
  Add(1, "NEW");
  EXPECT_EQ(Walk(), std::vector<int32_t>{1});
}

TEST_F(IndexSearchTest, UniqueTagRefusesASecondKey) {
  MakeTag("NOM", IndexOptionBit(ixPrimary));
  Add(1, "DUPONT");
  // Goes into the table alone, leaving record 2 without a key until the insertion is tried.
  table_.Append({"DUPONT"});
  EXPECT_TRUE(index_->FindKeyViolation(table_.Record(2)));
  try {
    // Takes no arguments, so it reports what the FindKeyViolation call just before it found.
    // Record=1 is the record that already holds the key, not the one being added.
    index_->RaiseKeyViolation();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(),
                 "Key violation. (Key already present in file).\r\nIndex: NOM\r\nRecord=1 "
                 "Key='DUPONT'.");
  }
  EXPECT_THROW(index_->InsertRecordKeys(2, table_.Record(2)), EDbfError);
  // The refused insertion must leave no trace in the tag.
  EXPECT_EQ(Walk(), std::vector<int32_t>{1});
}

TEST_F(IndexSearchTest, ChildPointingToItselfIsDamage) {
  MakeTag("NOM");
  // 200 keys exceed the 84 of one page, so the root is an inner node with a child to redirect.
  for (int i = 1; i <= 200; ++i) Add(i, "K" + std::to_string(1000 + i));
  // The file is edited directly below, so the index must have written its pages and let go of it.
  index_->CloseIndex();
  index_.reset();
  // Point the root's first child at the root itself.
  std::FILE* f = std::fopen(path_.string().c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  uint8_t header[1024];
  // The tag's header lies at byte 2048 and begins with the root's block number.
  std::fseek(f, 2048, SEEK_SET);
  ASSERT_EQ(std::fread(header, 1, 1024, f), 1024u);
  const uint32_t root = DecodeFixed32(header);
  uint8_t entry[4];
  EncodeFixed32(entry, root);
  // Blocks count in units of 512 bytes, and the first entry's child number is 8 bytes into the
  // page: root block 10 would put it at byte 5128. The seek is also required by C between reading
  // and writing the same stream.
  std::fseek(f, static_cast<long>(root * 512 + 8), SEEK_SET);
  std::fwrite(entry, 1, 4, f);
  std::fclose(f);
  index_ = std::make_unique<TIndexFile>(&table_, path_.string());
  index_->SetMode(amExclusiveOpen);
  // The file opens (the tag can be rebuilt from its expression); reading the tag is refused.
  index_->OpenIndex();
  index_->SelectTagByName("NOM");
  TIndexCursor cursor(index_.get());
  EXPECT_THROW(cursor.MoveBeforeFirst(), EIndexDamaged);
}

// A root whose first child is made to point at `child(root)`: the file opens (the tag can be
// rebuilt from its expression); reading the tag is refused, and the message says which entry
// leads where.
struct BadChildCase {
  const char* name;
  // A function, because the root's block number is known only once the test has built the tag.
  std::function<uint32_t(uint32_t root)> child;
};

// The fixture is not parameterised itself, so the parameter interface is added beside it.
class BadChildTest : public IndexSearchTest, public ::testing::WithParamInterface<BadChildCase> {};

TEST_P(BadChildTest, ChildThatCannotBeAPageIsDamage) {
  MakeTag("NOM");
  for (int i = 1; i <= 200; ++i) Add(i, "K" + std::to_string(1000 + i));
  index_->CloseIndex();
  index_.reset();
  std::FILE* f = std::fopen(path_.string().c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  uint8_t header[1024];
  std::fseek(f, 2048, SEEK_SET);
  ASSERT_EQ(std::fread(header, 1, 1024, f), 1024u);
  const uint32_t root = DecodeFixed32(header);
  const uint32_t child = GetParam().child(root);
  uint8_t entry[4];
  EncodeFixed32(entry, child);
  std::fseek(f, static_cast<long>(root * 512 + 8), SEEK_SET);
  std::fwrite(entry, 1, 4, f);
  std::fclose(f);
  index_ = std::make_unique<TIndexFile>(&table_, path_.string());
  index_->SetMode(amExclusiveOpen);
  index_->OpenIndex();
  index_->SelectTagByName("NOM");
  TIndexCursor cursor(index_.get());
  try {
    cursor.MoveBeforeFirst();
    // FAIL returns from the test rather than throwing, so the handler below does not catch it.
    FAIL() << "no damage reported";
  } catch (const EIndexDamaged& e) {
    const std::string where =
        "entry 0 of block " + std::to_string(root) + " leads to block " + std::to_string(child);
    // Only this part of the message is fixed. For root block 10 and child 0 it reads "entry 0 of
    // block 10 leads to block 0".
    EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
  }
}

// The three children are the root again, block 0, and block 100000, which would start 51,200,000
// bytes into the file, far past what 200 short keys fill.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadChildTest,
    ::testing::Values(BadChildCase{"ItsOwnPage", [](uint32_t root) { return root; }},
                      BadChildCase{"BlockZero", [](uint32_t) { return 0u; }},
                      BadChildCase{"BeyondTheFile", [](uint32_t) { return 100000u; }}),
    [](const ::testing::TestParamInfo<BadChildCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace dbf
