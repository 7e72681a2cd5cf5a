// dbftool import: appends every row of a CSV file (UTF-8, header line of field names,
// separated by "," or ";", with or without a byte order mark) through one dataset; the first
// row that fails stops the import, the rows before it stay.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <thread>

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
#include "tools/dbftool/paths.h"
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
// A table another process holds exclusively (a running exclusive import) refuses the shared
// open as well: the engine's open fails, and the import waits its turn, trying again every
// 100 ms, with one line on a terminal saying why.
std::unique_ptr<dbf::TDbfDataset> OpenForImport(const std::string& table) {
  bool told = false;
  for (;;) {
    auto ds = std::make_unique<dbf::TDbfDataset>();
    ds->SetTableName(CommandLineTablePath(table));
    ds->Exclusive = true;
    try {
      ds->Open();
      PassMemoBytesThrough(*ds);
      return ds;
    } catch (const platform::EFOpenError& e) {
      if (!e.SharingViolation()) throw;
    }
    try {
      return OpenDataset(table);
    } catch (const platform::EFOpenError& e) {
      if (!e.SharingViolation()) throw;
    }
    if (!told && IsTerminal(stderr)) {
      std::fprintf(stderr, "\"%s\" is in use by another process (an import); waiting for it...\n",
                   table.c_str());
      std::fflush(stderr);
    }
    told = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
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

// --encoding: 0 for UTF-8, 1252 for Windows-1252, -1 when not given (found from the text).
int EncodingOption(const Arguments& args) {
  const auto value = args.Value("--encoding");
  if (!value) return -1;
  std::string name;
  for (char c : *value) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name == "utf-8" || name == "utf8") return 0;
  if (name == "windows-1252" || name == "cp1252" || name == "1252") return 1252;
  throw UsageError("--encoding is utf-8 or windows-1252, not \"" + *value + "\"");
}

// The bytes at the end of `text` that begin a character the text does not finish.
size_t IncompleteTail(std::string_view text) {
  for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// Whether the whole of `in` is UTF-8, read block by block; `in` is back at its start after.
bool StreamIsUtf8(std::istream& in) {
  std::string carry;
  std::string block(1 << 16, '\0');
  bool utf8 = true;
  while (utf8 && in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::string text = carry + block.substr(0, static_cast<size_t>(in.gcount()));
    const bool more = static_cast<size_t>(in.gcount()) == block.size();
    utf8 = IsUtf8(text, more);
    // A character cut at the end of the block is checked with the next one.
    carry = more ? text.substr(text.size() - IncompleteTail(text)) : std::string();
  }
  in.clear();
  in.seekg(0);
  return utf8;
}

int RunImport(const Arguments& args) {
  const std::vector<std::string>& files = args.positional;
  char separator = 0;
  if (const auto delimiter = args.Value("--delimiter")) separator = SeparatorOption(*delimiter);
  if (files.size() != 2) throw UsageError("a table and a CSV file are needed");
  const int encoding = EncodingOption(args);
  const std::string& csv = files[1];
  // "-": the rows come from standard input.
  std::ifstream file;
  std::istream* in = &std::cin;
  uint64_t size = 0;
  if (csv != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(PathOf(csv), ec)) {
      throw std::runtime_error("\"" + csv + "\" is a folder, not a CSV file.");
    }
    file.open(PathOf(csv), std::ios::binary);
    if (!file) {
      throw std::runtime_error("Cannot read \"" + csv + "\": " + std::strerror(errno) + ".");
    }
    size = std::filesystem::file_size(PathOf(csv), ec);
    in = &file;
  }
  // A text that is not UTF-8 (French Excel saves Windows-1252) is read as Windows-1252: a file
  // is checked whole before any row is written; standard input by its first block.
  int code_page = encoding < 0 ? 0 : encoding;
  if (encoding <= 0 && csv != "-" && !StreamIsUtf8(file)) {
    if (encoding == 0) {
      throw std::runtime_error("\"" + csv +
                               "\" is not UTF-8 (--encoding windows-1252 reads it as "
                               "Windows-1252); nothing was imported.");
    }
    code_page = 1252;
  }
  CsvReader reader(*in);
  if (encoding < 0 && csv == "-" && !reader.HadByteOrderMark() &&
      !IsUtf8(reader.Buffered(), true)) {
    code_page = 1252;
  }
  if (encoding < 0 && code_page == 1252) {
    std::fprintf(stderr,
                 "dbftool: \"%s\" is not UTF-8: read as Windows-1252 (--encoding names the "
                 "encoding).\n",
                 csv.c_str());
  }
  if (separator == 0) separator = DetectSeparator(reader.Buffered());
  // The spreadsheet form (";", as export --excel-fr writes it) has its texts guarded.
  const bool guarded = args.Has("--guarded") || separator == ';';
  reader.Start(separator, code_page);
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
  // The rows to come, for the bar: estimated from the size of the rows read so far.
  const auto estimate = [&](int64_t rows) -> int64_t {
    const uint64_t done = reader.BytesRead();
    return done == 0 || size == 0
               ? 0
               : static_cast<int64_t>(static_cast<double>(rows + 1) * size / done);
  };
  Progress progress("rows", "imported", 0);
  int64_t imported = 0;
  while (true) {
    int line = 0;
    try {
      if ((imported & 1023) == 0) progress.SetTotal(std::max(imported, estimate(imported)));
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
        if (code_page == 0 && !IsUtf8(row[i])) {
          throw std::runtime_error("field " + header[i] +
                                   " is not UTF-8 (--encoding windows-1252 reads the file as "
                                   "Windows-1252)");
        }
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
               "TABLE.dbf FILE.csv|- [--delimiter C] [--encoding NAME] [--guarded]",
               &RunImport,
               {{"--delimiter", "C", "the separator: \",\", \";\" or tab"},
                {"--guarded", nullptr, "texts written by export --guard-formulas"},
                {"--encoding", "NAME", "utf-8 or windows-1252 (found from the text without it)"}}});

}  // namespace
}  // namespace dbftool
