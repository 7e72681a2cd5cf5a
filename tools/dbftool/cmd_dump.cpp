// dbftool dump TABLE.dbf [--deleted] [--no-memo] [--code-page N]: every record as one JSON object
// per line; dump --database CONN: every row of the exam table on a server.
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/base/errors.h"
#include "dbf/table/dbf_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/read_options.h"
#include "tools/dbftool/server_mode.h"
#include "tools/dbftool/standard_output.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {
namespace {

using namespace dbf;

int RunDump(const Arguments& args) {
  if (args.Has("--database")) return DumpServerRows(args);
  const bool deleted = args.Has("--deleted");
  const ReadOptions options = ReadOptionsOf(args);
  const std::string path = OneTable(args);

  TDbfFile table(path);
  ApplyReadOptions(options, table);
  OpenForReading([&] { OpenReadOnly(table); }, [&] { return &table; });
  const TDbfFieldDefs& fields = table.FieldDefs();
  std::vector<std::string> names;
  for (int i = 0; i < fields.Count(); ++i) {
    names.push_back(JsonString(TextToUtf8(table, fields.Item(i).FieldName())));
  }
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  const int32_t count = table.CountRecords();
  for (int32_t n = 1; n <= count; ++n) {
    if (table.LoadRecord(n, record.data()) != table.RecordSize()) break;
    const bool written = dbf_layout::SlotWritten(record[0]);
    const bool isDeleted = record[0] == dbf_layout::kDeleted || !written;
    if (isDeleted && !deleted) continue;
    if (!written) {
      // A slot never written holds no values.
      PrintOut("{\"recno\":%d,\"deleted\":true,\"never_written\":true}\n", n);
      continue;
    }
    std::string line = "{\"recno\":" + std::to_string(n) +
                       ",\"deleted\":" + (isDeleted ? "true" : "false") + ",\"values\":{";
    bool first = true;
    for (int i = 0; i < fields.Count(); ++i) {
      if (fields.Item(i).IsSystemField()) continue;  // _NullFlags is no column
      if (!first) line += ",";
      first = false;
      try {
        line += names[static_cast<size_t>(i)] + ":" + FieldValueJson(table, i, record.data());
      } catch (const EMemoDamaged& e) {
        throw EDbfError("Record " + std::to_string(n) + ", field " + fields.Item(i).FieldName() +
                        ": " + e.what());
      }
    }
    line += "}}";
    PrintOut("%s\n", line.c_str());
  }
  return 0;
}

Registrar reg({"dump", "TABLE.dbf [--deleted] [--no-memo] [--code-page N] | --database CONN",
               &RunDump,
               WithReadOptions({{"--database", "CONN", "the exam table on a PostgreSQL server"},
                                {"--deleted", nullptr, "deleted records too"}})});

}  // namespace
}  // namespace dbftool
