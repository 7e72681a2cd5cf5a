// The soak and crash tests' table: made by dbftool, checked record by record.
#include "worker_table.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "dbf/memo/memo_file.h"
#include "dbf/table/dbf_file.h"
#include "helpers/worker_rows.h"

namespace dbf {

// Runs dbftool as a child process and uses it to build a table, which is then read back directly
// through TDbfFile. RunDbftool merges both output streams and removes the timing line, so that
// answers can be compared. MakeWorkerTable installs the data before indexing it, and
// ExpectTableHolds compares the finished table with the rows the caller expects.
std::string RunDbftool(const std::vector<std::string>& args, int* status) {
#ifdef _WIN32
  // cmd.exe: double quotes, and the whole line quoted once more.
  std::string line = std::string("\"\"") + DBFTOOL_PATH + "\"";
  for (const auto& a : args) line += " \"" + a + "\"";
  line += " 2>&1\"";
  FILE* pipe = _popen(line.c_str(), "rb");
#else
  std::string line = std::string("'") + DBFTOOL_PATH + "'";
  for (const auto& a : args) line += " '" + a + "'";
  line += " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
#endif
  std::string out;
  // When no process could be started, status keeps the value the caller gave it.
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
#ifdef _WIN32
  const int raw = _pclose(pipe);
  if (status) *status = raw;
#else
  const int raw = pclose(pipe);
  // A child that did not exit normally, such as one ended by a signal, gives -1.
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  // The closing summary line of the long commands ("12 records checked in 0.1 s") is not
  // part of their answer.
  static const std::regex summary(
      "(^|\n)[0-9]+ (rows|records) (imported|indexed|checked|exported) in [0-9][^\n]*\n");
  // "$1" puts back the line break before the summary: "ok\n12 records checked in 0.1 s\n" becomes
  // "ok\n".
  return std::regex_replace(out, summary, "$1");
}

// Failures are recorded without stopping, so the path is returned even when a command failed.
std::string MakeWorkerTable(const std::string& dir) {
  const std::string table = dir + "/talvoren.dbf";
  int status = 0;
  const std::string made = RunDbftool({"install-data", dir}, &status);
  EXPECT_EQ(status, 0) << made;
  const std::string indexed = RunDbftool({"index", table, "NOM", "NOM"}, &status);
  EXPECT_EQ(status, 0) << indexed;
  return table;
}

void ExpectTableHolds(const std::string& path, const std::map<int, std::string>& rows,
                      const std::set<int>& deleted, bool exact,
                      const std::set<int>& memoUnchecked) {
  TDbfFile table(path);
  table.SetMode(amReadOnly);
  table.OpenTable();
  const int32_t count = table.CountRecords();
  EXPECT_EQ(table.HeaderRecordCount(), static_cast<uint32_t>(count));
  // The keys of rows are distinct, so with equal counts and each key found in the table, no record
  // goes unexamined.
  if (exact) {
    EXPECT_EQ(static_cast<size_t>(count), rows.size());
  }
  const int nom = table.FieldIndex("NOM");
  const TDbfFieldDef& nomDef = table.FieldDefs().Item(nom);
  const TDbfFieldDef& memoDef = table.FieldDefs().Item(table.FieldIndex("REMARQUES"));
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  std::string remarks;
  for (const auto& [recno, name] : rows) {
    // Must come before the load, which needs an existing record. A failed ASSERT leaves the
    // function, so later rows are not examined.
    ASSERT_LE(recno, count) << "record " << recno << " (" << name << ") is lost";
    ASSERT_EQ(table.LoadRecord(recno, record.data()), table.RecordSize());
    const std::string stored = worker_rows::Trimmed(
        std::string(reinterpret_cast<const char*>(record.data()) + nomDef.Offset(), nomDef.Size()));
    EXPECT_EQ(stored, name) << "record " << recno;
    EXPECT_TRUE(record[0] == ' ' || record[0] == '*')
        << "record " << recno << " starts with byte " << int{record[0]};
    // Compares both ways: a lost mark fails, and so does an unexpected one.
    EXPECT_EQ(record[0] == '*', deleted.count(recno) == 1) << "record " << recno;
    // Only the remarks are skipped; name and mark have been checked by now.
    if (memoUnchecked.count(recno)) continue;
    table.MemoFile()->LoadMemo(ParseMemoPointer(std::string_view(
                                   reinterpret_cast<const char*>(record.data()) + memoDef.Offset(),
                                   static_cast<size_t>(memoDef.Size()))),
                               remarks);
    // The expected remarks derive from the name found in the record, so this tests that record and
    // memo belong together.
    EXPECT_EQ(remarks, worker_rows::RemarksFor(stored)) << "the remarks of record " << recno;
  }
}

}  // namespace dbf
