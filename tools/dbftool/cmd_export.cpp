// dbftool export TABLE.dbf --csv|--sqlite|--sql FILE [--excel-fr] [--deleted] [--replace]
// [--no-memo] [--code-page N]:
// the table's records in another format, the values as dump shows them. The output file
// appears only once it is complete.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dbftool/command.h"
#include "tools/dbftool/export_writer.h"
#include "tools/dbftool/output_file.h"
#include "tools/dbftool/progress.h"
#include "tools/dbftool/read_options.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {
namespace {

using namespace dbf;

struct ExportArgs {
  std::string table;
  std::string format;  // "--csv", "--sqlite" or "--sql"
  std::string output;
  bool excel_fr = false;
  bool deleted = false;
  bool replace = false;
};

ExportArgs ParseArgs(const std::vector<std::string>& args) {
  ExportArgs a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--csv" || arg == "--sqlite" || arg == "--sql") {
      if (!a.format.empty()) throw UsageError("one of --csv, --sqlite and --sql only");
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(arg + " needs a file");
      a.format = arg;
      a.output = args[++i];
    } else if (arg == "--excel-fr") {
      a.excel_fr = true;
    } else if (arg == "--deleted") {
      a.deleted = true;
    } else if (arg == "--replace") {
      a.replace = true;
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else if (a.table.empty()) {
      a.table = arg;
    } else {
      throw UsageError("one table only");
    }
  }
  if (a.table.empty()) throw UsageError("no table named");
  if (a.format.empty()) throw UsageError("--csv, --sqlite or --sql is needed");
  if (a.excel_fr && a.format != "--csv") throw UsageError("--excel-fr goes with --csv");
  return a;
}

std::unique_ptr<ExportWriter> MakeWriter(const ExportArgs& a, const std::string& path) {
  if (a.format == "--csv") return MakeCsvWriter(path, a.excel_fr);
#ifndef TALVOREN_NO_SQLITE
  if (a.format == "--sqlite") return MakeSqliteWriter(path);
#endif
  return MakeSqlWriter(path);
}

int RunExport(const std::vector<std::string>& args) {
  std::vector<std::string> rest = args;
  const ReadOptions options = TakeReadOptions(rest);
  const ExportArgs a = ParseArgs(rest);
#ifdef TALVOREN_NO_SQLITE
  // This build has no SQLite: refused before the table or the output file is touched.
  if (a.format == "--sqlite") {
    throw std::runtime_error(
        "This dbftool was built without SQLite: --sqlite is not available; use --csv or --sql.");
  }
#endif
  TDbfFile table(a.table);
  ApplyReadOptions(options, table);
  OpenForReading([&] { OpenReadOnly(table); }, [&] { return &table; });
  const TDbfFieldDefs& fields = table.FieldDefs();
  std::vector<ExportColumn> columns;
  std::vector<int> field_of_column;  // system fields (_NullFlags) are no column
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef& f = fields.Item(i);
    if (f.IsSystemField()) continue;
    columns.push_back({TextToUtf8(table, f.FieldName()), ColumnTypeOf(f), f.Size(), f.Precision()});
    field_of_column.push_back(i);
  }

  OutputFile output(a.output, a.replace);
  const int32_t count = table.CountRecords();
  Progress progress("records", "exported", count);
  int64_t exported = 0;
  try {
    std::unique_ptr<ExportWriter> writer = MakeWriter(a, output.TemporaryPath());
    writer->Begin(std::filesystem::path(a.table).stem().string(), columns);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    std::vector<ExportValue> values(columns.size());
    for (int32_t n = 1; n <= count; ++n) {
      progress.Update(n - 1);
      if (table.LoadRecord(n, record.data()) != table.RecordSize()) break;
      if (record[0] == dbf_layout::kDeleted && !a.deleted) continue;
      for (size_t c = 0; c < columns.size(); ++c) {
        try {
          values[c] = ReadExportValue(table, field_of_column[c], record.data());
        } catch (const EMemoDamaged& e) {
          throw EDbfError("Record " + std::to_string(n) + ", field " +
                          table.FieldDefs().Item(field_of_column[c]).FieldName() + ": " + e.what());
        }
      }
      writer->Row(values);
      ++exported;
    }
    writer->Finish();
    writer.reset();
    output.Commit();
  } catch (...) {
    progress.Abandon();
    throw;
  }
  progress.Finish(exported);
  return 0;
}

Registrar reg({"export",
               "TABLE.dbf --csv FILE [--excel-fr] | --sqlite FILE | --sql FILE "
               "[--deleted] [--replace] [--no-memo] [--code-page N]",
               &RunExport});

}  // namespace
}  // namespace dbftool
