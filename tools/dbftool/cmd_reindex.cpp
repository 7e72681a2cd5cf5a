// dbftool reindex TABLE.dbf [TAG]: rebuilds the tags of the production index (or one of
// them) from the records; a record slot never written becomes a deleted record.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/base/file_names.h"
#include "dbf/pager/journal.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/progress.h"

namespace dbftool {
namespace {

using namespace dbf;

// Each record slot never written (an appender took its number and stopped before writing
// it) becomes an ordinary deleted record: a blank record with the deletion mark. Runs under
// the exclusive access and inside the journal operation of the rebuild, so that the slot and
// the tags change together or not at all. A table refused for writing keeps its slots.
void MendUnwrittenSlots(TDbfFile& table) {
  if (!table.WriteRefusal().empty()) return;
  const int32_t count = table.CountRecords();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  for (int32_t r = 1; r <= count; ++r) {
    if (table.LoadRecord(r, record.data()) != table.RecordSize()) break;
    if (dbf_layout::SlotWritten(record[0])) continue;
    table.BlankRecord(record.data());
    record[0] = dbf_layout::kDeleted;
    table.SaveRecord(r, record.data());
  }
}

// An index file whose header or tag headers cannot be read does not tell its tags (names,
// expressions, options): reindex cannot know what to rebuild and guesses nothing. It refuses,
// says what is wrong and names the remedy; the files stay as they are. Does nothing when the
// open failed for another reason (the table's own error is then given).
void RefuseUnknownTags(const std::string& path) {
  std::string problem;
  try {
    TDbfFile reader(path);
    reader.SetReadDespiteDamagedIndex(true);
    OpenTableForIndex(reader, amReadOnly);
    problem = reader.IndexProblem();
  } catch (const EDbfError&) {
    return;
  }
  if (problem.empty()) return;
  const std::string mdx = CompanionFileName(path, ".mdx");
  throw std::runtime_error(
      problem + " Its tags cannot be known, so reindex cannot rebuild them: move \"" + mdx +
      "\" away, then make each tag again with \"dbftool index " + path + " TAG EXPRESSION\".");
}

int RunReindex(const Arguments& arguments) {
  const std::vector<std::string>& args = arguments.positional;
  if (args.empty() || args.size() > 2) throw UsageError("TABLE and at most one TAG");
  TDbfFile table(args[0]);
  // An index whose language driver is not the table's is opened to be rebuilt whole.
  table.Indexes().ForRebuild = true;
  table.Indexes().onLocaleError = [](int&, int& solution) { solution = lsReadOnlyKeys; };
  try {
    OpenTableForIndex(table, amExclusiveOpen);
  } catch (const EDbfError&) {
    RefuseUnknownTags(args[0]);
    throw;
  }
  TIndexFile* index = table.Indexes().Production();
  if (index == nullptr) throw std::runtime_error("\"" + args[0] + "\" has no production index.");
  // One operation of the journal: killed or failed, the index file is as it was before.
  TJournalScope journal(table.Journal());
  if (table.Journal() != nullptr) table.Journal()->KeepWhole(*index);
  MendUnwrittenSlots(table);
  std::vector<std::string> tags;
  if (args.size() == 2 && !index->ReadOnlyKeys()) {
    SelectProductionTag(table, args[1]);
    index->ClearTag();
    tags.push_back(index->SelectedName());
  } else {
    index->GetTagNames(tags);
    index->ClearIndexFile();
  }
  // One bar over every tag; the summary counts the records.
  const int32_t count = table.CountRecords();
  Progress progress("records", "indexed", static_cast<int64_t>(count) * tags.size());
  int64_t before = 0;
  table.Indexes().onRebuildProgress = [&](int32_t done, int32_t) {
    progress.Update(before + done);
  };
  try {
    for (const auto& tag : tags) {
      table.Indexes().RebuildTag(index, tag);
      before += count;
    }
  } catch (...) {
    progress.Abandon();
    throw;
  }
  table.Indexes().onRebuildProgress = nullptr;
  journal.Commit();  // durable when it ends
  table.CloseTable();
  progress.Finish(count);
  return 0;
}

Registrar reg({"reindex", "TABLE.dbf [TAG]", &RunReindex, {}});

}  // namespace
}  // namespace dbftool
