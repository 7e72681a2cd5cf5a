// dbftool append: adds one row through the dataset (index keys, memos, locks, translation).
#include <cstdio>

#include "tools/dbftool/command.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/server_mode.h"

namespace dbftool {
namespace {

int RunAppend(const Arguments& args) {
  if (args.Has("--database")) return AppendServerRow(args);
  const std::vector<std::string>& values = args.positional;
  if (values.size() < 2) throw UsageError("a table and at least one FIELD=VALUE are needed");
  auto ds = OpenDataset(values[0]);
  ds->Insert();
  for (size_t i = 1; i < values.size(); ++i) {
    const auto [field, value] = SplitAssignment(values[i]);
    SetUserValue(*ds, field, value);
  }
  ds->Post();
  ds->Close();
  return 0;
}

Registrar reg({"append",
               "TABLE.dbf FIELD=VALUE... | --database CONN FIELD=VALUE...",
               &RunAppend,
               {{"--database", "CONN", "the exam table on a PostgreSQL server"}}});

}  // namespace
}  // namespace dbftool
