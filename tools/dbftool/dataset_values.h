// dbftool's commands over the dataset: values as the user types them, rows as JSON lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbf/dataset/dbf_dataset.h"

namespace dbftool {

// A table path given on the command line, made absolute against the current directory: the
// dataset itself takes a relative directory from the program's own directory instead.
std::string CommandLineTablePath(const std::string& table);

// Opens a dataset on the table (shared, the table's production index tags known); a relative
// path is taken from the current directory, as for every other command.
std::unique_ptr<dbf::TDbfDataset> OpenDataset(const std::string& table);

// Makes the dataset pass memo text through as the table's bytes: the tool converts it between
// UTF-8 and the table's code page itself (SetUserValue, RowJson). OpenDataset does it.
void PassMemoBytesThrough(dbf::TDbfDataset& ds);

// Splits "FIELD=VALUE"; UsageError when there is no "=".
std::pair<std::string, std::string> SplitAssignment(const std::string& text);

// Writes a value typed by the user (UTF-8) into a field of the row being edited: numbers
// with "." or the locale's separator, dates as the locale's short date (dd/mm/yyyy), memo
// and character text as it is.
void SetUserValue(dbf::TDbfDataset& ds, const std::string& field, const std::string& value);
// The same on any record set whose text is stored in `code_page` (its memo fields passing that
// page's bytes through): the exam table on a server.
void SetUserValue(dbf::TDataSet& ds, int code_page, const std::string& field,
                  const std::string& value);

// Makes row `recno` (physical record number) current; EDbfError when it is not shown.
void GotoRecord(dbf::TDbfDataset& ds, int recno);

// The current row: {"recno":N,"deleted":false,"values":{"NOM":"...",...}}.
std::string RowJson(dbf::TDbfDataset& ds);

// A record number argument; UsageError when it is not one.
int ParseRecno(const std::string& text);

}  // namespace dbftool
