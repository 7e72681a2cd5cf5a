// dbftool walk TABLE.dbf TAG [--reverse]: the records in the order of a tag, one
// "RECNO KEY" line each.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbf/index/index_cursor.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/standard_output.h"

namespace dbftool {
namespace {

using namespace dbf;

int RunWalk(const Arguments& args) {
  const std::vector<std::string>& positional = args.positional;
  const bool reverse = args.Has("--reverse");
  if (positional.size() != 2) throw UsageError("TABLE and TAG are needed");
  TDbfFile table(positional[0]);
  OpenTableForIndex(table, amReadOnly);
  TIndexFile& index = SelectProductionTag(table, positional[1]);
  TIndexCursor cursor(&index);
  if (reverse) {
    cursor.MoveAfterLast();
  } else {
    cursor.MoveBeforeFirst();
  }
  // A sound tag holds each record once; a damaged one can lead the steps round in a circle.
  std::unordered_set<int32_t> seen;
  while (reverse ? cursor.StepPrior() : cursor.StepNext()) {
    TIndexPage* leaf = index.Leaf();
    if (!seen.insert(cursor.CurrentRecordNumber()).second) {
      throw std::runtime_error("The tag \"" + index.SelectedName() + "\" is damaged: record " +
                               std::to_string(cursor.CurrentRecordNumber()) +
                               " comes a second time (dbftool check names the damage, dbftool "
                               "reindex repairs it).");
    }
    PrintOut("%d %s\n", cursor.CurrentRecordNumber(),
             KeyText(table, index, leaf->KeyData()).c_str());
  }
  return 0;
}

Registrar reg({"walk",
               "TABLE.dbf TAG [--reverse]",
               &RunWalk,
               {{"--reverse", nullptr, "from the last entry to the first"}}});

}  // namespace
}  // namespace dbftool
