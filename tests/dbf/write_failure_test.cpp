// Writes that fail half way (disk full, I/O error): an append, an edit or a deletion through
// the dataset that fails at any one of its writes leaves the table, its memo file and its tag
// as they were before the call, and the next write works on a sound table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "common/temp_dir.h"
#include "dbf/base/errors.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_cursor.h"
#include "dbf/pager/paged_file.h"
#include "dbf/recordset/field.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "helpers/worker_rows.h"
#include "platform/stream.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using namespace testing_support;

// Writes (and length changes) counted over every stream; the one numbered `failAt` writes
// half its bytes and fails, as a full disk does.
int writesSeen = 0;
int failAt = 0;

class FailingStream : public platform::Stream {
 public:
  explicit FailingStream(std::unique_ptr<platform::Stream> inner) : inner_(std::move(inner)) {}
  platform::ReadResult ReadAt(int64_t position, void* buffer, size_t count) override {
    return inner_->ReadAt(position, buffer, count);
  }
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override {
    if (failAt > 0 && ++writesSeen == failAt) {
      inner_->WriteAt(position, buffer, count / 2);
      throw platform::EStreamError("Write error: No space left on device");
    }
    return inner_->WriteAt(position, buffer, count);
  }
  int64_t Length() override { return inner_->Length(); }
  void SetLength(int64_t length) override {
    if (failAt > 0 && ++writesSeen == failAt) {
      throw platform::EStreamError("Write error: No space left on device");
    }
    inner_->SetLength(length);
  }
  bool Writable() const override { return inner_->Writable(); }
  platform::LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return inner_->Lock(offset, length, exclusive, wait);
  }
  void Unlock(uint64_t offset, uint64_t length) override { inner_->Unlock(offset, length); }

 private:
  std::unique_ptr<platform::Stream> inner_;
};

std::unique_ptr<platform::Stream> Failing(std::unique_ptr<platform::Stream> inner,
                                          const std::string&) {
  return std::make_unique<FailingStream>(std::move(inner));
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Stem(const std::string& table) { return table.substr(0, table.size() - 4); }

struct Files {
  std::string dbf, dbt, mdx;
  bool operator==(const Files&) const = default;
};

Files Snapshot(const std::string& table) {
  return {Bytes(table), Bytes(Stem(table) + ".dbt"), Bytes(Stem(table) + ".mdx")};
}

TBookmark Mark(int recno) {
  TBookmark mark(4);
  for (int i = 0; i < 4; ++i) mark[static_cast<size_t>(i)] = static_cast<uint8_t>(recno >> (8 * i));
  return mark;
}

enum class Op { kAppend, kEdit, kDelete };

std::string NameOf(int i) {
  static const char* const kNames[] = {"MARTIN", "DUPONT", "BERNARD"};
  return i < 3 ? kNames[i] : "R" + std::to_string(100 + i);
}

struct FailureCase {
  const char* name;
  Op op;
  bool exclusive;
  int rows;  // rows before the operation (28 fill the first leaf: the next key splits it)
};

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override { TPagedFile::SetStreamFilter(&Failing); }
  void TearDown() override {
    failAt = 0;
    TPagedFile::SetStreamFilter(nullptr);
  }
  void Write(TDbfDataset& ds, Op op, const std::string& name) {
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
    ds.FieldByName("PRENOM")->SetText("Anne");
    ds.FieldByName("REMARQUES")->SetText("remarques de " + name + std::string(700, '.'));
    ds.Post();
  }
};

// Where two byte strings first differ (-1: equal).
long FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return -1;
  const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<long>(d.first - a.begin());
}

TEST_P(WriteFailureTest, EveryFailedWriteLeavesTheFilesAsBefore) {
  const FailureCase& c = GetParam();
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  auto open = [&](TDbfDataset& ds) {
    ds.SetTableName(table);
    ds.Exclusive = c.exclusive;
    ds.Open();
    ds.First();
  };
  {
    TDbfDataset ds;
    open(ds);
    for (int i = 0; i < c.rows; ++i) Write(ds, Op::kAppend, NameOf(i));
  }
  int failures = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 200) << "the operation never ends";
    const Files before = Snapshot(table);
    {
      TDbfDataset ds;
      open(ds);
      writesSeen = 0;
      failAt = k;
      bool failed = false;
      try {
        Write(ds, c.op, "NOUVEAU" + std::to_string(k));
      } catch (const std::exception&) {
        failed = true;
      }
      const bool reached = writesSeen >= k;
      failAt = 0;
      if (!reached) {
        // The operation took fewer than k writes: each of them has failed once. Undone by
        // hand, so that the end below starts from the same table.
        ASSERT_FALSE(failed);
        break;
      }
      ASSERT_TRUE(failed) << "write " << k << " failed without a word";
      ++failures;
      if (ds.State() != TDataSetState::dsBrowse) ds.Cancel();
    }
    const Files after = Snapshot(table);
    EXPECT_EQ(FirstDifference(after.dbf, before.dbf), -1) << "table, failed write " << k;
    if (c.exclusive) {
      EXPECT_EQ(FirstDifference(after.dbt, before.dbt), -1) << "memo file, failed write " << k;
    }
    EXPECT_EQ(FirstDifference(after.mdx, before.mdx), -1) << "index, failed write " << k;
    EXPECT_EQ(RunDbftool({"check", table}), "ok\n") << "after failed write " << k;
    if (HasFailure()) return;
  }
  EXPECT_GE(failures, c.op == Op::kDelete ? 1 : 3);
  std::printf("%s: %d failed writes, each undone\n", c.name, failures);
  // The last run (no write failed) did the operation once; the table is sound and holds it.
  EXPECT_EQ(RunDbftool({"check", table}), "ok\n");
  std::map<int, std::string> rows;
  std::set<int> memos;
  for (int i = 0; i < c.rows; ++i) rows[i + 1] = NameOf(i);
  for (int i = 1; i <= c.rows + 1; ++i) memos.insert(i);
  std::set<int> deleted;
  const std::string last = "NOUVEAU" + std::to_string(failures + 1);
  if (c.op == Op::kAppend) rows[c.rows + 1] = last;
  if (c.op == Op::kEdit) rows[2] = last;
  if (c.op == Op::kDelete) deleted.insert(2);
  ExpectTableHolds(table, rows, deleted, /*exact=*/true, /*memoUnchecked=*/memos);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailureTest,
                         ::testing::Values(FailureCase{"AppendShared", Op::kAppend, false, 3},
                                           FailureCase{"EditShared", Op::kEdit, false, 3},
                                           FailureCase{"DeleteShared", Op::kDelete, false, 3},
                                           FailureCase{"AppendExclusive", Op::kAppend, true, 3},
                                           FailureCase{"EditExclusive", Op::kEdit, true, 3},
                                           FailureCase{"DeleteExclusive", Op::kDelete, true, 3},
                                           FailureCase{"AppendSplitShared", Op::kAppend, false, 28},
                                           FailureCase{"AppendSplitExclusive", Op::kAppend, true,
                                                       28},
                                           FailureCase{"EditSplitShared", Op::kEdit, false, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rebuild of the tag that stops half way (here a write that fails; a killed reindex stops
// the same way) leaves the tag refused, never a tag that reads as complete with part of the
// keys; dbftool check names it and a rebuild that completes mends it.
TEST(RebuildFailure, AHalfRebuiltTagIsRefusedUntilARebuildCompletes) {
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  {
    TDbfDataset ds;
    ds.SetTableName(table);
    ds.Exclusive = true;
    ds.Open();
    for (int i = 0; i < 120; ++i) {
      ds.Insert();
      ds.FieldByName("NOM")->SetText(std::string("N").append(std::to_string(1000 + i)));
      ds.Post();
    }
  }
  TPagedFile::SetStreamFilter(&Failing);
  {
    TDbfFile file(table);
    file.SetMode(amExclusiveOpen);
    file.OpenTable();
    TIndexFile* index = file.Indexes().Production();
    ASSERT_NE(index, nullptr);
    index->SelectTagByName("NOM");
    index->ClearTag();
    writesSeen = 0;
    failAt = 6;  // after the first leaves of the new tree
    EXPECT_THROW(file.Indexes().RebuildTag(index, "NOM"), std::exception);
    failAt = 0;
    try {
      file.CloseTable();
    } catch (const std::exception&) {
    }
  }
  TPagedFile::SetStreamFilter(nullptr);
  for (AccessMode mode : {amReadOnly, amExclusiveOpen}) {
    TDbfFile file(table);
    file.SetMode(mode);
    file.OpenTable();
    TIndexFile* index = file.Indexes().Production();
    ASSERT_NE(index, nullptr);
    index->SelectTagByName("NOM");
    TIndexCursor cursor(index);
    EXPECT_THROW(
        {
          cursor.MoveBeforeFirst();
          while (cursor.StepNext()) {
          }
        },
        EIndexDamaged);
  }
  int status = 0;
  EXPECT_EQ(RunDbftool({"check", table}, &status), "NOM: a rebuild of the tag did not finish\n");
  EXPECT_EQ(status, 1);
  RunDbftool({"reindex", table}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunDbftool({"check", table}), "ok\n");
}

// A power cut: the system's cache is lost, the disk keeps what was synced. The stream keeps
// each file's content as of its last sync (or as it was before this run opened it); from the
// cut on every write fails, and afterwards the files are put back to that content.
struct PowerCut : std::runtime_error {
  PowerCut() : std::runtime_error("power cut") {}
};

std::map<std::string, std::string> onDisk;
int cutAt = 0;
int writesBeforeCut = 0;

std::string Contents(platform::Stream& stream) {
  std::string bytes(static_cast<size_t>(stream.Length()), '\0');
  if (!bytes.empty()) stream.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

class PowerCutStream : public platform::Stream {
 public:
  PowerCutStream(std::unique_ptr<platform::Stream> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {
    if (onDisk.count(path_) == 0) onDisk[path_] = Contents(*inner_);
  }
  platform::ReadResult ReadAt(int64_t position, void* buffer, size_t count) override {
    return inner_->ReadAt(position, buffer, count);
  }
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override {
    Count();
    return inner_->WriteAt(position, buffer, count);
  }
  int64_t Length() override { return inner_->Length(); }
  void SetLength(int64_t length) override {
    Count();
    inner_->SetLength(length);
  }
  bool Writable() const override { return inner_->Writable(); }
  void Sync() override {
    if (writesBeforeCut >= cutAt) throw PowerCut();
    onDisk[path_] = Contents(*inner_);
  }
  platform::LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return inner_->Lock(offset, length, exclusive, wait);
  }
  void Unlock(uint64_t offset, uint64_t length) override { inner_->Unlock(offset, length); }

 private:
  void Count() {
    if (++writesBeforeCut >= cutAt) throw PowerCut();
  }
  std::unique_ptr<platform::Stream> inner_;
  std::string path_;
};

std::unique_ptr<platform::Stream> WithPowerCut(std::unique_ptr<platform::Stream> inner,
                                               const std::string& path) {
  return std::make_unique<PowerCutStream>(std::move(inner), path);
}

TEST(PowerCut, EveryPostThatReturnedIsThereAndCheckSaysOk) {
  std::mt19937 random(1216);
  int cuts = 0;
  for (int run = 0; run < 8; ++run) {
    TempDir dir;
    const std::string table = MakeWorkerTable(dir.path());
    onDisk.clear();
    writesBeforeCut = 0;
    cutAt = 1 + static_cast<int>(random() % 400);
    TPagedFile::SetStreamFilter(&WithPowerCut);
    std::map<int, std::string> rows;  // what every post that returned wrote
    bool cut = false;
    try {
      TDbfDataset ds;
      ds.SetTableName(table);
      ds.Open();
      for (int i = 0; i < 40; ++i) {
        const std::string name = worker_rows::NameFor(1, i);
        const bool edit = i % 4 == 3 && !rows.empty();
        if (edit) {
          ds.GotoBookmark(Mark(rows.begin()->first));
          ds.Edit();
        } else {
          ds.Insert();
        }
        ds.FieldByName("NOM")->SetText(name);
        ds.FieldByName("REMARQUES")->SetText(worker_rows::RemarksFor(name));
        ds.Post();
        if (edit) {
          rows.begin()->second = name;
        } else {
          rows[static_cast<int>(rows.size()) + 1] = name;
        }
      }
    } catch (const PowerCut&) {
      cut = true;
    }
    TPagedFile::SetStreamFilter(nullptr);
    if (cut) ++cuts;
    for (const auto& [path, bytes] : onDisk) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    EXPECT_EQ(RunDbftool({"check", table}), "ok\n") << "cut at write " << cutAt;
    ExpectTableHolds(table, rows, {}, /*exact=*/true);
    if (HasFailure()) return;
  }
  EXPECT_GT(cuts, 4);
  std::printf("power cuts: %d, each leaving every post that returned\n", cuts);
}

}  // namespace
}  // namespace dbf
