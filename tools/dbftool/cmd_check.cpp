// dbftool check TABLE.dbf: verifies every tag of the production index against the table.
// Prints "ok" (exit 0) when sound, else one line per problem (exit 1). Never writes.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dbf/index/index_check.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/progress.h"

namespace dbftool {
namespace {

using namespace dbf;

void CheckTag(TDbfFile& table, TIndexFile& index, const std::string& tag,
              std::vector<std::string>& problems, Progress& progress, int64_t before) {
  const TIndexCheckResult tree = CheckSelectedTag(index);
  for (const auto& p : tree.problems) problems.push_back(tag + ": " + p);
  if (!tree.problems.empty()) return;
  if (!index.PrepareExpression()) {
    problems.push_back(tag + ": its key expression cannot be used");
    return;
  }
  const int32_t count = table.CountRecords();
  const int keyLength = index.KeyLength();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  std::vector<std::string> keys(static_cast<size_t>(count) + 1);
  std::vector<bool> deleted(static_cast<size_t>(count) + 1, false);
  // A slot never written (its first byte neither a blank nor "*") whose record lock another
  // process holds is an append in progress: that appender waits for the lock this check
  // holds before it places its key and writes its record. Not a problem of the tag.
  std::vector<bool> inProgress(static_cast<size_t>(count) + 1, false);
  // A slot never written by an appender that stopped: no row, and no key is due for it.
  std::vector<bool> unwritten(static_cast<size_t>(count) + 1, false);
  for (int32_t r = 1; r <= count; ++r) {
    progress.Update(before + r - 1);
    table.LoadRecord(r, record.data());
    deleted[r] = record[0] == '*';
    if (!dbf_layout::SlotWritten(record[0])) {
      if (table.IsShared() && !table.AcquireSharedPageLock(r, false)) {
        inProgress[r] = true;
      } else {
        if (table.IsShared()) table.ReleasePageLock(r);
        unwritten[r] = true;
      }
    }
    keys[r].assign(reinterpret_cast<const char*>(index.KeyOfRecord(record.data())), keyLength);
  }
  std::vector<int> seen(static_cast<size_t>(count) + 1, 0);
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const auto& e = tree.entries[i];
    const std::string where =
        tag + ": entry " + std::to_string(i) + " (record " + std::to_string(e.recNo) + ")";
    if (e.recNo < 1 || e.recNo > count) {
      problems.push_back(where + " names no record of the table");
      continue;
    }
    if (++seen[e.recNo] == 2) problems.push_back(where + " holds the record a second time");
    const auto* a = reinterpret_cast<const uint8_t*>(e.key.data());
    const auto* b = reinterpret_cast<const uint8_t*>(keys[e.recNo].data());
    if (index.KeyCompare(a, b) != 0) {
      problems.push_back(where + " holds a key that is not its record's");
    }
    if (i > 0 && index.UniqueMode() != 0) {
      const auto* p = reinterpret_cast<const uint8_t*>(tree.entries[i - 1].key.data());
      if (index.KeyCompare(p, a) == 0) problems.push_back(where + " repeats a unique key");
    }
  }
  // Every record is in an ordinary tag; in a tag that refuses duplicates the key of every
  // record not marked deleted is. (A tag that silently drops duplicates need not hold a key
  // whose indexed record took another key.)
  std::map<std::string, bool> present;
  if (index.UniqueMode() != 0) {
    for (const auto& e : tree.entries) present[e.key] = true;
  }
  for (int32_t r = 1; r <= count; ++r) {
    if (inProgress[r]) continue;
    if (unwritten[r]) {
      problems.push_back(tag + ": record " + std::to_string(r) +
                         " was never written (an appender stopped before writing it)");
      continue;
    }
    if (index.UniqueMode() == 0) {
      if (seen[r] == 0) problems.push_back(tag + ": record " + std::to_string(r) + " is missing");
    } else if (index.UniqueMode() == 2 && seen[r] == 0 && !deleted[r]) {
      bool found = present.count(keys[r]) != 0;
      if (!found) {
        for (const auto& e : tree.entries) {
          if (index.KeyCompare(reinterpret_cast<const uint8_t*>(e.key.data()),
                               reinterpret_cast<const uint8_t*>(keys[r].data())) == 0) {
            found = true;
            break;
          }
        }
      }
      if (!found) {
        problems.push_back(tag + ": the key of record " + std::to_string(r) + " is missing");
      }
    }
  }
}

int RunCheck(const std::vector<std::string>& args) {
  if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) {
    throw UsageError("one table is needed");
  }
  TDbfFile table(args[0]);
  OpenTableForIndex(table, amReadOnly);
  Progress progress("records", "checked", 0);
  std::vector<std::string> problems;
  // A journal that cannot be rolled back keeps the table from being written: said first.
  if (!table.JournalProblem().empty()) problems.push_back(table.JournalProblem());
  TIndexFile* index = table.Indexes().Production();
  if (index == nullptr && table.ProductionIndexFlag()) {
    problems.push_back("the production index cannot be opened");
  }
  if (index != nullptr) {
    std::vector<std::string> tags;
    index->GetTagNames(tags);
    const int32_t count = table.CountRecords();
    // One bar over every tag; the summary counts the records.
    progress.SetTotal(static_cast<int64_t>(count) * tags.size());
    int64_t before = 0;
    for (const auto& tag : tags) {
      index->SelectTagByName(tag);
      if (index->TagBeingRebuilt()) {
        problems.push_back(tag + ": a rebuild of the tag did not finish");
        continue;
      }
      try {
        // Under the readers' lock: writers place keys and write their records under the lock
        // key maintenance takes, so the tag and the records are seen between two writes.
        TIndexReadScope read(index);
        if (index->IsShared()) index->ReloadRoot();  // the tag header as it is now
        CheckTag(table, *index, tag, problems, progress, before);
      } catch (const std::exception& e) {
        problems.push_back(tag + ": " + e.what());
      }
      before += count;
    }
  }
  progress.Finish(table.CountRecords());
  if (problems.empty()) {
    std::printf("ok\n");
    return 0;
  }
  for (const auto& p : problems) std::printf("%s\n", p.c_str());
  return 1;
}

Registrar reg({"check", "TABLE.dbf", &RunCheck});

}  // namespace
}  // namespace dbftool
