// The journal met by the next process: a hot one is read through by a reader (nothing
// written) and rolled back by an opener that may write; a live one (its writer holds the
// writers' lock) is left alone; one that is not ours, or whose files another program has
// written since, is never replayed and keeps the table from being written, and dbftool check
// says why; a header torn before anything was written protected nothing and is dropped.
#include "dbf/pager/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/recordset/field.h"
#include "dbf/table/dbf_file.h"
#include "support/fault_stream.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using fault::FaultKind;
using testing_support::TempDir;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Stem(const std::string& table) { return table.substr(0, table.size() - 4); }

struct Files {
  std::string dbf, dbt, mdx;
  bool operator==(const Files&) const = default;
};

Files Snapshot(const std::string& table) {
  return {Bytes(table), Bytes(Stem(table) + ".dbt"), Bytes(Stem(table) + ".mdx")};
}

void Append(const std::string& table, const std::string& name) {
  TDbfDataset ds;
  ds.SetTableName(table);
  ds.Open();
  ds.Insert();
  ds.FieldByName("NOM")->SetText(name);
  ds.FieldByName("REMARQUES")->SetText("remarques de " + name);
  ds.Post();
}

int32_t CountAsRead(const std::string& table, AccessMode mode, std::string* refusal = nullptr) {
  TDbfFile file(table);
  file.SetMode(mode);
  file.OpenTable();
  if (refusal) *refusal = file.WriteRefusal();
  return file.CountRecords();
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = MakeWorkerTable(dir_.path());
    for (int i = 0; i < 3; ++i) Append(table_, "NOM" + std::to_string(i));
    before_ = Snapshot(table_);
  }
  // An append killed after its files were written and synced, before its journal was
  // emptied: the journal it leaves is hot.
  void LeaveHotJournal() {
    fault::ArmFault(FaultKind::kFail, 100000);
    Append(table_, "NOUVEAU");
    const int calls = fault::FaultCallsSeen();
    fault::DisarmFault();
    // The latest stop that leaves the journal with content: the files written and synced,
    // the journal not emptied yet.
    for (int at = calls; at > 0; --at) {
      Put(table_, before_.dbf);
      Put(Stem(table_) + ".dbt", before_.dbt);
      Put(Stem(table_) + ".mdx", before_.mdx);
      std::filesystem::remove(Journal());
      fault::ArmFault(FaultKind::kKill, at);
      try {
        Append(table_, "NOUVEAU");
      } catch (const std::exception&) {
      }
      fault::DisarmFault();
      if (Bytes(Journal()) != "" && Snapshot(table_) != before_) return;
    }
    FAIL() << "no stop leaves a hot journal";
  }
  std::string Journal() const { return TJournal::PathFor(table_); }

  TempDir dir_;
  std::string table_;
  Files before_;
};

TEST_F(JournalTest, AReaderReadsThroughAHotJournalAndWritesNothing) {
  LeaveHotJournal();
  const Files left = Snapshot(table_);
  const std::string journal = Bytes(Journal());
  EXPECT_EQ(CountAsRead(table_, amReadOnly), 3);
  int status = 0;
  EXPECT_EQ(RunDbftool({"check", table_}, &status), "ok\n");
  const std::string dump = RunDbftool({"dump", table_}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dump.find("NOUVEAU"), std::string::npos) << dump;
  EXPECT_EQ(Snapshot(table_), left);
  EXPECT_EQ(Bytes(Journal()), journal);
  // The first opener that may write rolls it back.
  EXPECT_EQ(CountAsRead(table_, amSharedOpen), 3);
  EXPECT_EQ(Snapshot(table_), before_);
  EXPECT_EQ(Bytes(Journal()), "");
}

TEST_F(JournalTest, TheNextWriterRollsBackAJournalLeftWhileItHadTheTableOpen) {
  TDbfDataset ds;
  ds.SetTableName(table_);
  ds.Open();
  LeaveHotJournal();
  ds.Insert();
  ds.FieldByName("NOM")->SetText("SUIVANT");
  ds.Post();
  ds.Close();
  EXPECT_EQ(Bytes(Journal()), "");
  EXPECT_EQ(RunDbftool({"check", table_}), "ok\n");
  const std::string dump = RunDbftool({"dump", table_});
  EXPECT_EQ(dump.find("NOUVEAU"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"recno\":4,\"deleted\":false,\"values\":{\"NOM\":\"SUIVANT\""),
            std::string::npos)
      << dump;
}

TEST_F(JournalTest, AJournalWhoseWriterIsAliveIsLeftAlone) {
  TDbfFile writer(table_);
  writer.SetMode(amSharedOpen);
  writer.OpenTable();
  TJournalScope operation(writer.Journal());
  // One byte of the header changed under the writers' lock: journaled first.
  const uint8_t day = 9;
  writer.WriteBlock(3, &day, 1);
  ASSERT_NE(Bytes(Journal()), "");
  EXPECT_EQ(static_cast<uint8_t>(Bytes(table_)[3]), day);
  {
    TDbfFile reader(table_);
    reader.SetMode(amReadOnly);
    reader.OpenTable();
    // The reader sees the file as it is, not the writer's before-images.
    EXPECT_EQ(reader.Header()[3], day);
  }
  EXPECT_NE(Bytes(Journal()), "");
}

TEST_F(JournalTest, AJournalWhoseFilesChangedSinceIsNeverReplayed) {
  LeaveHotJournal();
  const std::string journal = Bytes(Journal());
  // Another program has written the table since: it is now far longer than the journal
  // allows.
  std::filesystem::resize_file(
      table_, TJournal::GrowthBound(static_cast<int64_t>(before_.dbf.size())) + 1024);
  const Files left = Snapshot(table_);
  std::string refusal;
  CountAsRead(table_, amSharedOpen, &refusal);
  EXPECT_NE(refusal.find("-journal\" of an interrupted write does not match"), std::string::npos)
      << refusal;
  EXPECT_EQ(Snapshot(table_), left);
  EXPECT_EQ(Bytes(Journal()), journal);
#ifndef _WIN32  // dbftool reads the long table record by record: too slow under wine
  int status = 0;
  const std::string report = RunDbftool({"check", table_}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(report.find("move the journal away"), std::string::npos) << report;
  const std::string append = RunDbftool({"append", table_, "NOM=X"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(append.find(Journal()), std::string::npos) << append;
#endif
}

TEST_F(JournalTest, AFileThatIsNoJournalOfOursIsNeverReplayed) {
  Put(Journal(), "notes of another program\n");
  std::string refusal;
  EXPECT_EQ(CountAsRead(table_, amSharedOpen, &refusal), 3);
  EXPECT_NE(refusal.find("is not a journal of this program"), std::string::npos) << refusal;
  EXPECT_EQ(Bytes(Journal()), "notes of another program\n");
  EXPECT_EQ(Snapshot(table_), before_);
  int status = 0;
  RunDbftool({"check", table_}, &status);
  EXPECT_EQ(status, 1);
}

TEST_F(JournalTest, AJournalTornInItsHeaderProtectedNothingAndIsDropped) {
  Put(Journal(), std::string(TJournal::kMagic) + "torn");
  std::string refusal;
  EXPECT_EQ(CountAsRead(table_, amSharedOpen, &refusal), 3);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(Bytes(Journal()), "");
  EXPECT_EQ(Snapshot(table_), before_);
}

}  // namespace
}  // namespace dbf
