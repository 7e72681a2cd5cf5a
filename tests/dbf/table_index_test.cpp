// Index files attached to a table: the production index made, filled, opened with the table,
// and kept in step by appending, editing and deleting records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dbf/base/errors.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;

class TableIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvoren_tidx_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "talvoren.dbf").string();
    TDbfFieldDefs defs;
    auto add = [&](const char* name, char type, int size) {
      TDbfFieldDef& d = defs.AddFieldDef();
      d.SetFieldName(name);
      d.SetNativeFieldType(type);
      d.SetSize(size);
    };
    add("NOM", 'C', 30);
    add("PRENOM", 'C', 20);
    add("TAILLE", 'N', 3);
    TDbfFile f(path_);
    f.SetMode(amExclusiveCreate);
    f.SetLanguageDriverForCreate(0x0E);
    f.OpenTable();
    f.CreateTable(defs);
  }
  void TearDown() override {
    table_.reset();
    fs::remove_all(dir_);
  }
  TDbfFile& Open(AccessMode mode = amExclusiveOpen) {
    table_ = std::make_unique<TDbfFile>(path_);
    table_->SetMode(mode);
    table_->OpenTable();
    return *table_;
  }
  std::vector<uint8_t> Record(const std::string& nom, const std::string& prenom = "",
                              int taille = 170) {
    std::vector<uint8_t> r(table_->RecordSize(), ' ');
    std::memcpy(&r[1], nom.data(), nom.size());
    std::memcpy(&r[31], prenom.data(), prenom.size());
    const std::string t = std::to_string(taille);
    std::memcpy(&r[51 + 3 - t.size()], t.data(), t.size());
    return r;
  }
  int32_t Append(const std::string& nom, const std::string& prenom = "") {
    auto r = Record(nom, prenom);
    return table_->AppendRecord(r.data());
  }
  std::vector<int32_t> Walk(const std::string& tag) {
    TIndexFile* index = table_->Indexes().IndexFileOf(tag);
    EXPECT_NE(index, nullptr);
    if (index == nullptr) return {};
    index->SelectTagByName(tag);
    TIndexCursor cursor(index);
    std::vector<int32_t> out;
    cursor.MoveBeforeFirst();
    while (cursor.StepNext()) out.push_back(cursor.CurrentRecordNumber());
    return out;
  }

  fs::path dir_;
  std::string path_;
  std::unique_ptr<TDbfFile> table_;
};

TEST_F(TableIndexTest, ProductionIndexIsMadeFilledAndOpenedWithTheTable) {
  Open();
  Append("MARTIN", "Paul");
  Append("DUPONT", "Anne");
  ASSERT_NE(table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression)),
            nullptr);
  EXPECT_TRUE(table_->ProductionIndexFlag());
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{2, 1}));
  Append("BERNARD", "Luc");
  Append("DUPONT", "Marc");
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{3, 2, 4, 1}));
  table_->CloseTable();
  EXPECT_TRUE(fs::exists(dir_ / "talvoren.mdx"));
  Open(amReadOnly);
  ASSERT_NE(table_->Indexes().Production(), nullptr);
  EXPECT_EQ(Walk("nom"), (std::vector<int32_t>{3, 2, 4, 1}));
  TIndexFile* index = table_->Indexes().Production();
  const auto check = CheckSelectedTag(*index);
  EXPECT_TRUE(check.problems.empty());
}

TEST_F(TableIndexTest, EditsMoveKeysAndDeletionsFreeUniqueKeys) {
  Open();
  Append("MARTIN");
  Append("DUPONT");
  table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression));
  table_->Indexes().OpenIndex("CLE", "NOM", false,
                              IndexOptionBit(ixExpression) | IndexOptionBit(ixPrimary));
  auto r = Record("DUPONT");
  try {
    table_->AppendRecord(r.data());
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Key violation. (Key already present in file).\r\nIndex: CLE\r\nRecord=2 "
              "Key='DUPONT'.");
  }
  EXPECT_EQ(table_->CountRecords(), 2);
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{2, 1}));
  // Edit record 1: MARTIN becomes ALBERT.
  std::vector<uint8_t> buffer(table_->RecordSize());
  table_->LockRecordForEdit(1, buffer.data());
  auto edited = Record("ALBERT");
  table_->WriteEditedRecord(1, edited.data());
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Walk("CLE"), (std::vector<int32_t>{1, 2}));
  // Mark record 2 deleted: it keeps its key in NOM, loses it in CLE.
  table_->LockRecordForEdit(2, buffer.data());
  buffer[0] = '*';
  table_->NotifyDeletion(2, buffer.data());
  table_->WriteEditedRecord(2, buffer.data());
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Walk("CLE"), (std::vector<int32_t>{1}));
  EXPECT_EQ(Append("DUPONT"), 3);
  EXPECT_EQ(Walk("CLE"), (std::vector<int32_t>{1, 3}));
}

TEST_F(TableIndexTest, EditMeetingAKeyViolationLeavesEveryTagAsItWas) {
  Open();
  Append("MARTIN");
  Append("DUPONT");
  table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression));
  table_->Indexes().OpenIndex("CLE", "NOM", false,
                              IndexOptionBit(ixExpression) | IndexOptionBit(ixPrimary));
  std::vector<uint8_t> buffer(table_->RecordSize());
  table_->LockRecordForEdit(1, buffer.data());
  auto edited = Record("DUPONT");
  EXPECT_THROW(table_->WriteEditedRecord(1, edited.data()), EDbfError);
  table_->UnlockRecord(1);
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Walk("CLE"), (std::vector<int32_t>{2, 1}));
  TIndexFile* index = table_->Indexes().Production();
  for (const char* tag : {"NOM", "CLE"}) {
    index->SelectTagByName(tag);
    const auto check = CheckSelectedTag(*index);
    EXPECT_TRUE(check.problems.empty()) << tag;
    EXPECT_EQ(check.entries.size(), 2u) << tag;
  }
}

TEST_F(TableIndexTest, CharacterKeysFollowTheLocaleOfTheLanguageDriver) {
  Open();
  Append("FABRE");
  Append(std::string("\x90") + "CLAIR");  // ECLAIR with an acute E in code page 850
  Append("DUPONT");
  Append("EVE");
  table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression));
  TIndexFile* index = table_->Indexes().Production();
  EXPECT_NE(index->Collation(), kBinaryCollation);
  EXPECT_EQ(index->CollationCodePage(), 1252);
  // French order: DUPONT, ECLAIR (accent second), EVE, FABRE; byte order would put it last.
  EXPECT_EQ(Walk("NOM"), (std::vector<int32_t>{3, 2, 4, 1}));
  uint8_t key[30];
  std::memset(key, ' ', sizeof key);
  key[0] = 0x90;
  index->SelectTagByName("NOM");
  index->TranslateKey(key, key);
  EXPECT_EQ(key[0], 0xC9);  // the same letter in code page 1252
}

TEST_F(TableIndexTest, ASeparateSingleIndexFileIsKeptToo) {
  Open();
  Append("MARTIN");
  TIndexFile* ndx = table_->Indexes().OpenIndex("nom.ndx", "NOM", false, 0);
  ASSERT_NE(ndx, nullptr);
  EXPECT_FALSE(ndx->IsMultipleIndex());
  EXPECT_TRUE(fs::exists(dir_ / "nom.ndx"));
  EXPECT_FALSE(table_->ProductionIndexFlag());
  Append("DUPONT");
  Append("BERNARD");
  ndx->SelectTag(0);
  TIndexCursor cursor(ndx);
  std::vector<int32_t> order;
  cursor.MoveBeforeFirst();
  while (cursor.StepNext()) order.push_back(cursor.CurrentRecordNumber());
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_TRUE(CheckSelectedTag(*ndx).problems.empty());
}

TEST_F(TableIndexTest, AnIndexOfAnotherLanguageIsLeftOutOfTheTable) {
  Open();
  Append("MARTIN");
  table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression));
  table_->StoreHeader();
  table_->CloseTable();
  table_.reset();
  {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put(static_cast<char>(0x01));  // another language driver than the index's 0x0E
  }
  Open(amReadOnly);
  EXPECT_EQ(table_->Indexes().Production(), nullptr);
  EXPECT_EQ(table_->Indexes().IndexFileOf("NOM"), nullptr);
  EXPECT_EQ(table_->CountRecords(), 1);
}

TEST_F(TableIndexTest, ATagThatCannotBeMadeIsUndone) {
  Open();
  Append("DUPONT");
  Append("DUPONT");
  EXPECT_THROW(table_->Indexes().OpenIndex(
                   "CLE", "NOM", false, IndexOptionBit(ixExpression) | IndexOptionBit(ixPrimary)),
               EDbfError);
  EXPECT_EQ(table_->Indexes().IndexFileOf("CLE"), nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "talvoren.mdx"));
  EXPECT_FALSE(table_->ProductionIndexFlag());
}

// The production index made at an open is named in the table header on the disk at once, not
// at the close: a second process opening the table meanwhile finds it and keeps it in step.
TEST_F(TableIndexTest, AProductionIndexMadeAtOpenIsNamedInTheFileAtOnce) {
  Open();
  Append("MARTIN");
  table_->CloseTable();
  for (AccessMode mode : {amSharedOpen, amExclusiveOpen}) {
    fs::remove(dir_ / "talvoren.mdx");
    {
      std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(28);
      f.put('\0');
    }
    Open(mode);
    ASSERT_NE(table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression)),
              nullptr);
    std::ifstream in(path_, std::ios::binary);
    in.seekg(28);
    EXPECT_EQ(in.get(), 1) << "mode " << mode;
    if (mode == amSharedOpen) {
      TDbfFile other(path_);
      other.SetMode(amSharedOpen);
      other.OpenTable();
      EXPECT_NE(other.Indexes().Production(), nullptr);
      other.CloseTable();
    }
    table_->CloseTable();
  }
}

// A walker in one opener while another changes keys between its steps: the entry the walker
// stands on goes away, and the next step goes on from where its key stood, past the records of
// that key it has already returned.
struct GoneEntryCase {
  const char* name;
  std::vector<std::string> names;  // records 1..n
  int steps_before;                // steps taken before the change
  int changed;                     // the record whose key the other opener changes
  const char* new_name;
  bool reverse;
  std::vector<int32_t> expected;  // every record the whole walk returns
};

class GoneEntryTest : public TableIndexTest, public ::testing::WithParamInterface<GoneEntryCase> {};

TEST_P(GoneEntryTest, AWalkNeitherSkipsNorRepeats) {
  const GoneEntryCase& c = GetParam();
  Open();
  for (const auto& n : c.names) Append(n);
  ASSERT_NE(table_->Indexes().OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression)),
            nullptr);
  table_->CloseTable();
  TDbfFile walker(path_);
  walker.SetMode(amSharedOpen);
  walker.OpenTable();
  Open(amSharedOpen);
  TIndexFile* index = walker.Indexes().Production();
  ASSERT_NE(index, nullptr);
  index->SelectTagByName("NOM");
  TIndexCursor cursor(index);
  std::vector<int32_t> got;
  auto step = [&] { return c.reverse ? cursor.StepPrior() : cursor.StepNext(); };
  if (c.reverse) {
    cursor.MoveAfterLast();
  } else {
    cursor.MoveBeforeFirst();
  }
  for (int i = 0; i < c.steps_before && step(); ++i) got.push_back(cursor.CurrentRecordNumber());
  std::vector<uint8_t> buffer(table_->RecordSize());
  table_->LockRecordForEdit(c.changed, buffer.data());
  auto edited = Record(c.new_name);
  table_->WriteEditedRecord(c.changed, edited.data());
  while (step()) got.push_back(cursor.CurrentRecordNumber());
  EXPECT_EQ(got, c.expected);
  walker.CloseTable();
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, GoneEntryTest,
    ::testing::Values(
        // B (2) moves to the end while the walker stands on it: C, D, E still come, and the
        // new entry Z of record 2 (added meanwhile) at the end.
        GoneEntryCase{
            "KeyMovedForward", {"A", "B", "C", "D", "E"}, 2, 2, "Z", false, {1, 2, 3, 4, 5, 2}},
        // D (4) moves to the front while a backward walk stands on it.
        GoneEntryCase{
            "KeyMovedBackward", {"A", "B", "C", "D", "E"}, 2, 4, "0", true, {5, 4, 3, 2, 1, 4}},
        // The second of three equal keys goes away: the third still comes, the first not again.
        GoneEntryCase{
            "AmongEqualKeys", {"A", "K", "K", "K", "L"}, 3, 3, "Z", false, {1, 2, 3, 4, 5, 3}},
        GoneEntryCase{"AmongEqualKeysBackward",
                      {"A", "K", "K", "K", "L"},
                      3,
                      3,
                      "0",
                      true,
                      {5, 4, 3, 2, 1, 3}},
        // The last entry goes away: the walk ends (the moved record is not met again).
        GoneEntryCase{"LastEntry", {"A", "B", "C"}, 3, 3, "0", false, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
