// dbftool export TABLE.dbf --csv|--sqlite|--sql FILE [--excel-fr] [--deleted] [--replace]
// [--no-memo] [--code-page N]:
// the table's records in another format, the values as dump shows them. The output file
// appears only once it is complete.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dbftool/command.h"
#include "tools/dbftool/export_writer.h"
#include "tools/dbftool/output_file.h"
#include "tools/dbftool/paths.h"
#include "tools/dbftool/progress.h"
#include "tools/dbftool/read_options.h"
#include "tools/dbftool/server_mode.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {
namespace {

using namespace dbf;

struct ExportArgs {
  std::string table;
  std::string format;  // "--csv", "--sqlite" or "--sql"
  std::string output;
  bool excel_fr = false;
  bool guard = false;  // --guard-formulas
  bool deleted = false;
  bool replace = false;
  bool append = false;     // --postgres: adds to the rows the server holds
  std::string table_name;  // --table, else the DBF file's name
  SqlNames sql_names;
};

ExportArgs ParseArgs(const Arguments& args) {
  ExportArgs a;
  a.table = OneTable(args);
  for (const char* format : {"--csv", "--sqlite", "--sql", "--postgres"}) {
    if (!args.Has(format)) continue;
    if (!a.format.empty() || args.Count(format) > 1) {
      throw UsageError("one of --csv, --sqlite, --sql and --postgres only");
    }
    a.format = format;
    a.output = *args.Value(format);
    if (a.output.empty()) throw UsageError(a.format + " needs a file");
  }
  a.excel_fr = args.Has("--excel-fr");
  a.guard = args.Has("--guard-formulas");
  a.deleted = args.Has("--deleted");
  a.replace = args.Has("--replace");
  a.append = args.Has("--append");
  if (a.append && a.format != "--postgres") throw UsageError("--append goes with --postgres");
  if (a.format == "--postgres" && (a.deleted || a.replace || args.Has("--table"))) {
    throw UsageError(
        "--postgres loads the exam table: --deleted, --replace and --table do not go "
        "with it");
  }
  a.table_name = args.Value("--table").value_or("");
  if (args.Has("--table") && a.table_name.empty()) throw UsageError("--table needs a name");
  a.sql_names.keep = args.Has("--keep-names");
  a.sql_names.replace_table = args.Has("--replace-table");
  if (a.format.empty()) throw UsageError("--csv, --sqlite, --sql or --postgres is needed");
  if (a.format == "--sqlite" && a.output == "-") {
    throw UsageError("--sqlite needs a file: a database cannot be written to standard output");
  }
  if ((a.excel_fr || a.guard) && a.format != "--csv") {
    throw UsageError("--excel-fr and --guard-formulas go with --csv");
  }
  if ((a.sql_names.keep || a.sql_names.replace_table) && a.format != "--sql") {
    throw UsageError("--keep-names and --replace-table go with --sql");
  }
  if (args.Has("--table") && a.format == "--csv") {
    throw UsageError("--table goes with --sqlite and --sql");
  }
  return a;
}

std::unique_ptr<ExportWriter> MakeWriter(const ExportArgs& a, const std::string& path) {
  if (a.format == "--csv") return MakeCsvWriter(path, a.excel_fr, a.guard);
#ifndef TALVOREN_NO_SQLITE
  if (a.format == "--sqlite") return MakeSqliteWriter(path);
#endif
  return MakeSqlWriter(path, a.sql_names);
}

int RunExport(const Arguments& args) {
  const ReadOptions options = ReadOptionsOf(args);
  const ExportArgs a = ParseArgs(args);
#ifdef TALVOREN_NO_SQLITE
  // This build has no SQLite: refused before the table or the output file is touched.
  if (a.format == "--sqlite") {
    throw std::runtime_error(
        "This dbftool was built without SQLite: --sqlite is not available; use --csv or --sql.");
  }
#endif
  if (a.format == "--postgres") return ExportToServer(a.table, a.output, a.append, options);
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

  // "-": standard output, written as it comes (a file appears only once complete).
  std::optional<OutputFile> output;
  if (a.output != "-") output.emplace(a.output, a.replace);
  const int32_t count = table.CountRecords();
  Progress progress("records", "exported", count);
  int64_t exported = 0;
  try {
    std::unique_ptr<ExportWriter> writer = MakeWriter(a, output ? output->TemporaryPath() : "-");
    writer->Begin(a.table_name.empty() ? Utf8Of(PathOf(a.table).stem()) : a.table_name, columns);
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
    if (output) output->Commit();
  } catch (...) {
    progress.Abandon();
    throw;
  }
  progress.Finish(exported);
  return 0;
}

Registrar reg(
    {"export",
     "TABLE.dbf --csv FILE [--excel-fr | --guard-formulas] | --sqlite FILE [--table NAME] "
     "| --sql FILE [--table NAME] [--keep-names] [--replace-table] | --postgres CONN [--append] "
     "[--deleted] [--replace] [--no-memo] [--code-page N]",
     &RunExport,
     WithReadOptions({{"--csv", "FILE", "a CSV file (RFC 4180, UTF-8); - for standard output"},
                      {"--excel-fr", nullptr, "--csv: the form of a French spreadsheet"},
                      {"--guard-formulas", nullptr,
                       "--csv: texts a sheet would take for formulas kept as text"},
                      {"--sqlite", "FILE", "a new SQLite database"},
                      {"--sql", "FILE", "a PostgreSQL script; - for standard output"},
                      {"--postgres", "CONN",
                       "the exam table on a PostgreSQL server, in one transaction"},
                      {"--append", nullptr, "--postgres: adds to the rows the server holds"},
                      {"--table", "NAME", "--sqlite, --sql: the table's name"},
                      {"--keep-names", nullptr, "--sql: the names as the DBF spells them"},
                      {"--replace-table", nullptr, "--sql: drops a table of that name first"},
                      {"--deleted", nullptr, "deleted records too"},
                      {"--replace", nullptr, "replaces an existing file"}})});

}  // namespace
}  // namespace dbftool
