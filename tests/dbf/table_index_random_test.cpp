// Random appends, edits and deletions through the table file with three tags maintained;
// after every batch each walk is the records sorted by key and dbftool check agrees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "dbf/base/errors.h"
#include "dbf/index/index_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

namespace fs = std::filesystem;

// Drives a table with three maintained tags through a seeded mix of appends, rewrites and
// deletions, and compares the indexes with the records after each batch. Expected keys are
// computed afresh from the records and sorted, then matched against a cursor walk of each tag.
// Index and header are then written out so that dbftool, a separate process, can check the same
// files.
struct TableRandomCase {
  const char* name;
  int operations;
  int batches;
  int distinct;
  unsigned seed;
};

class TableIndexRandomTest : public ::testing::TestWithParam<TableRandomCase> {};

TEST_P(TableIndexRandomTest, WalksAreSortedRecordsAndCheckAgrees) {
  const TableRandomCase& c = GetParam();
  // Process id and case name keep cases that run at the same time out of each other's directory.
  const fs::path dir =
      fs::temp_directory_path() / ("talvoren_trand_" + std::to_string(getpid()) + "_" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "t.dbf").string();
  {
    // The block ends the creating TDbfFile before the table is opened exclusively below.
    TDbfFieldDefs defs;
    TDbfFieldDef& n = defs.AddFieldDef();
    n.SetFieldName("NOM");
    n.SetNativeFieldType('C');
    n.SetSize(8);
    TDbfFieldDef& t = defs.AddFieldDef();
    t.SetFieldName("TAILLE");
    t.SetNativeFieldType('N');
    t.SetSize(6);
    TDbfFile f(path);
    f.SetMode(amExclusiveCreate);
    f.SetLanguageDriverForCreate(0x0E);
    f.OpenTable();
    f.CreateTable(defs);
  }
  TDbfFile table(path);
  table.SetMode(amExclusiveOpen);
  table.OpenTable();
  TTableIndexes& indexes = table.Indexes();
  indexes.OpenIndex("NOM", "NOM", false, IndexOptionBit(ixExpression));
  indexes.OpenIndex("TAILLE", "TAILLE", false,
                    IndexOptionBit(ixExpression) | IndexOptionBit(ixDescending));
  indexes.OpenIndex("UNI", "NOM", false, IndexOptionBit(ixExpression) | IndexOptionBit(ixUnique));
  // The standard fixes this generator's sequence, so a seed gives the same operations on each run.
  std::mt19937 random(c.seed);
  // Byte 0 is the deletion flag, NOM takes bytes 1 to 8 and TAILLE bytes 9 to 14, right-aligned.
  // With 50 distinct names, v = 1234 gives "N34" and 237 - 400 = -163, whose four characters start
  // at 9 + 6 - 4 = 11.
  auto make = [&](int v) {
    std::vector<uint8_t> r(static_cast<size_t>(table.RecordSize()), ' ');
    const std::string nom = "N" + std::to_string(v % c.distinct);
    const std::string taille = std::to_string(v % 997 - 400);
    std::memcpy(&r[1], nom.data(), nom.size());
    std::memcpy(&r[9 + 6 - taille.size()], taille.data(), taille.size());
    return r;
  };
  std::vector<uint8_t> buffer(static_cast<size_t>(table.RecordSize()));
  // An ASSERT in here leaves only the lambda, so the caller must test for a fatal failure itself.
  auto checkBatch = [&] {
    TIndexFile* index = indexes.Production();
    const int32_t count = table.CountRecords();
    for (const char* tag : {"NOM", "TAILLE", "UNI"}) {
      SCOPED_TRACE(tag);
      index->SelectTagByName(tag);
      ASSERT_TRUE(index->PrepareExpression());
      // The records' keys, sorted by the tag's own comparison.
      std::vector<std::vector<uint8_t>> keys;
      // Records marked deleted are counted in, since they keep their keys in the tags that are not
      // unique.
      for (int32_t r = 1; r <= count; ++r) {
        table.LoadRecord(r, buffer.data());
        const uint8_t* k = index->KeyOfRecord(buffer.data());
        keys.emplace_back(k, k + index->KeyLength());
      }
      // A plain byte sort would not do: TAILLE is descending, and the tag decides how its keys
      // compare.
      std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return index->KeyCompare(a.data(), b.data()) < 0;
      });
      if (std::string(tag) == "UNI") {
        keys.erase(std::unique(keys.begin(), keys.end(),
                               [&](const auto& a, const auto& b) {
                                 return index->KeyCompare(a.data(), b.data()) == 0;
                               }),
                   keys.end());
      }
      std::vector<std::vector<uint8_t>> walked;
      std::set<int32_t> records;
      TIndexCursor cursor(index);
      cursor.MoveBeforeFirst();
      while (cursor.StepNext()) {
        const uint8_t* k = index->Leaf()->KeyData();
        walked.emplace_back(k, k + index->KeyLength());
        records.insert(cursor.CurrentRecordNumber());
      }
      if (std::string(tag) == "UNI") {
        // Duplicates are silently not indexed, and a key whose indexed record took another
        // key is gone although other records hold it: distinct keys of records, ascending.
        ASSERT_LE(walked.size(), keys.size());
        for (size_t i = 1; i < walked.size(); ++i) {
          ASSERT_LT(index->KeyCompare(walked[i - 1].data(), walked[i].data()), 0);
        }
        continue;
      }
      ASSERT_EQ(walked.size(), keys.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(index->KeyCompare(walked[i].data(), keys[i].data()), 0) << "entry " << i;
      }
      if (std::string(tag) != "UNI") {
        // As the walk has one entry per record, as many distinct numbers as records means that
        // none is repeated.
        ASSERT_EQ(records.size(), static_cast<size_t>(count));
      }
    }
    // The child process reads the files on disk, so changes still held in memory must be written
    // first.
    index->FlushIndex();
    table.WriteHeaderIfChanged();
    // Starts at -1 so that a dbftool that could not be started fails the check.
    int status = -1;
    const std::string checked = RunDbftool({"check", path}, &status);
    ASSERT_EQ(status, 0) << checked;
  };
  // The large case checks every 20000 / 3 = 6666 operations, that is after 6666, 13332 and 19998.
  // The lower bound of 1 keeps the modulo below from dividing by zero.
  const int batch = std::max(1, c.operations / c.batches);
  for (int op = 1; op <= c.operations; ++op) {
    const int kind = static_cast<int>(random() % 10);
    const int v = static_cast<int>(random() % 100000);
    // Of ten kinds, 0 to 5 append, 6 to 8 rewrite and 9 deletes. An empty table gets an append
    // whatever the kind, as there is no record to pick.
    if (kind < 6 || table.CountRecords() == 0) {
      auto r = make(v);
      table.AppendRecord(r.data());
    } else {
      const int32_t n = 1 + static_cast<int32_t>(random() % table.CountRecords());
      table.LockRecordForEdit(n, buffer.data());
      // A rewrite starts from a blank flag, so it also revives a record marked earlier. A deletion
      // keeps the record's present contents and changes the flag alone.
      std::vector<uint8_t> r = kind < 9 ? make(v) : buffer;
      if (kind == 9) {
        r[0] = '*';
        // The indexes are told of the deletion before the marked record is written.
        table.NotifyDeletion(n, r.data());
      }
      table.WriteEditedRecord(n, r.data());
    }
    if (op % batch == 0) {
      checkBatch();
      // Stops at the first bad batch, but still goes on to close the table and remove the
      // directory.
      if (::testing::Test::HasFatalFailure()) break;
    }
  }
  table.CloseTable();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableIndexRandomTest,
                         ::testing::Values(TableRandomCase{"small", 600, 6, 50, 11},
                                           TableRandomCase{"duplicates", 4000, 5, 20, 12},
                                           TableRandomCase{"large", 20000, 3, 15000, 13}),
                         [](const ::testing::TestParamInfo<TableRandomCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace dbf
