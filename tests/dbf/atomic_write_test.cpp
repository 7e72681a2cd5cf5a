// Every operation through the dataset is all or nothing across the table, its memo file and
// its tag, whatever stops it: at every write, length change and sync it makes (its journal's
// included), a failure, a full disk, a kill, a kill in the middle of a write and a power cut.
// The next process to open the table finds its three files byte for byte as before the
// operation or as after it, without any repair: as after it exactly when the operation said
// it succeeded, as before it when it reported a failure, and the journal empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "dbf/base/errors.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/pager/journal.h"
#include "dbf/recordset/field.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/file_stream.h"
#include "support/fault_stream.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using fault::FaultKind;
using testing_support::TempDir;

enum class Op { kAppend, kEditLonger, kEditShorter, kDelete, kReindex };

struct SweepCase {
  const char* name;
  Op op;
  bool exclusive;
  int rows;  // rows before the operation (28 fill the first leaf: the next key splits it)
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct Files {
  std::string dbf, dbt, mdx;
  bool operator==(const Files&) const = default;
};

std::string Stem(const std::string& table) { return table.substr(0, table.size() - 4); }

Files Snapshot(const std::string& table) {
  return {Bytes(table), Bytes(Stem(table) + ".dbt"), Bytes(Stem(table) + ".mdx")};
}

void Restore(const std::string& table, const Files& files) {
  Put(table, files.dbf);
  Put(Stem(table) + ".dbt", files.dbt);
  Put(Stem(table) + ".mdx", files.mdx);
  platform::DeleteFile(TJournal::PathFor(table));
}

long FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return -1;
  const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<long>(d.first - a.begin());
}

TBookmark Mark(int recno) {
  TBookmark mark(4);
  for (int i = 0; i < 4; ++i) mark[static_cast<size_t>(i)] = static_cast<uint8_t>(recno >> (8 * i));
  return mark;
}

void Open(TDbfDataset& ds, const std::string& table, bool exclusive) {
  ds.SetTableName(table);
  ds.Exclusive = exclusive;
  ds.Open();
  ds.First();
}

void Write(TDbfDataset& ds, Op op, const std::string& name, int remarks) {
  if (op == Op::kAppend) {
    ds.Insert();
  } else {
    ds.GotoBookmark(Mark(2));
    if (op == Op::kDelete) {
      ds.Delete();
      return;
    }
    ds.Edit();
  }
  ds.FieldByName("NOM")->SetText(name);
  ds.FieldByName("REMARQUES")->SetText("remarques de " + name + std::string(remarks, '.'));
  ds.Post();
}

// The next process: opens the table (rolling back a hot journal) and closes it.
void NextProcess(const std::string& table) {
  TDbfDataset ds;
  Open(ds, table, false);
  ds.Close();
}

// What dbftool reindex does: every tag rebuilt from the records, as one operation.
void Reindex(const std::string& table) {
  TDbfFile file(table);
  file.SetMode(amExclusiveOpen);
  file.OpenTable();
  TIndexFile* index = file.Indexes().Production();
  ASSERT_NE(index, nullptr);
  TJournalScope journal(file.Journal());
  file.Journal()->KeepWhole(*index);
  std::vector<std::string> tags;
  index->GetTagNames(tags);
  index->ClearIndexFile();
  for (const auto& tag : tags) file.Indexes().RebuildTag(index, tag);
  journal.Commit();
  file.CloseTable();
}

std::string NameOf(int i) { return "NOM" + std::to_string(1000 + i); }

// The sweep's size: every point of every fault kind (TALVOREN_SWEEP=full, make sweep), or in
// make test every point of kill and power cut and every other point of the others.
int Stride(FaultKind kind) {
  const char* full = std::getenv("TALVOREN_SWEEP");
  if (full != nullptr && std::string(full) == "full") return 1;
#ifdef _WIN32
  // Under wine every file call is slow: a sample of the points (every seventh).
  (void)kind;
  return 7;
#endif
  return kind == FaultKind::kKill || kind == FaultKind::kPowerCut ? 1 : 2;
}

class AtomicWriteTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AtomicWriteTest, EveryStopLeavesTheFilesAsBeforeOrAsAfter) {
  const SweepCase& c = GetParam();
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  {
    TDbfDataset ds;
    Open(ds, table, c.exclusive);
    for (int i = 0; i < c.rows; ++i) Write(ds, Op::kAppend, NameOf(i), 300);
  }
  NextProcess(table);
  const Files before = Snapshot(table);
  const int remarks = c.op == Op::kEditShorter ? 10 : 900;
  auto operate = [&] {
    if (c.op == Op::kReindex) {
      Reindex(table);
      return;
    }
    TDbfDataset ds;
    Open(ds, table, c.exclusive);
    Write(ds, c.op, "NOUVEAU", remarks);
  };
  operate();
  NextProcess(table);
  const Files after = Snapshot(table);
  if (c.op != Op::kReindex) {
    ASSERT_NE(before, after);
  }
  {
    int status = 0;
    EXPECT_EQ(RunDbftool({"check", table}, &status), "ok\n");
    Restore(table, before);
    EXPECT_EQ(RunDbftool({"check", table}, &status), "ok\n");
  }
  int tried = 0, asBefore = 0, asAfter = 0;
  for (FaultKind kind : {FaultKind::kFail, FaultKind::kNoSpace, FaultKind::kKill,
                         FaultKind::kTornKill, FaultKind::kPowerCut}) {
    for (int at = 1;; at += Stride(kind)) {
      ASSERT_LT(at, 400) << "the operation never ends";
      Restore(table, before);
      fault::ArmFault(kind, at);
      bool succeeded = false, stopped = false;
      try {
        operate();
        succeeded = true;
      } catch (const fault::TKilled&) {
        stopped = true;
      } catch (const ENotDurable&) {
        succeeded = true;  // done, and the last sync refused: said so
      } catch (const std::exception&) {
      }
      const bool happened = fault::FaultHappened();
      // A stopped process says nothing (what it would have said is never seen).
      stopped = stopped || (happened && kind != FaultKind::kFail && kind != FaultKind::kNoSpace);
      if (stopped) succeeded = false;
      if (kind == FaultKind::kPowerCut) fault::RestoreDurable();
      fault::DisarmFault();
      if (!happened) {
        ASSERT_TRUE(succeeded) << "no fault, and the operation failed";
        break;
      }
      ++tried;
      const std::string where =
          std::string(fault::FaultName(kind)) + " at call " + std::to_string(at);
      NextProcess(table);
      const Files now = Snapshot(table);
      const bool isBefore = now == before, isAfter = now == after;
      asBefore += isBefore;
      asAfter += isAfter;
      EXPECT_TRUE(isBefore || isAfter)
          << where << ": neither before nor after (table " << (now.dbf == before.dbf)
          << (now.dbf == after.dbf) << ", memo " << (now.dbt == before.dbt)
          << (now.dbt == after.dbt) << ", index " << (now.mdx == before.mdx)
          << (now.mdx == after.mdx) << ", sizes " << now.dbf.size() << "/" << before.dbf.size()
          << " " << now.dbt.size() << "/" << before.dbt.size() << " " << now.mdx.size() << "/"
          << before.mdx.size() << ", memo differs at " << FirstDifference(now.dbt, before.dbt)
          << ", index differs at " << FirstDifference(now.mdx, before.mdx) << ", after at "
          << FirstDifference(after.mdx, before.mdx) << ")";
      if (succeeded) {
        // Done (a sync refused after the commit point included: that is said as such).
        EXPECT_TRUE(isAfter) << where << ": reported done, not there";
      } else if (!stopped) {
        EXPECT_TRUE(isBefore) << where << ": reported failed, yet done";
      }
      EXPECT_EQ(Bytes(TJournal::PathFor(table)), "") << where << ": the journal left";
      if (HasFailure()) return;
    }
  }
  std::printf("%s: %d points, %d as before, %d as after, 0 repairs\n", c.name, tried, asBefore,
              asAfter);
  EXPECT_GT(tried, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicWriteTest,
    ::testing::Values(SweepCase{"AppendShared", Op::kAppend, false, 3},
                      SweepCase{"AppendExclusive", Op::kAppend, true, 3},
                      SweepCase{"AppendSplitShared", Op::kAppend, false, 28},
                      SweepCase{"AppendSplitExclusive", Op::kAppend, true, 28},
                      SweepCase{"EditLongerShared", Op::kEditLonger, false, 3},
                      SweepCase{"EditLongerExclusive", Op::kEditLonger, true, 3},
                      SweepCase{"EditShorterShared", Op::kEditShorter, false, 3},
                      SweepCase{"EditShorterExclusive", Op::kEditShorter, true, 3},
                      SweepCase{"DeleteShared", Op::kDelete, false, 3},
                      SweepCase{"DeleteExclusive", Op::kDelete, true, 3},
                      SweepCase{"Reindex", Op::kReindex, true, 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbf
