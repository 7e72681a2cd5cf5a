// dbftool import: appends every row of a CSV file (UTF-8, header line of field names,
// separated by "," or ";", with or without a byte order mark) through one dataset; the first
// row that fails stops the import, the rows before it stay.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_file.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/stream.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_reader.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/progress.h"
#include "tools/dbftool/spreadsheet_text.h"

namespace dbftool {
namespace {

char SeparatorOption(const std::string& value) {
  if (value == "tab" || value == "\\t" || value == "\t") return '\t';
  if (value.size() != 1 || value == "\"" || value == "\r" || value == "\n") {
    throw UsageError("--delimiter takes one character (\",\", \";\" or tab), not \"" + value +
                     "\"");
  }
  return value[0];
}

// A date written yyyy-mm-dd (as spreadsheets and databases write it): true and `day` set.
bool IsoDay(const std::string& text, int32_t& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int dayOfMonth = std::stoi(text.substr(8, 2));
  if (!dbf::IsValidDate(year, month, dayOfMonth)) {
    throw std::runtime_error("'" + text + "' is not a valid date");
  }
  day = dbf::DayNumber(year, month, dayOfMonth);
  return true;
}

// One value of the file into its field: ISO dates for date fields, everything else as a
// user types it.
void SetImportedValue(dbf::TDbfDataset& ds, const std::string& name, const std::string& value,
                      bool guarded) {
  dbf::TField* field = ds.FieldByName(name);
  if (guarded && (field->DataType() == dbf::TFieldType::ftString || field->IsBlob())) {
    SetUserValue(ds, name, UnguardedCellText(value));
    return;
  }
  int32_t day = 0;
  if (field->DataType() == dbf::TFieldType::ftDate && IsoDay(value, day)) {
    field->SetAsDate(day);
    return;
  }
  SetUserValue(ds, name, value);
}

// The import's table: exclusive for the duration when no other process has it open (no lock
// calls per row, the header written when the table closes), else shared like every other
// command. Other processes can still read it meanwhile; one that wants to write waits for the
// import to end, as it would for any exclusive opener.
std::unique_ptr<dbf::TDbfDataset> OpenForImport(const std::string& table) {
  auto ds = std::make_unique<dbf::TDbfDataset>();
  ds->SetTableName(CommandLineTablePath(table));
  ds->Exclusive = true;
  try {
    ds->Open();
  } catch (const platform::EFOpenError& e) {
    if (!e.SharingViolation()) throw;
    return OpenDataset(table);
  }
  PassMemoBytesThrough(*ds);
  return ds;
}

// An exclusive import keeps the index pages in memory and writes them when it ends: a kill
// midway would leave tags that lack the keys of the rows already written, a name-order view
// that silently shows fewer rows. Each tag is therefore marked as being rebuilt, on the disk,
// before the first row, and the mark is cleared only once every page is synced: an import cut
// short leaves tags that are refused until `dbftool reindex` rebuilds them.
void MarkTagsRebuilding(dbf::TDbfDataset& ds, bool on) {
  dbf::TDbfFile* table = ds.DbfFile();
  if (table == nullptr || table->IsShared()) return;
  if (!on) table->SyncFiles();
  for (const auto& index : table->Indexes().Files()) {
    std::vector<std::string> tags;
    index->GetTagNames(tags);
    for (const std::string& tag : tags) {
      index->SelectTagByName(tag);
      index->MarkRebuilding(on);
    }
  }
}

int RunImport(const Arguments& args) {
  const std::vector<std::string>& files = args.positional;
  char separator = 0;
  if (const auto delimiter = args.Value("--delimiter")) separator = SeparatorOption(*delimiter);
  if (files.size() != 2) throw UsageError("a table and a CSV file are needed");
  std::ifstream in(files[1], std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read \"" + files[1] + "\".");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (separator == 0) separator = DetectSeparator(text);
  // The spreadsheet form (";", as export --excel-fr writes it) has its texts guarded.
  const bool guarded = args.Has("--guarded") || separator == ';';
  CsvReader reader(std::move(text), separator);
  std::vector<std::string> header, row;
  if (!reader.Next(header)) throw std::runtime_error("line 1: no header line");
  auto ds = OpenForImport(files[0]);
  ds->SyncOnPost = false;  // one sync at the end, not one per row
  MarkTagsRebuilding(*ds, true);
  for (const std::string& name : header) {
    try {
      ds->FieldByName(name);
    } catch (const std::exception& e) {
      throw std::runtime_error("line 1: " + std::string(e.what()));
    }
  }
  // The rows to come, for the bar: one per line end after the header (a line end inside a
  // quoted field counts too, so this is an estimate).
  int64_t expected = 0;
  for (size_t at = reader.Position(); at < reader.Size(); ++at) {
    expected += reader.Text()[at] == '\n' ? 1 : 0;
  }
  Progress progress("rows", "imported", expected);
  int64_t imported = 0;
  while (true) {
    int line = 0;
    try {
      progress.Update(imported);
      if (!reader.Next(row)) break;
      line = reader.LineNumber();
      if (row.size() == 1 && row[0].empty()) continue;  // an empty line
      if (row.size() != header.size())
        throw std::runtime_error(std::to_string(row.size()) + " fields where the header has " +
                                 std::to_string(header.size()));
      for (size_t i = 0; i < header.size(); ++i) {
        // A zero byte would end the text where it stands: the rest of the field would be lost.
        if (row[i].find('\0') != std::string::npos)
          throw std::runtime_error("field " + header[i] + " holds a NUL byte");
      }
      ds->Insert();
      for (size_t i = 0; i < header.size(); ++i) {
        if (!row[i].empty()) SetImportedValue(*ds, header[i], row[i], guarded);
      }
      ds->Post();
      ++imported;
    } catch (const std::exception& e) {
      progress.Abandon();
      if (ds->State() == dbf::TDataSetState::dsInsert) ds->Cancel();
      ds->SyncFiles();  // the rows before it stay, durable
      MarkTagsRebuilding(*ds, false);
      ds->Close();
      throw std::runtime_error("line " + std::to_string(line ? line : reader.LineNumber()) + ": " +
                               e.what());
    }
  }
  ds->SyncFiles();  // the import is durable when it ends
  MarkTagsRebuilding(*ds, false);
  ds->Close();
  progress.Finish(imported);
  return 0;
}

Registrar reg({"import",
               "TABLE.dbf FILE.csv [--delimiter C] [--guarded]",
               &RunImport,
               {{"--delimiter", "C", "the separator: \",\", \";\" or tab"},
                {"--guarded", nullptr, "texts written by export --guard-formulas"}}});

}  // namespace
}  // namespace dbftool
