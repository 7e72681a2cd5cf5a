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
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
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

void OpenWithTag(TDbfDataset& ds, const std::string& path) {
  ds.SetTableName(path);
  ds.Exclusive = true;
  ds.AddIndexDef("NOM", "NOM", ixExpression);
  ds.SetIndexName("NOM");
  ds.Open();
}

// The tag made at open from the rows already in the table.
void MakeInBulk(const std::string& path, const Rows& rows) {
  CreateExamTable(path, rows);
  TDbfDataset ds;
  OpenWithTag(ds, path);
  ds.Close();
}

// The tag made on the empty table, then the rows posted one by one (a key each).
void MakeKeyByKey(const std::string& path, const Rows& rows) {
  CreateExamTable(path, {});
  TDbfDataset ds;
  OpenWithTag(ds, path);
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
