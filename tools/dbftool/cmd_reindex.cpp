// dbftool reindex TABLE.dbf [TAG]: rebuilds the tags of the production index (or one of
// them) from the records.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/pager/journal.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/progress.h"

namespace dbftool {
namespace {

using namespace dbf;

int RunReindex(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (!a.empty() && a[0] == '-') throw UsageError("unknown option " + a);
  }
  if (args.empty() || args.size() > 2) throw UsageError("TABLE and at most one TAG");
  TDbfFile table(args[0]);
  // An index whose language driver is not the table's is opened to be rebuilt whole.
  table.Indexes().ForRebuild = true;
  table.Indexes().onLocaleError = [](int&, int& solution) { solution = lsReadOnlyKeys; };
  OpenTableForIndex(table, amExclusiveOpen);
  TIndexFile* index = table.Indexes().Production();
  if (index == nullptr) throw std::runtime_error("\"" + args[0] + "\" has no production index.");
  // One operation of the journal: killed or failed, the index file is as it was before.
  TJournalScope journal(table.Journal());
  if (table.Journal() != nullptr) table.Journal()->KeepWhole(*index);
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

Registrar reg({"reindex", "TABLE.dbf [TAG]", &RunReindex});

}  // namespace
}  // namespace dbftool
