// dbftool index TABLE.dbf TAG EXPRESSION [--unique|--primary] [--descending]: makes a tag of
// the table's production index (the index file is made when missing) and fills it.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/expr/dbf_parser.h"
#include "dbf/pager/journal.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/progress.h"

namespace dbftool {
namespace {

using namespace dbf;

int RunIndex(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  TIndexOptions options = IndexOptionBit(ixExpression);
  bool unique = false;
  bool primary = false;
  for (const auto& a : args) {
    if (a == "--unique") {
      unique = true;
    } else if (a == "--primary") {
      primary = true;
    } else if (a == "--descending") {
      options |= IndexOptionBit(ixDescending);
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) throw UsageError("TABLE, TAG and EXPRESSION are needed");
  if (unique && primary) throw UsageError("--unique and --primary exclude each other");
  if (unique) options |= IndexOptionBit(ixUnique);
  if (primary) options |= IndexOptionBit(ixPrimary);
  const std::string& tag = positional[1];
  if (tag.find('.') != std::string::npos || tag.find('/') != std::string::npos) {
    throw UsageError("a tag name has no extension or directory");
  }
  TDbfFile table(positional[0]);
  OpenTableForIndex(table, amExclusiveOpen);
  // An expression that does not compile is refused with the compiler's words (an unknown
  // field is named), before any index file is touched.
  {
    TDbfParser parser(&table);
    parser.SetExpression(positional[2]);
    if (parser.ResultKind() == ekUnknown) {
      const std::string& error = parser.LastCompileError();
      throw std::runtime_error(error.empty() ? "Empty expression" : error);
    }
  }
  // One operation of the journal: killed or failed, the table and its index are as before.
  TJournalScope journal(table.Journal());
  if (table.Journal() != nullptr && table.Indexes().Production() != nullptr) {
    table.Journal()->KeepWhole(*table.Indexes().Production());
  }
  const bool hadFlag = table.ProductionIndexFlag();
  const int32_t count = table.CountRecords();
  Progress progress("records", "indexed", count);
  table.Indexes().onRebuildProgress = [&](int32_t done, int32_t) { progress.Update(done); };
  try {
    if (table.Indexes().OpenIndex(tag, positional[2], true, options) == nullptr) {
      throw std::runtime_error("The tag \"" + tag + "\" could not be made.");
    }
  } catch (...) {
    progress.Abandon();
    throw;
  }
  table.Indexes().onRebuildProgress = nullptr;
  // A new production index: the table header says so.
  if (!hadFlag && table.ProductionIndexFlag()) table.StoreHeader();
  journal.Commit();  // durable when it ends
  table.CloseTable();
  progress.Finish(count);
  return 0;
}

Registrar reg({"index", "TABLE.dbf TAG EXPRESSION [--unique|--primary] [--descending]", &RunIndex});

}  // namespace
}  // namespace dbftool
