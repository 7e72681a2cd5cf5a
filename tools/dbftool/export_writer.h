// The formats dbftool export writes: CSV, an SQLite database, a PostgreSQL script. Each
// writer gets the columns once, then the records one by one, then Finish().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dbftool/export_value.h"

namespace dbftool {

struct ExportColumn {
  std::string name;  // the field name, UTF-8
  ColumnType type;
  int width;
  int decimals;
};

class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  // `table` names the table in formats that have tables (the DBF file's name without
  // its extension).
  virtual void Begin(const std::string& table, const std::vector<ExportColumn>& columns) = 0;
  virtual void Row(const std::vector<ExportValue>& values) = 0;
  // Completes the file; throws when it could not be written whole.
  virtual void Finish() = 0;
};

// RFC 4180 with CR LF line ends and a header line; `excel_fr`: ";" between fields, decimal
// comma, dates dd/mm/yyyy, logicals VRAI and FAUX, a UTF-8 byte order mark and the texts
// guarded; `guard`: texts a spreadsheet would take for a formula or a value written with a
// leading apostrophe (spreadsheet_text.h).
std::unique_ptr<ExportWriter> MakeCsvWriter(const std::string& path, bool excel_fr, bool guard);
// One table in a new SQLite database, written in one transaction.
std::unique_ptr<ExportWriter> MakeSqliteWriter(const std::string& path);
// How the PostgreSQL script names its table and columns.
struct SqlNames {
  // The names as the DBF file spells them, quoted (upper case stays upper case), instead of
  // laundered to the lower-case names that can be written without quotes.
  bool keep = false;
  // DROP TABLE IF EXISTS before CREATE TABLE, in the same transaction.
  bool replace_table = false;
};
// A PostgreSQL script: CREATE TABLE, then COPY ... FROM stdin, in one transaction.
std::unique_ptr<ExportWriter> MakeSqlWriter(const std::string& path, SqlNames names);

// `name` as PostgreSQL tools launder it: lower case, and "'", "-" and "#" as "_".
std::string LaunderedName(const std::string& name);

// `name` as a quoted SQL identifier ("" doubled inside).
std::string QuotedIdentifier(const std::string& name);

}  // namespace dbftool
