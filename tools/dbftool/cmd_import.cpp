// dbftool import: appends every row of a CSV file (UTF-8, header line of field names)
// through one dataset; the first row that fails stops the import, the rows before it stay.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dbf/base/errors.h"
#include "dbf/dataset/dbf_dataset.h"
#include "platform/stream.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_reader.h"
#include "tools/dbftool/dataset_values.h"

namespace dbftool {
namespace {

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

int RunImport(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("a table and a CSV file are needed");
  std::ifstream in(args[1], std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read \"" + args[1] + "\".");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  CsvReader reader(std::move(text));
  std::vector<std::string> header, row;
  if (!reader.Next(header)) throw std::runtime_error("line 1: no header line");
  auto ds = OpenForImport(args[0]);
  ds->SyncOnPost = false;  // one sync at the end, not one per row
  for (const std::string& name : header) {
    try {
      ds->FieldByName(name);
    } catch (const std::exception& e) {
      throw std::runtime_error("line 1: " + std::string(e.what()));
    }
  }
  while (true) {
    int line = 0;
    try {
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
        if (!row[i].empty()) SetUserValue(*ds, header[i], row[i]);
      }
      ds->Post();
    } catch (const std::exception& e) {
      if (ds->State() == dbf::TDataSetState::dsInsert) ds->Cancel();
      ds->SyncFiles();  // the rows before it stay, durable
      ds->Close();
      throw std::runtime_error("line " + std::to_string(line ? line : reader.LineNumber()) + ": " +
                               e.what());
    }
  }
  ds->SyncFiles();  // the import is durable when it ends
  ds->Close();
  return 0;
}

Registrar reg({"import", "TABLE.dbf FILE.csv", &RunImport});

}  // namespace
}  // namespace dbftool
