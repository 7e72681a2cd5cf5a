// A tag made in bulk from the records (the tag made at open, and reindex) against the same tag
// made key by key: the same walk, a sound tree that takes later changes, pages as full.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_def.h"
#include "dbf/index/index_file.h"
#include "dbf/index/key_layout.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/code_page.h"
#include "support/exam_table.h"

namespace dbf {
namespace {

using testing::CreateExamTable;
using testing::ReadFileBytes;
using testing::TempDir;
using Rows = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kPage = 1024;
constexpr size_t kFirstPage = 3072;  // after the file header and the tag header

// Names with repeats spread over the table, accents and case among them (the tag's locale
// orders them).
Rows ManyRows(int n) {
  const char* stems[] = {"DURAND", "Dupont", "DÉSIRÉ", "dubois", "MARTIN", "Émile", "ZOLA"};
  Rows rows;
  for (int i = 0; i < n; ++i) {
    const int k = (i * 7919) % 211;
    rows.emplace_back(std::string(stems[k % 7]) + std::to_string(k / 7), "P" + std::to_string(i));
  }
  return rows;
}

void OpenWithTag(TDbfDataset& ds, const std::string& path, bool descending = false) {
  ds.SetTableName(path);
  ds.Exclusive = true;
  ds.AddIndexDef("NOM", "NOM",
                 static_cast<TIndexOptions>(IndexOptionBit(ixExpression) |
                                            (descending ? IndexOptionBit(ixDescending) : 0)));
  ds.SetIndexName("NOM");
  ds.Open();
}

// The tag made at open from the rows already in the table.
void MakeInBulk(const std::string& path, const Rows& rows, bool descending = false) {
  CreateExamTable(path, rows);
  TDbfDataset ds;
  OpenWithTag(ds, path, descending);
  ds.Close();
}

// The tag made on the empty table, then the rows posted one by one (a key each).
void MakeKeyByKey(const std::string& path, const Rows& rows, bool descending = false) {
  CreateExamTable(path, {});
  TDbfDataset ds;
  OpenWithTag(ds, path, descending);
  ds.SyncOnPost = false;
  for (const auto& row : rows) {
    ds.Insert();
    ds.FieldByName("NOM")->SetText(row.first);
    ds.FieldByName("PRENOM")->SetText(row.second);
    ds.Post();
  }
  ds.Close();
}

TIndexCheckResult Check(const std::string& path) {
  TDbfFile table(path);
  table.SetMode(amReadOnly);
  table.OpenTable();
  TIndexFile* index = table.Indexes().Production();
  EXPECT_NE(index, nullptr);
  if (index == nullptr) return {};
  index->SelectTagByName("NOM");
  return CheckSelectedTag(*index);
}

std::string IndexOf(const std::string& path) { return path.substr(0, path.size() - 4) + ".mdx"; }

TEST(IndexBulk, ATagOfOneLeafIsTheKeyByKeyTagByteForByte) {
  TempDir dir;
  const Rows rows = {{"MARTIN", "a"}, {"DURAND", "b"}, {"Dupont", "c"}, {"DURAND", "d"},
                     {"ÉMILE", "e"},  {"ZOLA", "f"},   {"dubois", "g"}, {"MARTIN", "h"}};
  TempDir other;  // the same file name: the index file header holds it
  const std::string bulk = dir.File("t.dbf");
  const std::string keys = other.File("t.dbf");
  MakeInBulk(bulk, rows);
  MakeKeyByKey(keys, rows);
  const TIndexCheckResult check = Check(bulk);
  EXPECT_TRUE(check.problems.empty());
  EXPECT_EQ(check.entries.size(), rows.size());
  EXPECT_EQ(ReadFileBytes(IndexOf(bulk)), ReadFileBytes(IndexOf(keys)));
}

TEST(IndexBulk, AManyLevelTagWalksAsTheKeyByKeyTagAndIsSound) {
  TempDir dir;
  const Rows rows = ManyRows(1500);
  const std::string bulk = dir.File("bulk.dbf");
  const std::string keys = dir.File("keys.dbf");
  MakeInBulk(bulk, rows);
  MakeKeyByKey(keys, rows);
  const TIndexCheckResult a = Check(bulk);
  const TIndexCheckResult b = Check(keys);
  EXPECT_TRUE(a.problems.empty()) << a.problems.front();
  ASSERT_EQ(a.entries.size(), rows.size());
  ASSERT_EQ(b.entries.size(), a.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    ASSERT_EQ(a.entries[i].recNo, b.entries[i].recNo) << "entry " << i;
    ASSERT_EQ(a.entries[i].key, b.entries[i].key) << "entry " << i;
  }
}

TEST(IndexBulk, ADescendingTagWalksAsTheKeyByKeyTag) {
  TempDir dir;
  const Rows rows = ManyRows(1500);
  const std::string bulk = dir.File("bulk.dbf");
  const std::string keys = dir.File("keys.dbf");
  MakeInBulk(bulk, rows, true);
  MakeKeyByKey(keys, rows, true);
  const TIndexCheckResult a = Check(bulk);
  const TIndexCheckResult b = Check(keys);
  EXPECT_TRUE(a.problems.empty()) << a.problems.front();
  ASSERT_EQ(a.entries.size(), rows.size());
  ASSERT_EQ(b.entries.size(), a.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    ASSERT_EQ(a.entries[i].recNo, b.entries[i].recNo) << "entry " << i;
    ASSERT_EQ(a.entries[i].key, b.entries[i].key) << "entry " << i;
  }
}

// The bulk build sorts by each key's sort key: the order of the tag's own comparison, for the
// table pages and locales the tests use, stored keys of any bytes (blanks, zeros, accents,
// case, punctuation, repeats).
TEST(IndexBulk, SortKeysOrderAsTheTagsComparison) {
  struct Setting {
    int tablePage;
    uint32_t lcid;
  };
  const Setting settings[] = {{850, 0x40C},  {1252, 0x40C}, {437, 0x409},  {850, 0xC0C},
                              {1252, 0x40A}, {1250, 0x405}, {852, 0x40E},  {1251, 0x419},
                              {866, 0x419},  {874, 0x41E},  {1252, 0x41D}, {1252, 0x406}};
  constexpr int kLength = 12;
  for (const Setting& s : settings) {
    TKeyCollation collation;
    collation.SetTableCodePage(s.tablePage);
    collation.SetCollation(s.lcid);
    uint64_t state = 12345 + s.lcid;
    const auto next = [&](uint64_t bound) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return (state >> 33) % bound;
    };
    const std::string common = "aAeEcChHlLoO   -'.0";
    // Words in accents and case (their bytes in the table's page), then bytes of all kinds.
    const char* words[] = {"COTE",
                           "cote",
                           "C\xD4TE",
                           "COT\xC9",
                           "c\xF4t\xE9",
                           "C\xF4TE",
                           "P\xCA"
                           "CHE",
                           "peche",
                           "P\xC9"
                           "CH\xC9",
                           "p\xEA"
                           "ch\xE9",
                           "resume",
                           "R\xC9SUM\xC9",
                           "r\xE9sum\xE9",
                           "R\xE9SUME"};
    std::vector<std::vector<uint8_t>> keys;
    for (const char* w : words) {
      std::vector<uint8_t> key(kLength, ' ');
      const std::string text = platform::ConvertCodePage(w, 1252, s.tablePage);
      std::copy_n(text.begin(), std::min<size_t>(text.size(), kLength), key.begin());
      keys.push_back(key);
    }
    while (keys.size() < 400) {
      if (next(8) == 0 && !keys.empty()) {
        keys.push_back(keys[next(keys.size())]);
        continue;
      }
      std::vector<uint8_t> key(kLength, ' ');
      const uint64_t used = next(kLength + 1);
      for (uint64_t i = 0; i < used; ++i) {
        key[i] = next(3) == 0 ? static_cast<uint8_t>(next(256))
                              : static_cast<uint8_t>(common[next(common.size())]);
      }
      keys.push_back(key);
    }
    std::vector<std::string> sortKeys;
    for (const auto& k : keys) {
      std::string sortKey;
      ASSERT_TRUE(collation.AppendSortKey(k.data(), kLength, sortKey)) << s.tablePage;
      sortKeys.push_back(sortKey);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      for (size_t j = 0; j < keys.size(); ++j) {
        const int c = collation.CompareCharacterKeys(keys[i].data(), keys[j].data(), kLength, true);
        const int k = sortKeys[i].compare(sortKeys[j]);
        ASSERT_EQ(c, (k > 0) - (k < 0))
            << "table page " << s.tablePage << ", locale " << s.lcid << ": keys " << i << ", " << j;
      }
    }
  }
  // A collation page of more than one byte per character: no sort key, the comparison sorts.
  TKeyCollation japanese;
  japanese.SetTableCodePage(932);
  japanese.SetCollation(0x411);
  std::string none;
  const uint8_t key[4] = {'A', 'B', ' ', ' '};
  EXPECT_FALSE(japanese.AppendSortKey(key, 4, none));
  EXPECT_TRUE(none.empty());
}

TEST(IndexBulk, PagesAreAsFullAsAKeyByKeyBuildInKeyOrderLeavesThem) {
  TempDir dir;
  const Rows rows = ManyRows(1500);
  const std::string bulk = dir.File("bulk.dbf");
  MakeInBulk(bulk, rows);
  // The rows in the tag's order, posted one by one.
  Rows sorted;
  for (const TIndexCheckEntry& e : Check(bulk).entries) {
    sorted.push_back(rows[static_cast<size_t>(e.recNo - 1)]);
  }
  const std::string keys = dir.File("keys.dbf");
  MakeKeyByKey(keys, sorted);
  const std::vector<uint8_t> x = ReadFileBytes(IndexOf(bulk));
  const std::vector<uint8_t> y = ReadFileBytes(IndexOf(keys));
  ASSERT_EQ(x.size(), y.size());
  ASSERT_GT(x.size(), kFirstPage + 4 * kPage);
  // Page by page in the order they were made: the same entry counts.
  for (size_t at = kFirstPage; at + kPage <= x.size(); at += kPage) {
    ASSERT_TRUE(std::equal(x.begin() + at, x.begin() + at + 4, y.begin() + at)) << "page at " << at;
  }
}

TEST(IndexBulk, ATagMadeInBulkTakesLaterInsertsAndChanges) {
  TempDir dir;
  const Rows rows = ManyRows(1200);
  const std::string path = dir.File("t.dbf");
  MakeInBulk(path, rows);
  {
    TDbfDataset ds;
    OpenWithTag(ds, path);
    ds.SyncOnPost = false;
    for (int i = 0; i < 300; ++i) {
      ds.Insert();
      ds.FieldByName("NOM")->SetText(rows[static_cast<size_t>(i * 3)].first);
      ds.FieldByName("PRENOM")->SetText("NEW" + std::to_string(i));
      ds.Post();
    }
    // Keys changed: each one out of its place and into another.
    ds.SetIndexName("");
    ds.First();
    for (int i = 0; i < 200 && !ds.Eof(); ++i) {
      ds.Edit();
      ds.FieldByName("NOM")->SetText("CHANGED" + std::to_string(i % 17));
      ds.Post();
      ds.Next();
      ds.Next();
    }
    ds.Close();
  }
  const TIndexCheckResult check = Check(path);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  ASSERT_EQ(check.entries.size(), rows.size() + 300);
  std::vector<int32_t> recNos;
  for (const TIndexCheckEntry& e : check.entries) recNos.push_back(e.recNo);
  std::sort(recNos.begin(), recNos.end());
  for (size_t i = 0; i < recNos.size(); ++i) ASSERT_EQ(recNos[i], static_cast<int32_t>(i + 1));
}

}  // namespace
}  // namespace dbf
