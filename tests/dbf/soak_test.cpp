// Several writer processes on the delivered table at once (appends with remarks, edits that
// move keys, deletions, walks of the tag NOM), then the table checked against their logs.
// TALVOREN_SOAK_SCALE multiplies the steps (make soak runs a large one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "helpers/worker_rows.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using namespace testing_support;

int Scale() {
  const char* text = std::getenv("TALVOREN_SOAK_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

TEST(Soak, FourWritersLeaveEveryRowTheirLogsName) {
  TempDir dir;
  const std::string table = MakeWorkerTable(dir.path());
  constexpr int kWorkers = 4;
  const int steps = 150 * Scale();
  std::vector<std::unique_ptr<ChildProcess>> workers;
  for (int id = 1; id <= kWorkers; ++id) {
    workers.push_back(std::make_unique<ChildProcess>(
        HelperPath("table_worker"),
        std::vector<std::string>{"soak", table, std::to_string(id), std::to_string(steps),
                                 std::to_string(1000 + id)}));
  }
  // check while the writers write: it sees the table between two writes, so it has nothing
  // to report.
  int checks = 0, falseAlarms = 0;
  std::string firstAlarm;
  for (int i = 0; i < 4 * Scale(); ++i) {
    const std::string answer = RunDbftool({"check", table});
    ++checks;
    if (answer != "ok\n") {
      ++falseAlarms;
      if (firstAlarm.empty()) firstAlarm = answer;
    }
  }
  // What the logs say the table holds: record number -> name, or deleted.
  std::map<int, std::string> rows;
  std::set<int> deleted;
  int walks = 0;
  bool failed = false;
  int restarts = 0, walkAnomalies = 0;
  std::string firstAnomaly;
  for (auto& w : workers) {
    for (;;) {
      const std::string line = w->ReadLine();
      ASSERT_FALSE(line.empty()) << "a worker ended without a word";
      if (line.rfind("error", 0) == 0) {
        ADD_FAILURE() << line;
        failed = true;
        break;
      }
      if (line == "done") break;
      std::istringstream in(line);
      std::string step;
      int recno = 0;
      std::string name;
      in >> step;
      if (step == "begin") continue;
      if (step == "walk") {
        ++walks;
        int entries = 0, again = 0, anomalies = 0;
        std::string word;
        in >> entries >> word >> again >> word >> anomalies;
        restarts += again;
        if (anomalies > 0) {
          walkAnomalies += anomalies;
          if (firstAnomaly.empty()) firstAnomaly = line;
        }
        continue;
      }
      in >> recno >> name;
      if (step == "append") {
        ASSERT_EQ(rows.count(recno), 0u) << "record " << recno << " appended twice";
        rows[recno] = name;
      } else if (step == "edit") {
        rows[recno] = name;
      } else if (step == "delete") {
        deleted.insert(recno);
      }
    }
    EXPECT_EQ(w->Finish(), failed ? 1 : 0);
    failed = false;
  }
  EXPECT_EQ(RunDbftool({"check", table}), "ok\n");
  EXPECT_GT(walks, 0);
  // Each step of a walk runs under the readers' lock: it never meets a page in the middle of a
  // change, and a walk returns each of the walker's own rows (there for the whole walk) once.
  std::printf("walks: %d, begun again: %d, anomalies: %d%s%s\n", walks, restarts, walkAnomalies,
              firstAnomaly.empty() ? "" : "; first: ", firstAnomaly.c_str());
  EXPECT_EQ(walkAnomalies, 0) << firstAnomaly;
  std::printf("checks during the writes: %d, false alarms: %d\n", checks, falseAlarms);
  EXPECT_EQ(falseAlarms, 0) << firstAlarm;
  EXPECT_EQ(restarts, 0) << "a walk met a tree in the middle of a change";
  if (HasFailure()) return;  // a worker stopped early: its log does not name all it did
  ExpectTableHolds(table, rows, deleted, /*exact=*/true);
}

}  // namespace
}  // namespace dbf
