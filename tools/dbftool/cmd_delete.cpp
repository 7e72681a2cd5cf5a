// dbftool delete: marks one row deleted through the dataset (its keys leave every index).
#include "tools/dbftool/command.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/server_mode.h"

namespace dbftool {
namespace {

int RunDelete(const Arguments& arguments) {
  if (arguments.Has("--database")) return DeleteServerRow(arguments);
  const std::vector<std::string>& args = arguments.positional;
  if (args.size() != 2) throw UsageError("a table and a record number are needed");
  const int recno = ParseRecno(args[1]);
  auto ds = OpenDataset(args[0]);
  GotoRecord(*ds, recno);
  ds->Delete();
  ds->Close();
  return 0;
}

Registrar reg({"delete",
               "TABLE.dbf RECNO | --database CONN ID",
               &RunDelete,
               {{"--database", "CONN", "the exam table on a PostgreSQL server"}}});

}  // namespace
}  // namespace dbftool
