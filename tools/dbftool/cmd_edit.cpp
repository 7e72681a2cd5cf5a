// dbftool edit: changes fields of one row through the dataset, under the row's lock.
#include "tools/dbftool/command.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/server_mode.h"

namespace dbftool {
namespace {

int RunEdit(const Arguments& arguments) {
  if (arguments.Has("--database")) return EditServerRow(arguments);
  const std::vector<std::string>& args = arguments.positional;
  if (args.size() < 3) throw UsageError("a table, a record number and FIELD=VALUE are needed");
  const int recno = ParseRecno(args[1]);
  auto ds = OpenDataset(args[0]);
  GotoRecord(*ds, recno);
  ds->Edit();
  for (size_t i = 2; i < args.size(); ++i) {
    const auto [field, value] = SplitAssignment(args[i]);
    SetUserValue(*ds, field, value);
  }
  ds->Post();
  ds->Close();
  return 0;
}

Registrar reg({"edit",
               "TABLE.dbf RECNO FIELD=VALUE... | --database CONN ID FIELD=VALUE...",
               &RunEdit,
               {{"--database", "CONN", "the exam table on a PostgreSQL server"}}});

}  // namespace
}  // namespace dbftool
