// The header's record count against the records in the file while several processes append
// at once: a reader that looks as readers do (with the writers held, the table's header lock
// among them) never finds a count above the whole records the file holds, and when the
// appenders are done the two agree with the rows appended.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/temp_dir.h"
#include "dbf/table/dbf_file.h"
#include "support/worker_table.h"

namespace dbf {
namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;

struct CountOnDisk {
  int64_t headerCount = 0;
  int64_t wholeRecords = 0;
};

// The count at offset 4 and the whole records after the header, as the file holds them now.
CountOnDisk Look(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CountOnDisk seen;
  if (bytes.size() < 12) return seen;
  const auto byte = [&](size_t i) { return static_cast<int64_t>(static_cast<uint8_t>(bytes[i])); };
  seen.headerCount = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
  const int64_t header = byte(8) | byte(9) << 8;
  const int64_t size = byte(10) | byte(11) << 8;
  const int64_t length = static_cast<int64_t>(bytes.size());
  seen.wholeRecords = length > header && size > 0 ? (length - header) / size : 0;
  return seen;
}

#ifndef _WIN32
TEST(RecordCountRace, ACountOnDiskNeverExceedsTheRecordsInTheFile) {
  constexpr int kRounds = 3;
  constexpr int kAppenders = 3;
  constexpr int kRows = 5;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string path = MakeWorkerTable(dir.path());
    const int64_t start = Look(path).headerCount;
    ASSERT_EQ(start, Look(path).wholeRecords);
    // Each appender: a shell that waits for one line, then runs dbftool append kRows times.
    std::vector<std::unique_ptr<ChildProcess>> appenders;
    for (int a = 0; a < kAppenders; ++a) {
      const std::string script =
          "echo ready; read go; i=0; while [ $i -lt " + std::to_string(kRows) + " ]; do '" +
          DBFTOOL_PATH + "' append '" + path + "' NOM=P" + std::to_string(a) +
          "N$i >/dev/null 2>&1 || { echo failed; exit 1; }; i=$((i+1)); done; echo done";
      appenders.push_back(
          std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", script}));
      ASSERT_EQ(appenders.back()->ReadLine(), "ready") << "appender " << a;
    }
    TDbfFile reader(path);
    reader.SetMode(amSharedOpen);
    reader.OpenTable();
    for (auto& appender : appenders) appender->WriteLine("go");
    const int64_t total = start + kAppenders * kRows;
    int looks = 0;
    CountOnDisk seen;
    // Looks until every row is in; an appender that stops short ends the looks below.
    for (int i = 0; i < 200000; ++i) {
      reader.WhileWritersWait([&] { seen = Look(path); });
      ++looks;
      ASSERT_LE(seen.headerCount, seen.wholeRecords)
          << "round " << round << ", look " << looks << ": the header counts " << seen.headerCount
          << " records, the file holds " << seen.wholeRecords;
      if (seen.wholeRecords >= total && seen.headerCount >= total) break;
    }
    reader.CloseTable();
    for (int a = 0; a < kAppenders; ++a) {
      std::string line, last;
      while (!(line = appenders[a]->ReadLine()).empty()) last = line;
      EXPECT_EQ(last, "done") << "appender " << a;
      EXPECT_EQ(appenders[a]->Finish(), 0) << "appender " << a;
    }
    const CountOnDisk end = Look(path);
    EXPECT_EQ(end.headerCount, total) << "round " << round;
    EXPECT_EQ(end.wholeRecords, total) << "round " << round;
    EXPECT_GT(looks, 0);
  }
}

#endif

}  // namespace
}  // namespace dbf
