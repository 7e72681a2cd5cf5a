// A writer killed (SIGKILL) at random points inside appends, edits, deletions and memo
// saves, many times with fixed seeds. After every kill the next opener rolls back the journal
// the writer left: the table opens with its record count equal to the file's, every completed
// change reads back, the change under way is there whole or not at all (its remarks with it),
// and dbftool check says ok without any repair.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "dbf/table/dbf_file.h"
#include "helpers/worker_rows.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using namespace testing_support;

int Kills() {
  const char* text = std::getenv("TALVOREN_SOAK_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  return 60 * (scale > 0 ? scale : 1);
}

std::string NameAt(TDbfFile& table, int recno, bool* deleted) {
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  table.LoadRecord(recno, record.data());
  const TDbfFieldDef& f = table.FieldDefs().Item(table.FieldIndex("NOM"));
  *deleted = record[0] == '*';
  return worker_rows::Trimmed(
      std::string(reinterpret_cast<const char*>(record.data()) + f.Offset(), f.Size()));
}

// A problem line of dbftool check without its numbers: the kind of damage.
std::string Kind(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
    } else {
      out += c;
    }
  }
  return out;
}

TEST(Crash, KilledWriterLeavesASoundTableWithoutRepair) {
  TempDir dir;
  const std::string path = MakeWorkerTable(dir.path());
  std::map<int, std::string> rows;  // what completed changes left
  std::set<int> deleted;
  std::map<std::string, int> damage;  // kind of damage -> times seen
  // Records whose edit was killed after its remarks were rewritten in place and before the
  // record itself: the record is the old one, its memo blocks may hold the new text.
  std::set<int> memoUnchecked;
  std::mt19937 rng(20241117);
  const int kills = Kills();
  for (int round = 0; round < kills; ++round) {
    ChildProcess writer(HelperPath("table_worker"),
                        {"crash", path, std::to_string(round + 1), std::to_string(round)});
    // Let it complete a few steps, then kill it at a random moment of the next ones.
    const int steps = 1 + static_cast<int>(rng() % 6);
    std::vector<std::string> lines;
    for (int i = 0; i < steps; ++i) {
      lines.push_back(writer.ReadLine());
      ASSERT_NE(lines.back().rfind("error", 0), 0u) << lines.back();
    }
    usleep(static_cast<useconds_t>(rng() % 3000));
    writer.Kill();
    for (std::string line = writer.ReadLine(); !line.empty(); line = writer.ReadLine()) {
      lines.push_back(line);
    }
    writer.Finish();

    // The change under way when the kill came, if any.
    std::string pending;
    for (const auto& line : lines) {
      std::istringstream in(line);
      std::string step, name;
      int recno = 0;
      in >> step;
      if (step == "begin") {
        pending = line;
        continue;
      }
      ASSERT_NE(step, "error") << line;
      if (step == "walk") continue;
      pending.clear();
      in >> recno >> name;
      if (step == "append") rows[recno] = name;
      if (step == "edit") {
        rows[recno] = name;
        memoUnchecked.erase(recno);
      }
      if (step == "delete") deleted.insert(recno);
    }

    // It opens, read-write, and the count follows the file.
    {
      TDbfFile table(path);
      table.SetMode(amSharedOpen);
      ASSERT_NO_THROW(table.OpenTable()) << "after " << pending;
      const int32_t count = table.CountRecords();
      EXPECT_EQ(table.HeaderRecordCount(), static_cast<uint32_t>(count));
      const int known = rows.empty() ? 0 : rows.rbegin()->first;
      ASSERT_GE(count, known) << "a completed append is lost after " << pending;
      std::string log;
      for (const auto& l : lines) log += l + "\n";
      ASSERT_LE(count, known + 1) << "after " << pending << "; the writer said:\n" << log;
      // The change under way either happened whole or not at all, as far as the record goes.
      std::istringstream in(pending);
      std::string begin, step, name;
      int recno = 0;
      in >> begin >> step;
      if (step == "append" && count == known + 1) {
        in >> name;
        bool isDeleted = false;
        EXPECT_EQ(NameAt(table, count, &isDeleted), name);
        rows[count] = name;
      } else if (step == "edit" || step == "delete") {
        in >> recno >> name;
        bool isDeleted = false;
        const std::string now = NameAt(table, recno, &isDeleted);
        if (step == "edit") {
          EXPECT_TRUE(now == name || now == rows[recno]) << now << " after " << pending;
          // The journal takes the remarks back with the record: they always match it.
          rows[recno] = now;
        } else if (isDeleted) {
          deleted.insert(recno);
        }
      }
      table.CloseTable();
    }

    // Sound without any repair: the journal the killed writer left was rolled back by the
    // open above.
    int status = 0;
    const std::string report = RunDbftool({"check", path}, &status);
    if (status != 0) {
      std::istringstream in(report);
      for (std::string line; std::getline(in, line);) ++damage[Kind(line)];
    }
    EXPECT_EQ(report, "ok\n") << "after " << pending;
    if (HasFailure()) break;
  }
  ExpectTableHolds(path, rows, deleted, /*exact=*/true, memoUnchecked);
  std::string summary = "kills: " + std::to_string(kills) + "; damage found by check:";
  for (const auto& [kind, times] : damage) summary += "\n  " + std::to_string(times) + "x " + kind;
  summary += "\n  edits killed between their remarks and their record: " +
             std::to_string(memoUnchecked.size());
  std::printf("%s\n", summary.c_str());
}

}  // namespace
}  // namespace dbf
